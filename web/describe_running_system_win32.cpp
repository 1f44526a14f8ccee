#include <windows.h>

#include <QString>

#include "web/describe_windows.h"

namespace {

// The version Windows really runs: GetVersionEx answers a program without a compatibility
// manifest with Windows 8's numbers whatever the system is.
WindowsVersion RunningWindows() {
  WindowsVersion version;
  RTL_OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  using RtlGetVersionFn = LONG(WINAPI*)(RTL_OSVERSIONINFOEXW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto rtlGetVersion = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                                   reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                             : nullptr;
  if (rtlGetVersion == nullptr || rtlGetVersion(&info) != 0) return version;
  version.platform = info.dwPlatformId;
  version.major = info.dwMajorVersion;
  version.minor = info.dwMinorVersion;
  version.build = info.dwBuildNumber;
  version.servicePack = QString::fromWCharArray(info.szCSDVersion).toStdString();
  return version;
}

}  // namespace

std::string DescribeRunningSystem() { return DescribeWindows(RunningWindows()); }
