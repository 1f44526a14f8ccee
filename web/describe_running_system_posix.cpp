/*
 * Describes the running system in one line from Qt's product, kernel and processor information.
 */
#include <QString>
#include <QSysInfo>

#include "web/describe_windows.h"

std::string DescribeRunningSystem() {
  return (QSysInfo::prettyProductName() + " (" + QSysInfo::kernelType() + " " +
          QSysInfo::kernelVersion() + ", " + QSysInfo::currentCpuArchitecture() + ")")
      .toStdString();
}
