// The window's fixed size: the form's own 313 by 262, or more where the platform's fonts need
// it, so that no status text, instruction or the serial-number row is ever clipped and the
// window never grows or shrinks while an update runs.

#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QStringList>
#include <algorithm>

#include "update/update_texts.h"
#include "app/window_main.h"
#include "ui_window_main.h"

namespace {

constexpr int kFormWidth = 313;
constexpr int kFormHeight = 262;
constexpr uint32_t kLongestSeconds = 9999;  // the success status's widest figure we allow for

QString Widest(const QLabel& label, const QStringList& texts) {
  const QFontMetrics metrics(label.font());
  QString widest;
  for (const QString& text : texts) {
    if (metrics.horizontalAdvance(text) > metrics.horizontalAdvance(widest)) widest = text;
  }
  return widest;
}

void RetainSizeWhenHidden(QWidget& widget) {
  QSizePolicy policy = widget.sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  widget.setSizePolicy(policy);
}

}  // namespace

void TfrmMain::FitToLongestTexts() {
  // Showing the status or the serial-number row must not move anything.
  for (QWidget* widget : {static_cast<QWidget*>(ui->statusText), static_cast<QWidget*>(ui->newSN),
                          static_cast<QWidget*>(ui->newSNstr)}) {
    RetainSizeWhenHidden(*widget);
  }

  // Every text these labels can show, for any device an opened file may name.
  QStringList status{kStatusBattery,  kStatusStartingLoader, kStatusErasing,
                     kStatusUploading, kStatusChecking,      kStatusRestoring,
                     kStatusErasingData, QString::fromStdString(SuccessStatus(kLongestSeconds))};
  QStringList instruction, intro, comm;
  for (int type = DT_KT3; type < DT_END; ++type) {
    UpdaterState named;
    named.deviceName = DeviceTypeName(type);
    const std::string& name = named.deviceName;
    for (const std::string& text :
         {ConnectingStatus(named), SavingSettingsStatus(named), RestartingStatus(named)}) {
      status << QString::fromStdString(text);
    }
    for (const std::string& text : {ConnectInstruction(name), DoNotDisconnectInstruction(name),
                                    MayDisconnectInstruction(name)}) {
      instruction << QString::fromStdString(text);
    }
    intro << QString::fromStdString("This utility updates " + name + " firmware to");
    comm << QString::fromStdString("Connect to " + name + " with Comm Port");
  }

  struct Shown {
    QLabel* label;
    QString widest;
    QString now;
  };
  Shown shown[] = {{ui->statusText, Widest(*ui->statusText, status), {}},
                   {ui->lblConnect, Widest(*ui->lblConnect, instruction), {}},
                   {ui->userText1, Widest(*ui->userText1, intro), {}},
                   {ui->commLabel, Widest(*ui->commLabel, comm), {}}};
  for (Shown& item : shown) {
    item.now = item.label->text();
    item.label->setText(item.widest);
  }
  // Hidden controls are measured as shown; nothing paints before they are hidden again.
  const bool statusShown = ui->statusText->isVisibleTo(this);
  const bool serialNumberShown = ui->newSNstr->isVisibleTo(this);
  for (QWidget* widget : {static_cast<QWidget*>(ui->statusText), static_cast<QWidget*>(ui->newSN),
                          static_cast<QWidget*>(ui->newSNstr)}) {
    widget->show();
  }
  ui->clientArea->layout()->activate();
  layout()->activate();
  const QSize needed = layout()->totalMinimumSize().expandedTo(layout()->totalSizeHint());
  for (Shown& item : shown) item.label->setText(item.now);
  ui->statusText->setVisible(statusShown);
  ui->newSN->setVisible(serialNumberShown);
  ui->newSNstr->setVisible(serialNumberShown);

  // The size is ours alone: the layout must not lower the minimum again.
  layout()->setSizeConstraint(QLayout::SetNoConstraint);
  setFixedSize(needed.expandedTo(QSize(kFormWidth, kFormHeight)));
}
