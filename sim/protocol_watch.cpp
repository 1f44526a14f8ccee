/*
 * Keeps the violation list behind one mutex so the server thread can record while any thread reads
 * a copy; the reporter runs under that lock, once for each new entry.
 */
#include "sim/protocol_watch.h"

void ProtocolWatch::SetReporter(Reporter reporter) {
  std::lock_guard<std::mutex> guard(mutex_);
  reporter_ = std::move(reporter);
}

void ProtocolWatch::Record(uint64_t atMs, std::string expected) {
  std::lock_guard<std::mutex> guard(mutex_);
  list_.push_back({atMs, std::move(expected)});
  if (reporter_) reporter_(list_.back());
}

std::vector<ProtocolViolation> ProtocolWatch::Violations() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return list_;
}

std::string DescribeViolation(const ProtocolViolation& v) {
  return "at " + std::to_string(v.atMs) + " ms: " + v.expected;
}
