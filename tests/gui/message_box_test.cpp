// The window's own message boxes, shown for real (no hook): ErrorOK's box and the
// application's OK/Cancel box, each answered by a timer as soon as it is up.

#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QTimer>

#include "update/update_texts.h"
#include "app/window_settings_choice.h"
#include "app/window_texts.h"
#include "tests/gui/window_fixture.h"

namespace {

struct SeenBox {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QList<QMessageBox::StandardButton> buttons;
  bool onTop = false;
  QWidget* parent = nullptr;
};

// Answers the next modal message box with button, noting what it showed.
void AnswerNextBox(SeenBox& seen, QMessageBox::StandardButton button) {
  QTimer::singleShot(0, [&seen, button] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      ADD_FAILURE() << "no message box is up";
      return;
    }
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton* b : box->buttons()) seen.buttons << box->standardButton(b);
    seen.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    seen.parent = box->parentWidget();
    box->button(button)->click();
  });
}

TEST_F(WindowTest, ErrorOKShowsAModalBoxOnTopOfTheWindowAndLogsIt) {
  TfrmMain& w = Open();
  w.SetMessageHook(nullptr);
  struct Case {
    MessageKind kind;
    QMessageBox::Icon icon;
  };
  const Case cases[] = {{MessageKind::Error, QMessageBox::Critical},
                        {MessageKind::Warning, QMessageBox::Warning},
                        {MessageKind::Information, QMessageBox::Information},
                        {MessageKind::Confirmation, QMessageBox::Question},
                        {MessageKind::Custom, QMessageBox::NoIcon}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(++n);
    SeenBox seen;
    AnswerNextBox(seen, QMessageBox::Ok);
    const QString text = QString("Line one %1\nline two").arg(n);
    w.ErrorOK(text, "A Title", c.kind);
    EXPECT_EQ(seen.title, "A Title");
    EXPECT_EQ(seen.text, text);
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    EXPECT_TRUE(seen.onTop);
    EXPECT_EQ(seen.parent, &w);
    EXPECT_NE(Log().find("ErrorOK Told User:: " + text.toStdString() + "\r\n"), std::string::npos);
  }
}

TEST_F(WindowTest, QuestionsUseTheApplicationsOkCancelBoxAndAreNotLogged) {
  TfrmMain& w = Open();
  w.SetMessageHook(nullptr);
  for (auto button : {QMessageBox::Ok, QMessageBox::Cancel}) {
    SeenBox seen;
    AnswerNextBox(seen, button);
    const bool ok = w.AskOkCancel("Go on?", "Wrong Device");
    EXPECT_EQ(ok, button == QMessageBox::Ok);
    EXPECT_EQ(seen.title, "Wrong Device");
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.buttons,
              (QList<QMessageBox::StandardButton>{QMessageBox::Ok, QMessageBox::Cancel}));
  }
  EXPECT_EQ(Log().find("Go on?"), std::string::npos);
}

// The longest texts keep their own line breaks (no line re-wrapped into an orphan word), and
// the box is wide enough for its title in a window manager's larger bold font.
TEST_F(WindowTest, MessageBoxesKeepTheirLinesAndTitle) {
  TfrmMain& w = Open();
  w.SetMessageHook(nullptr);
  UpdaterState& s = w.state();
  s.updateRunning = true;  // for the quit guard's text only
  const struct {
    std::string title, text;
  } cases[] = {
      {"Help", HelpText(s.caption, s.deviceName, true)},
      {AboutTitle(s.deviceName), AboutText(s.caption, "1.14.0.6")},
      {kQuitGuardTitle, QuitGuardText(s)},
      {"Settings Retrieve Error", SettingsRetrieveText(s).text},
      {"Wrong Device", WrongDeviceText(s).text},
  };
  s.updateRunning = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seen = true;
      auto* label = box->findChild<QLabel*>("qt_msgbox_label");
      ASSERT_NE(label, nullptr);
      const QFontMetrics metrics(label->font());
      for (const QString& line : label->text().split('\n')) {
        EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width())
            << line.toStdString();
      }
      QFont title = box->font();
      title.setBold(true);
      title.setPointSizeF(title.pointSizeF() * 1.2);
      EXPECT_GT(box->width(), QFontMetrics(title).horizontalAdvance(box->windowTitle()) + 60);
      box->button(QMessageBox::Ok)->click();
    });
    w.ErrorOK(Q(c.text), Q(c.title), MessageKind::Information);
    EXPECT_TRUE(seen);
  }
}

TEST_F(WindowTest, TheDataFolderFallsBackToTheProgramsFolder) {
  // A data location that cannot be created: under a plain file.
  std::ofstream(dir.File("plain")) << "x";
  qputenv("XDG_DATA_HOME", dir.File("plain/data").c_str());
  TfrmMain& w = Open();
  const std::string folder = QCoreApplication::applicationDirPath().toStdString();
  EXPECT_EQ(w.state().dataFolder, folder);
  EXPECT_EQ(w.state().logFileName, folder + "/Vapora MTQ Firmware Updater.errors.txt");
  EXPECT_EQ(Control<QLabel>(w, "userText2")->text(), "MTQ 3.61");
}

// The choice of a waiting settings file: the question shows the sequence's reason to ask, then
// asks for the unit's file among several, or whether the one file is the unit's. Accepting
// gives the shown file's index; Cancel gives -1.
TEST_F(WindowTest, SettingsFileChoiceSaysWhyItAsks) {
  TfrmMain& w = Open();
  struct Case {
    std::vector<std::string> paths;
    bool accept;
    std::string why;
    const char* asks;
    int result;
  };
  const Case cases[] = {
      {{"/d/A.settings.txt", "/d/B.settings.txt"}, true, SeveralFilesReason(), "Choose the file", 0},
      {{"/d/A.settings.txt", "/d/B.settings.txt"}, false, SeveralFilesReason(), "Choose the file", -1},
      {{"/d/A.settings.txt"}, true, UnflashedFileReason(), "only if it is the connected unit's", 0},
      {{"/d/A.settings.txt"}, false, UnflashedFileReason(), "only if it is the connected unit's", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paths.size());
    QString label;
    QStringList items;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        ADD_FAILURE() << "no choice is up";
        return;
      }
      label = dialog->labelText();
      items = dialog->comboBoxItems();
      if (c.accept) {
        dialog->accept();
      } else {
        dialog->reject();
      }
    });
    EXPECT_EQ(AskWhichSettingsFile(&w, c.paths, c.why), c.result);
    EXPECT_TRUE(label.startsWith(QString::fromStdString(c.why))) << label.toStdString();
    EXPECT_TRUE(label.contains(c.asks)) << label.toStdString();
    EXPECT_EQ(items.size(), static_cast<qsizetype>(c.paths.size()));
  }
}

}  // namespace
