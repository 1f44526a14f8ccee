#include "app/window_message_box.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <algorithm>

namespace {

// The window manager draws the title in its own font, commonly bold and larger than the
// application's, beside the close box and the window menu.
constexpr double kTitleFontScale = 1.25;
constexpr int kTitleBarButtonsWidth = 120;

int TitleBarWidth(const QWidget& box) {
  QFont font = box.font();
  font.setBold(true);
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * kTitleFontScale);
  return QFontMetrics(font).horizontalAdvance(box.windowTitle()) + kTitleBarButtonsWidth;
}

}  // namespace

bool FittedMessageBox::event(QEvent* event) {
  const bool handled = QMessageBox::event(event);
  // Qt sizes the box on these two; the fit follows it.
  if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest) Fit();
  return handled;
}

void FittedMessageBox::Fit() {
  auto* label = findChild<QLabel*>("qt_msgbox_label");
  if (label == nullptr || layout() == nullptr || !isVisible()) return;
  const QScreen* screen = this->screen();
  const int limit = screen != nullptr ? screen->availableGeometry().width() * 9 / 10 : 1000;

  label->setWordWrap(false);
  layout()->activate();
  int width = std::max(layout()->totalMinimumSize().width(), TitleBarWidth(*this));
  if (width > limit) {
    // A line wider than the screen: only then does the text wrap.
    label->setWordWrap(true);
    width = limit;
  }
  width = std::min(width, limit);
  layout()->activate();
  const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                   : layout()->totalMinimumSize().height();
  setFixedSize(width, height);
  QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
}
