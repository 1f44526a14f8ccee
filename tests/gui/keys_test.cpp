// Return, Enter and Escape as a technician uses them: the window's default and cancel buttons
// answer them only when the focused control leaves them; an open port list and the
// serial-number edit keep their own. Keys go through the window system's path (the window's
// handle), as a real key press does, shortcuts included.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

#include "tests/gui/window_fixture.h"

namespace {

enum class Focus { Window, OpenList, SerialNumberEdit };
enum class Key { Return, Enter, Escape };

struct KeyCase {
  Focus focus;
  Key key;
  const char* clicked;  // the button the key presses, or nullptr
};

std::string Name(const KeyCase& c) {
  const char* focus[] = {"Window", "OpenList", "SerialNumberEdit"};
  const char* key[] = {"Return", "Enter", "Escape"};
  return std::string(focus[static_cast<int>(c.focus)]) + key[static_cast<int>(c.key)];
}

class KeysTest : public WindowTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeysTest, OnlyTheWindowItselfPassesKeysToItsButtons) {
  const KeyCase c = GetParam();
  AddSysfsPort("ttyUSB0");
  AddSysfsPort("ttyUSB1");
  TfrmMain& w = Open();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  auto* list = Control<QComboBox>(w, "cbCommPort");
  auto* edit = Control<QLineEdit>(w, "newSNstr");
  auto* start = Control<QPushButton>(w, "btnStart");
  auto* close = Control<QPushButton>(w, "btnClose");
  ASSERT_EQ(list->count(), 2);
  ASSERT_TRUE(start->isDefault());

  switch (c.focus) {
    case Focus::Window:
      list->setFocus();
      break;
    case Focus::OpenList:
      list->setFocus();
      list->showPopup();
      ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
      QTest::keyClick(w.windowHandle(), Qt::Key_Down);
      break;
    case Focus::SerialNumberEdit:
      Control<QAction>(w, "PromptforSerialNumber1")->trigger();
      ASSERT_TRUE(edit->hasFocus());
      QTest::keyClicks(edit, "12345");
      break;
  }

  QSignalSpy started(start, &QPushButton::clicked);
  QSignalSpy closed(close, &QPushButton::clicked);
  QSignalSpy finished(&w, &TfrmMain::UpdateFinished);
  switch (c.key) {
    case Key::Return:
      QTest::keyClick(w.windowHandle(), Qt::Key_Return);
      break;
    case Key::Enter:
      QTest::keyClick(w.windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
      break;
    case Key::Escape:
      QTest::keyClick(w.windowHandle(), Qt::Key_Escape);
      break;
  }

  const std::string clicked = c.clicked == nullptr ? "" : c.clicked;
  if (clicked == "btnStart") {
    ASSERT_TRUE(started.wait(5000));
    // The port has no device: the update fails at once and is told.
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(Titles(), std::vector<std::string>{"Connection Error"});
  } else if (clicked == "btnClose") {
    ASSERT_TRUE(closed.wait(5000));
    EXPECT_FALSE(w.isVisible());
  } else {
    // A pressed button clicks 100 ms after the key; give it well over that.
    QTest::qWait(400);
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_FALSE(w.timerStart->isActive());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(shown.empty());
  }
  switch (c.focus) {
    case Focus::Window:
      break;
    case Focus::OpenList:
      // The list took the key: it closed, and Return chose the port under the cursor.
      EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
      EXPECT_EQ(list->currentIndex(), c.key == Key::Escape ? 0 : 1);
      break;
    case Focus::SerialNumberEdit:
      EXPECT_EQ(edit->text(), "12345");
      EXPECT_TRUE(edit->isVisible());
      EXPECT_EQ(w.state().newSerialNumber, "12345");
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    FocusByKey, KeysTest,
    ::testing::Values(KeyCase{Focus::Window, Key::Return, "btnStart"},
                      KeyCase{Focus::Window, Key::Enter, "btnStart"},
                      KeyCase{Focus::Window, Key::Escape, "btnClose"},
                      KeyCase{Focus::OpenList, Key::Return, nullptr},
                      KeyCase{Focus::OpenList, Key::Enter, nullptr},
                      KeyCase{Focus::OpenList, Key::Escape, nullptr},
                      KeyCase{Focus::SerialNumberEdit, Key::Return, nullptr},
                      KeyCase{Focus::SerialNumberEdit, Key::Enter, nullptr},
                      KeyCase{Focus::SerialNumberEdit, Key::Escape, nullptr}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return Name(info.param); });

// After an update Close is the default button: the same keys inside the edit still do nothing.
TEST_F(WindowTest, ReturnInTheSerialNumberEditNeverClosesAfterAnUpdate) {
  AddSysfsPort("ttyUSB0");
  TfrmMain& w = Open();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  ASSERT_EQ(RunUpdateThroughWindow(), -20);
  ASSERT_TRUE(Control<QPushButton>(w, "btnClose")->isDefault());
  Control<QAction>(w, "PromptforSerialNumber1")->trigger();
  auto* edit = Control<QLineEdit>(w, "newSNstr");
  ASSERT_TRUE(edit->hasFocus());
  QTest::keyClicks(edit, "SN42");
  QSignalSpy closed(Control<QPushButton>(w, "btnClose"), &QPushButton::clicked);
  QTest::keyClick(w.windowHandle(), Qt::Key_Return);
  QTest::keyClick(w.windowHandle(), Qt::Key_Escape);
  QTest::qWait(400);
  EXPECT_EQ(closed.count(), 0);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(edit->text(), "SN42");
}

}  // namespace
