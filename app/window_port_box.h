#pragma once
// The port list's drop-down: says when its list is about to open, so that the window can
// enumerate the ports afresh (a USB adapter may have come or gone since). Return, Enter and
// Escape pressed in the open list belong to the list: the list closes on them before the key
// press itself arrives, which then comes to this box; it stops here instead of reaching the
// window's default and cancel buttons.

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QTimer>

class CommPortBox : public QComboBox {
  Q_OBJECT

 public:
  explicit CommPortBox(QWidget* parent = nullptr) : QComboBox(parent) {
    view()->installEventFilter(this);
  }

  void showPopup() override {
    emit aboutToDropDown();
    QComboBox::showPopup();
  }

 signals:
  void aboutToDropDown();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == view() && event->type() == QEvent::ShortcutOverride &&
        IsListKey(*static_cast<QKeyEvent*>(event))) {
      listKey_ = static_cast<QKeyEvent*>(event)->key();
      // The key press follows at once, in the same dispatch; later it is another key.
      QTimer::singleShot(0, this, [this] { listKey_ = 0; });
    }
    return QComboBox::eventFilter(watched, event);
  }

  void keyPressEvent(QKeyEvent* event) override {
    if (listKey_ != 0 && event->key() == listKey_) {
      listKey_ = 0;
      event->accept();
      return;
    }
    QComboBox::keyPressEvent(event);
  }

 private:
  static bool IsListKey(const QKeyEvent& event) {
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter ||
           event.key() == Qt::Key_Escape;
  }

  int listKey_ = 0;
};
