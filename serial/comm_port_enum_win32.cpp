// The port list on Windows: the present devices of the "Ports" setup class with their friendly
// names, the maker's cable recognised by its USB instance id, and the COM1 to COM16 probe.

#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "serial/comm_port_enum.h"
#include "serial/comm_port_names.h"

namespace {

constexpr const char* kPortsClass = "Ports";
constexpr const char* kCableMark = "PID_6B2E\\";  // the maker's cable in a USB instance id
constexpr size_t kPortNameMax = 24;
constexpr size_t kDisplayMax = 64;
constexpr DWORD kFriendlyMax = 65;
constexpr int kProbeLast = 16;

enum class Probe { Absent, Free, Busy };

// Opens with share mode 0, so success means no other handle is open, and the handle is closed at
// once. The "\\.\" device prefix is needed for names like COM10 and above.
Probe ProbePort(const std::string& name) {
  const std::string path = "\\\\.\\" + name;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return Probe::Free;
  }
  // The listed errors mean the device exists but refused the open, so it counts as busy; any other
  // error, for example not found, counts as absent.
  switch (GetLastError()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_GEN_FAILURE:
    case ERROR_SHARING_VIOLATION:
    case ERROR_SEM_TIMEOUT:
    case ERROR_LOCK_VIOLATION:  // wine: a POSIX program holds the terminal exclusively
    case ERROR_BUSY:
      return Probe::Busy;
    default:
      return Probe::Absent;
  }
}

// Keeps the first max bytes; a 70-byte text comes back with 64 when max is kDisplayMax.
std::string Clip(std::string s, size_t max) {
  if (s.size() > max) s.resize(max);
  return s;
}

// "COM<digits...>": the port's number, or -1 for anything else (LPT1, a name too short).
int32_t ComNumber(const std::string& name) {
  // Examples: "COM12" gives 12 and "COM" gives -1. strtol stops at the first non-digit, so "COM3x"
  // gives 3.
  if (name.size() <= 3 || name.rfind("COM", 0) != 0 ||
      !std::isdigit(static_cast<unsigned char>(name[3])))
    return -1;
  return static_cast<int32_t>(std::strtol(name.c_str() + 3, nullptr, 10));
}

std::string RegistryText(HKEY key, const char* value, DWORD max) {
  // Only max bytes are offered to the call, so the extra zero byte always ends the text. A
  // failure, including a value longer than max, or a type other than REG_SZ gives "".
  std::vector<char> buf(max + 1, '\0');
  DWORD size = max;
  DWORD type = 0;
  if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return "";
  return std::string(buf.data());
}

std::string DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& info, DWORD property, DWORD max) {
  std::vector<char> buf(max + 1, '\0');
  if (!SetupDiGetDeviceRegistryPropertyA(set, &info, property, nullptr,
                                         reinterpret_cast<BYTE*>(buf.data()), max, nullptr))
    return "";
  return std::string(buf.data());
}

// The maker's QCX cable: its display text and, written back to the device, its friendly name.
void NameTheCable(HDEVINFO set, SP_DEVINFO_DATA& info, CommPortEntry& e) {
  char id[kFriendlyMax + 1] = {};
  // An instance id longer than the buffer makes the call fail, and the entry keeps its text.
  if (!SetupDiGetDeviceInstanceIdA(set, &info, id, kFriendlyMax, nullptr)) return;
  const std::string instance(id);
  size_t mark = instance.find(kCableMark);
  if (mark == std::string::npos) return;
  // Set for any device with the cable mark, whether or not it is the QCX.
  e.makerAdapter = true;
  const std::string part = instance.substr(mark + std::strlen(kCableMark));
  if (!Contains(part, kQcxId)) return;
  std::string friendly;
  size_t bracket = part.find('[');
  if (bracket != std::string::npos) {
    // For part "QUILLON_QCX[7]" on COM5: display "COM5 Quillon QCX [7]", friendly name "Quillon
    // QCX QUILLON_QCX[7] (COM5)".
    e.displayText = Clip(e.portName + " " + kQcxName + " " + part.substr(bracket), kDisplayMax);
    friendly = std::string(kQcxName) + " " + part + " (" + e.portName + ")";
  } else {
    e.displayText = Clip(e.portName + " " + kQcxName, kDisplayMax);
    friendly = std::string(kQcxName) + " (" + e.portName + ")";
  }
  friendly = Clip(friendly, kDisplayMax);
  // So that Windows shows it too; without the right to write it, only the list does.
  (void)SetupDiSetDeviceRegistryPropertyA(set, &info, SPDRP_FRIENDLYNAME,
                                          reinterpret_cast<const BYTE*>(friendly.c_str()),
                                          static_cast<DWORD>(friendly.size() + 1));
}

