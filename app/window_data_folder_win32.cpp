// Qt's generic data location on Windows is the local application-data folder; the log and the
// settings files belong in the roaming one, where quilbsl-cli keeps them too.

#include <QString>

#include "app/window_choices.h"
#include "update/updater_state.h"

QString WindowDataFolder() { return QString::fromLocal8Bit(DefaultDataFolder()); }
