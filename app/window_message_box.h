#pragma once
// A message box that keeps the line breaks of its text: Qt re-wraps a text wider than half
// the screen into lines with one orphan word, and cuts a title wider than the text. This box
// widens to its longest line and its title instead, up to the screen's width.

#include <QMessageBox>

class FittedMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  bool event(QEvent* event) override;

 private:
  void Fit();
};
