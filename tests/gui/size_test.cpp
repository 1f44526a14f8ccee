// The window's size is fixed: at least the form's 313 by 262, no maximise, and large enough
// at the platform's fonts for every status text, instruction and the serial-number row, so
// that nothing is clipped and nothing moves when they appear.

#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>

#include "update/update_texts.h"
#include "tests/gui/window_fixture.h"

namespace {

// The device name of the table that is widest in font.
std::string WidestDeviceName(const QFont& font) {
  const QFontMetrics metrics(font);
  std::string widest;
  for (int type = DT_KT3; type < DT_END; ++type) {
    const std::string name = DeviceTypeName(type);
    if (metrics.horizontalAdvance(Q(name)) > metrics.horizontalAdvance(Q(widest))) widest = name;
  }
  return widest;
}

// Every control lies wholly inside the window, and no label's text is wider than the label.
void ExpectNothingClipped(TfrmMain& w, const std::string& when) {
  SCOPED_TRACE(when);
  QCoreApplication::processEvents();
  const QRect inside = w.rect();
  for (const char* name : {"Image1", "userText1", "userText2", "lblConnect", "commLabel",
                           "cbCommPort", "statusText", "statusBar", "newSN", "newSNstr",
                           "btnClose", "btnStart"}) {
    auto* control = Control<QWidget>(w, name);
    if (!control->isVisible()) continue;
    const QRect where(control->mapTo(&w, QPoint(0, 0)), control->size());
    EXPECT_TRUE(inside.contains(where)) << name;
    if (auto* label = qobject_cast<QLabel*>(control); label != nullptr && label->pixmap().isNull()) {
      EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
          << name << ": " << label->text().toStdString();
    }
  }
}

class WindowSizeTest : public WindowTest {
 protected:
  // Shows the widest texts of every kind at once, with the serial-number row, and checks that
  // the window kept its size and clipped nothing.
  void ExpectFixedAndUnclipped() {
    TfrmMain& w = *window;
    const QSize size = w.size();
    EXPECT_EQ(w.minimumSize(), size);
    EXPECT_EQ(w.maximumSize(), size);
    EXPECT_GE(size.width(), 313);
    EXPECT_GE(size.height(), 262);
    EXPECT_FALSE(w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    ExpectNothingClipped(w, "at rest");

    auto* status = Control<QLabel>(w, "statusText");
    const std::string name = WidestDeviceName(status->font());
    UpdaterState named;
    named.deviceName = name;
    for (const std::string& text :
         {ConnectingStatus(named), SavingSettingsStatus(named), RestartingStatus(named),
          SuccessStatus(9999), std::string(kStatusStartingLoader), std::string(kStatusUploading)}) {
      w.SetStatus(text);
      ExpectNothingClipped(w, text);
    }
    for (const std::string& text : {ConnectInstruction(name), DoNotDisconnectInstruction(name),
                                    MayDisconnectInstruction(name)}) {
      w.SetInstruction(text);
      ExpectNothingClipped(w, text);
    }
    Control<QAction>(w, "PromptforSerialNumber1")->trigger();
    Control<QLineEdit>(w, "newSNstr")->setText("SN-0123456789AB");
    ExpectNothingClipped(w, "with the serial-number row");
    EXPECT_EQ(w.size(), size);
    Control<QAction>(w, "PromptforSerialNumber1")->trigger();
    w.HideStatus();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.size(), size);
  }
};

TEST_F(WindowSizeTest, FixedAtTheFormsSizeOrWhatTheTextsNeed) {
  AddSysfsPort("ttyUSB0");
  Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  ExpectFixedAndUnclipped();
}

TEST_F(WindowSizeTest, LargerFontsMakeALargerFixedWindow) {
  AddSysfsPort("ttyUSB0");
  Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const QSize normal = window->size();
  window.reset();

  const QFont before = QApplication::font();
  QFont large = before;
  large.setPointSizeF(before.pointSizeF() * 1.6);
  QApplication::setFont(large);
  Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_GT(window->width(), normal.width());
  EXPECT_GT(window->height(), normal.height());
  ExpectFixedAndUnclipped();
  window.reset();
  QApplication::setFont(before);
}

}  // namespace
