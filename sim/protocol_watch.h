#pragma once
// What a simulated device noticed of a host that broke the protocol: a wait it did not keep,
// a command out of order, a frame with a wrong checksum. The device answers as a real one
// would; the list is kept besides, so that every test can insist on an empty one.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct ProtocolViolation {
  uint64_t atMs = 0;      // since the device was switched on
  std::string expected;   // what the protocol wanted instead
};

class ProtocolWatch {
 public:
  using Reporter = std::function<void(const ProtocolViolation&)>;

  // Called for each violation as it happens (quilbsl-sim --strict prints them).
  void SetReporter(Reporter reporter);
  void Record(uint64_t atMs, std::string expected);
  std::vector<ProtocolViolation> Violations() const;

 private:
  mutable std::mutex mutex_;
  std::vector<ProtocolViolation> list_;
  Reporter reporter_;
};

// One line for a person: "at 1234 ms: <expected>".
std::string DescribeViolation(const ProtocolViolation& v);
