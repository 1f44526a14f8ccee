#include "app/window_settings_choice.h"

#include <QInputDialog>
#include <QStringList>

int AskWhichSettingsFile(QWidget* parent, const std::vector<std::string>& paths) {
  QStringList items;
  for (const std::string& path : paths) items << QString::fromStdString(path);
  bool ok = false;
  const QString chosen = QInputDialog::getItem(
      parent, QStringLiteral("Settings Files"),
      // Also for several files of one unit (same serial number, other settings).
      QStringLiteral("Several settings files are waiting to be restored.\n"
                     "Choose the file of the connected unit:"),
      items, 0, false, &ok);
  return ok ? static_cast<int>(items.indexOf(chosen)) : -1;
}
