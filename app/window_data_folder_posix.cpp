/*
 * Uses the generic data location's Quillon/QuilBSL subfolder when it can be created, and otherwise
 * the program's own folder.
 */
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include "app/window_choices.h"

QString WindowDataFolder() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!base.isEmpty()) {
    const QString folder = base + "/Quillon/QuilBSL";
    if (QDir().mkpath(folder)) return folder;
  }
  return QCoreApplication::applicationDirPath();
}
