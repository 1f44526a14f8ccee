/*
 * Asks the user to pick one of the given settings files from a non-editable list in a modal
 * dialog, and maps the chosen text back to its position in paths.
 */
#include "app/window_settings_choice.h"

#include <QInputDialog>
#include <QStringList>

int AskWhichSettingsFile(QWidget* parent, const std::vector<std::string>& paths, const std::string& why) {
  QStringList items;
  for (const std::string& path : paths) items << QString::fromStdString(path);
  bool ok = false;
  const QString prompt = items.size() > 1 ? QStringLiteral("Choose the file of the connected unit:")
                                          : QStringLiteral("Restore it only if it is the connected unit's:");
  const QString chosen = QInputDialog::getItem(parent, QStringLiteral("Settings Files"),
                                               QString::fromStdString(why) + "\n" + prompt, items, 0,
                                               false, &ok);
  // If two paths are equal, indexOf gives the first one's index.
  return ok ? static_cast<int>(items.indexOf(chosen)) : -1;
}
