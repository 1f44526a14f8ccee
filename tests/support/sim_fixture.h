#pragma once
// Starts a simulated device in this process, on a real pseudo-terminal.

#include <memory>
#include <string>
#include <vector>

#include "sim/pty_server.h"
#include "sim/sim_options.h"

// The device runs on a thread of its own until the returned server is destroyed.
// Not announced in the port list unless options.announce is set by the caller after
// MakeTestOptions. Fails the current test (and returns null) when the pty cannot be opened.
// When the server goes, the test fails for every breach of the protocol the device saw
// (a wait not kept, a command out of order, a wrong checksum) that it was not told to expect.
std::unique_ptr<PtyServer> StartSim(SimOptions options);

// For a test that makes the host break the protocol on purpose: each fragment is part of a
// violation's text. Every violation must contain one of them, and each must be seen.
void ExpectViolations(const PtyServer& server, std::vector<std::string> fragments);

// For the device's own wire tests, whose peer sends what it likes to see the device's answers
// and is no host: the watch's findings are not checked. Tests of the watch itself use
// ExpectViolations; every test of a host leaves the check on.
void AllowViolations(const PtyServer& server);

// Options for a test device of type code at version: fast device times, not announced.
SimOptions MakeTestOptions(const std::string& type, const std::string& version);

// A fresh temporary folder, removed with its content when the object goes (kept when
// QUILBSL_KEEP_TMP is set, to read what a failed test left).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The whole content of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);
