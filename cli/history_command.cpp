// quilbsl-cli history: the service record, as a table or as JSON. Damaged lines are skipped
// and named on stderr; the record itself is only read.

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "update/service_record.h"
#include "cli/commands.h"
#include "cli/json_summary.h"
#include "cli/port_label.h"

namespace {

using Json = nlohmann::ordered_json;

// Gives a field as text: a string as it is, a number or boolean in its JSON form (42 gives "42",
// true gives "true"), and none for a missing key, null, an array or an object.
std::string Text(const Json& e, const char* key, const char* none = "-") {
  if (!e.contains(key)) return none;
  const Json& v = e[key];
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number() || v.is_boolean()) return v.dump();
  return none;
}

// An entry is kept unless a filter is set and fails; when both filters are set, both must match.
bool Matches(const Json& e, const HistoryArgs& args) {
  if (!args.port.empty()) {
    const std::string port = Text(e, "port", "");
    // Comparing both the raw names and their labels lets "/dev/ttyUSB0" on the command line match
    // an entry recorded as "ttyUSB0", and the other way round.
    if (port != args.port && PortLabel(port) != PortLabel(args.port)) return false;
  }
  // The filter matches the number a device had or the number it was given, so a renamed unit is
  // found under either one.
  if (!args.serialNumber.empty() && Text(e, "sn", "") != args.serialNumber &&
      Text(e, "new_sn", "") != args.serialNumber) {
    return false;
  }
  return true;
}

std::string ResultText(const Json& e) {
  const Json& r = e["result"];
  // Only a result of exactly 1 counts as updated; any other value is shown in its JSON form, e.g.
  // "failed (-7)".
  if (r == 1) return "updated";
  return "failed (" + r.dump() + ")";
}

std::string SettingsText(const Json& e) {
  // Anything but a boolean, a missing key included, shows "-".
  if (!e.contains("settings_restored") || !e["settings_restored"].is_boolean()) return "-";
  return e["settings_restored"].get<bool>() ? "restored" : "not restored";
}

void PrintRow(const std::string& time, const std::string& port, const std::string& type,
              const std::string& sn, const std::string& firmware, const std::string& result,
              const std::string& settings, const std::string& seconds, const std::string& image) {
  // Fixed widths keep the header and the rows aligned, and SECONDS is right-aligned; IMAGE comes
  // last and is unpadded. A value longer than its width widens only its own row.
  std::printf("%-25s  %-16s  %-6s  %-15s  %-13s  %-13s  %-12s  %7s  %s\n", time.c_str(),
              port.c_str(), type.c_str(), sn.c_str(), firmware.c_str(), result.c_str(),
              settings.c_str(), seconds.c_str(), image.c_str());
}

void PrintTable(const std::vector<const Json*>& rows) {
  PrintRow("TIME", "PORT", "TYPE", "SN", "FIRMWARE", "RESULT", "SETTINGS", "SECONDS", "IMAGE");
  for (const Json* row : rows) {
    const Json& e = *row;
    std::string sn = Text(e, "sn");
    // A renamed unit shows "old -> new"; if the old number is missing, the left side is "-".
    if (e.contains("new_sn")) sn += " -> " + Text(e, "new_sn");
    PrintRow(Text(e, "time"), PortLabel(Text(e, "port")), Text(e, "type"), sn,
             Text(e, "version_before", "?") + " -> " + Text(e, "version_after", "?"), ResultText(e),
             SettingsText(e), Text(e, "seconds"), Text(e, "image"));
  }
}

}  // namespace

int HistoryCommand(const HistoryArgs& args) {
  const std::string folder = args.dataDir.empty() ? DefaultDataFolder() : args.dataDir;
  const std::string path = ServiceRecordPath(folder);
  const ServiceHistory h = ReadServiceRecord(path);
  if (h.error != 0) {
    std::fprintf(stderr, "The service record \"%s\" can't be read: %s.\n", path.c_str(),
                 std::strerror(h.error));
    return 1;
  }
  // Damaged lines go to stderr, so stdout holds only the table, the message or the one JSON line.
  for (size_t line : h.damagedLines) {
    std::fprintf(stderr, "%s: line %zu is damaged or incomplete and was skipped.\n", path.c_str(), line);
  }
  // These pointers into h.entries stay valid because h is not changed and lives until the function
  // returns.
  std::vector<const Json*> rows;
  for (const Json& e : h.entries) {
    if (Matches(e, args)) rows.push_back(&e);
  }
  if (args.json) {
    Json entries = Json::array();
    // The entries are only the matching ones, but damaged_lines lists every damaged line of the
    // record, whatever the filters.
    for (const Json* e : rows) entries.push_back(*e);
    std::printf("%s\n", JsonLine(Json{{"record", path}, {"entries", entries},
                                      {"damaged_lines", h.damagedLines}})
                            .c_str());
  } else if (rows.empty()) {
    // "that match" is added only when a filter was given, so an empty record and a record with no
    // matches read differently.
    std::printf("No update attempts recorded%s in %s.\n",
                args.port.empty() && args.serialNumber.empty() ? "" : " that match", path.c_str());
  } else {
    PrintTable(rows);
  }
  return 0;
}
