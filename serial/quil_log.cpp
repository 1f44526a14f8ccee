#include "serial/quil_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "serial/file_io.h"

namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool ValidLevel(uint32_t level) {
  return level == 0 || level == 1 || level == 10 || level == 30 || level == 40;
}

}  // namespace

QuilLog::QuilLog(std::string name, uint32_t lvl)
    : fileName(std::move(name)), level(ValidLevel(lvl) ? lvl : 1) {}

std::string LogTimeStamp(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d %s %d %d:%02d:%02d", tm.tm_mday, kMonths[tm.tm_mon % 12],
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

int LogMessage(const QuilLog* log, uint32_t level, const char* source, const char* format, ...) {
  if (log == nullptr || format == nullptr || level > log->level) return 0;

  std::time_t now = log->clock ? log->clock() : std::time(nullptr);
  std::string line = LogTimeStamp(now) + " - ";
  const std::string from = source ? source : "";
  if (log->device.empty()) {
    line += from;
  } else {
    line += "[" + log->device + "]";
    if (from != log->device) line += " " + from;
  }
  line += ": ";

  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n > 0) {
    std::vector<char> msg(static_cast<size_t>(n) + 1);
    std::vsnprintf(msg.data(), msg.size(), format, args);
    line.append(msg.data(), static_cast<size_t>(n));
  }
  va_end(args);
  line += "\r\n";

  // One write per line with O_APPEND keeps lines whole between programs; the lock also
  // keeps a short write's remainder from landing after another thread's line.
  static std::mutex writing;
  std::lock_guard<std::mutex> lock(writing);
  // Device details go into this file and it travels with bug reports: owner only.
  return AppendToFile(log->fileName, line) ? static_cast<int>(line.size()) : 0;
}

long LogFileSize(const QuilLog* log) {
  if (log == nullptr) return -EINVAL;
  std::FILE* f = OpenForReading(log->fileName);
  if (f == nullptr) return -errno;
  long end = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
  int err = errno;
  std::fclose(f);
  return end < 0 ? -err : end;
}

bool KeepTail(const QuilLog* log, long maxBytes) {
  if (log == nullptr || maxBytes < 0) return false;
  FILE* in = OpenForReading(log->fileName);
  if (in == nullptr) return false;
  if (std::fseek(in, 0, SEEK_END) != 0) {
    std::fclose(in);
    return false;
  }
  long size = std::ftell(in);
  if (size < 0) {
    std::fclose(in);
    return false;
  }
  if (size < maxBytes) {
    std::fclose(in);
    return true;
  }
  std::fseek(in, size - maxBytes, SEEK_SET);
  for (int c = std::fgetc(in); c != EOF && c != '\n'; c = std::fgetc(in)) {
  }
  std::vector<char> tail(static_cast<size_t>(maxBytes));
  size_t got = std::fread(tail.data(), 1, tail.size(), in);
  bool readFailed = std::ferror(in) != 0;
  std::fclose(in);
  if (readFailed) return false;

  // A fresh work file each time (never one left by an earlier failed cut), put in the log's
  // place in one step, so that no failure leaves the program without its log.
  return ReplaceFileContent(log->fileName, std::string_view(tail.data(), got), log->fileName + ".temp") == 0;
}
