#pragma once
// The window's question which of the waiting settings files belongs to the connected unit.

#include <string>
#include <vector>

class QWidget;

// The index of the chosen file, or -1 when the user cancels. why: the reason to ask, shown above
// the list.
int AskWhichSettingsFile(QWidget* parent, const std::vector<std::string>& paths, const std::string& why);
