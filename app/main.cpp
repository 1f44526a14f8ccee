// quilbsl: the updater's window. Takes no arguments but --help and --version (answered without
// a display); whatever else is passed is ignored.

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>

#include "app/window_icon.h"
#include "app/window_main.h"
#include "update/service_record.h"
#include "web/frm_web.h"

namespace {

constexpr const char* kHelp =
    "Usage: quilbsl [--help] [--version]\n"
    "\n"
    "The Quillon firmware updater's window: pick the device's comm port and press Start.\n"
    "It takes no other arguments; quilbsl-cli does the same from a terminal.\n"
    "\n"
    "  -h, --help     Print this help and exit\n"
    "  --version      Print the program's name and version and exit\n";

// --help and --version are answered before the window needs a display. 0 to go on to the
// window, else the exit status + 1.
int AnswerOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("quilbsl %s\n", ProgramVersion());
      return 1;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (int answered = AnswerOptions(argc, argv); answered != 0) return answered - 1;
  QApplication app(argc, argv);
  // Numbers on the wire and in the settings file stay C-locale whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  QCoreApplication::setApplicationName("QuilBSL");
  QGuiApplication::setDesktopFileName("quilbsl");
  QApplication::setWindowIcon(QIcon(WindowIconPixmap(64)));
  try {
    TfrmMain frmMain;
    TfrmWeb frmWeb(&frmMain);
    frmMain.SetWebForm(&frmWeb);
    frmMain.show();
    app.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, "QuilBSL", QString::fromLocal8Bit(e.what()));
  }
  return 0;
}