std::vector<CommPortEntry> FromSetupApi(int32_t capacity) {
  std::vector<CommPortEntry> out;
  DWORD needed = 0;
  // The first call, with no buffer, only reports how many GUIDs the class has; only the first GUID
  // is used.
  SetupDiClassGuidsFromNameA(kPortsClass, nullptr, 0, &needed);
  if (needed == 0) return out;
  std::vector<GUID> guids(needed);
  if (!SetupDiClassGuidsFromNameA(kPortsClass, guids.data(), needed, &needed)) return out;
  HDEVINFO set = SetupDiGetClassDevsA(&guids[0], nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return out;
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  // Stops when the list has no more devices or capacity entries are made. Skipped devices do not
  // count toward capacity.
  for (DWORD i = 0; static_cast<int32_t>(out.size()) < capacity && SetupDiEnumDeviceInfo(set, i, &info);
       ++i) {
    HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (key == INVALID_HANDLE_VALUE) continue;
    std::string name = RegistryText(key, "PortName", 32);
    RegCloseKey(key);
    const int32_t number = ComNumber(name);
    // LPT and other ports without a COM number are dropped.
    if (number < 0) continue;
    CommPortEntry e;
    e.portName = Clip(name, kPortNameMax);
    e.portNumber = number;
    std::string friendly = DeviceProperty(set, info, SPDRP_FRIENDLYNAME, kFriendlyMax);
    if (friendly.empty()) {
      e.displayText = Clip(e.portName + " Communications Port", kDisplayMax);
    } else {
      // Windows appends " (COM3)" to the friendly name: the list shows the port in front.
      size_t com = friendly.find("(COM");
      // "USB Serial Port (COM3)" becomes "USB Serial Port", shown as "COM3 USB Serial Port". A
      // "(COM" with no space before it is left in place.
      if (com != std::string::npos && com > 0 && friendly[com - 1] == ' ') friendly.resize(com - 1);
      e.displayText = Clip(e.portName + " " + friendly, kDisplayMax);
      // NameTheCable may replace the displayText just set.
      if (Contains(friendly, kMakerProduct)) NameTheCable(set, info, e);
    }
    out.push_back(e);
  }
  SetupDiDestroyDeviceInfoList(set);
  return out;
}

}  // namespace

int32_t CommPortEnum(QuilSerial* port, CommPortEntry* list, int32_t* count, bool forceAll,
                     const CommPortEnumOptions& options) {
  (void)port;
  // count is in and out: it gives the capacity of list on the way in and the number of entries
  // filled on the way out.
  if (list == nullptr || count == nullptr) return -10;
  const int32_t capacity = *count;
  if (capacity <= 0) return -11;
  // Clears every slot, so the unused ones hold default entries.
  for (int32_t i = 0; i < capacity; ++i) list[i] = CommPortEntry{};

  std::vector<CommPortEntry> found = FromSetupApi(capacity);
  int32_t result = static_cast<int32_t>(found.size());
  // Sorted by number, so COM10 comes after COM9; the stable sort keeps the setup order for equal
  // numbers.
  std::stable_sort(found.begin(), found.end(), [](const CommPortEntry& a, const CommPortEntry& b) {
    return a.portNumber < b.portNumber;
  });
  int32_t filled = 0;
  for (CommPortEntry& e : found) {
    // Listed ports exist: any refusal means another program holds it.
    if (options.markBusy && ProbePort(e.portName) != Probe::Free) e.displayText = Clip(e.displayText + " (busy)", kDisplayMax);
    list[filled++] = std::move(e);
  }

  if (forceAll) {
    // Probes COM1 to COM16 that are not listed yet, until the list is full.
    for (int n = 1; n <= kProbeLast && filled < capacity; ++n) {
      const std::string name = "COM" + std::to_string(n);
      if (std::any_of(list, list + filled, [&](const CommPortEntry& e) { return e.portNumber == n; }))
        continue;
      Probe p = ProbePort(name);
      if (p == Probe::Absent) continue;
      list[filled++] = ProbedPortEntry(name, n, p == Probe::Busy);
      // The return value counts only ports found through the setup API, or is 1 when probing alone
      // found some; *count also includes the probed ports.
      if (result == 0) result = 1;
    }
  }

  // Runs over probed entries as well as listed ones.
  RenameRadioModems(list, filled);
  *count = filled;
  return result;
}
