#pragma once
// Settings files as versions before the check line wrote them: every line of the family in its
// order, the values not given empty (texts) or 0 (numbers).

#include <map>
#include <string>

namespace older_file {

inline std::string Line(const std::string& key, const std::map<std::string, std::string>& values,
                        const char* none) {
  auto it = values.find(key);
  return key + "=\"" + (it != values.end() ? it->second : std::string(none)) + "\"\r\n";
}

// An instrument's file with type line typeCode ("MTQ").
inline std::string Instrument(const std::string& typeCode,
                              const std::map<std::string, std::string>& values) {
  std::string text = "***** Auto-Generated Settings File -- DO NOT EDIT *****\r\n\r\n";
  text += "type=\"" + typeCode + "\"\r\n";
  const char* numbers[] = {"lang", "contr", "units", "tau"};
  for (const char* key :
       {"name",     "sn",   "lang",   "QuilBuild", "contr",   "config", "fvals", "uvals",
        "units",    "adc",  "adccal", "calprefs",  "RVUnits", "sample", "adc15", "adc30",
        "location", "chai", "extCal", "tadj",      "tau",     "hadj"}) {
    bool number = false;
    for (const char* n : numbers) number = number || std::string(n) == key;
    text += Line(key, values, number ? "0" : "");
  }
  return text;
}

}  // namespace older_file
