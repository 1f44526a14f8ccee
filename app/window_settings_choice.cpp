#include "app/window_settings_choice.h"

#include <QInputDialog>
#include <QStringList>

int AskWhichSettingsFile(QWidget* parent, const std::vector<std::string>& paths) {
  QStringList items;
  for (const std::string& path : paths) items << QString::fromStdString(path);
  bool ok = false;
  const QString chosen = QInputDialog::getItem(
      parent, QStringLiteral("Settings Files"),
      // Several files: of units that can't be told apart, or of one unit (same serial number,
      // other settings). One file: its update stopped before its unit's new firmware could
      // start, while the connected unit already runs it.
      items.size() > 1
          ? QStringLiteral("Several settings files are waiting to be restored.\n"
                           "Choose the file of the connected unit:")
          : QStringLiteral("A settings file is waiting to be restored, but its update stopped "
                           "before that unit's new firmware could start, and the connected unit "
                           "already runs it: the file is most likely another unit's.\n"
                           "Restore it only if it is the connected unit's:"),
      items, 0, false, &ok);
  return ok ? static_cast<int>(items.indexOf(chosen)) : -1;
}
