/*
 * Helpers behind sim_fixture.h. StartSim builds a WatchedServer, whose destructor checks the
 * violations the device recorded. Before that, ExpectViolations registers fragments and
 * AllowViolations turns the check off, both under one mutex, in global tables keyed by server
 * address. The remaining helpers build test options, make temporary folders and read files.
 */
#include "tests/support/sim_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "sim/model_factory.h"

namespace {

// Both tables are keyed by address, and the destructor erases each server's entries. A later
// server given the same address therefore starts with no registrations.
std::mutex gExpectedMutex;
std::map<const PtyServer*, std::vector<std::string>> gExpected;
std::set<const PtyServer*> gAllowed;

// A simulated device whose protocol watch is read when it goes.
class WatchedServer : public PtyServer {
 public:
  using PtyServer::PtyServer;
  ~WatchedServer() override {
    Stop();
    std::vector<std::string> expected;
    {
      std::lock_guard<std::mutex> guard(gExpectedMutex);
      // An allowed server is not checked at all; its expected fragments are dropped with it.
      if (gAllowed.erase(this) > 0) {
        gExpected.erase(this);
        return;
      }
      auto it = gExpected.find(this);
      if (it != gExpected.end()) {
        expected = std::move(it->second);
        gExpected.erase(it);
      }
    }
    // A violation passes if any fragment is part of its expected text, and one fragment may cover
    // several violations. For example, fragments {"wait"} with two violations that both mention
    // "wait" pass, while a fragment that matches none fails on its own.
    std::vector<bool> seen(expected.size(), false);
    for (const ProtocolViolation& v : Violations()) {
      bool known = false;
      for (size_t i = 0; i < expected.size(); ++i) {
        if (v.expected.find(expected[i]) != std::string::npos) known = seen[i] = true;
      }
      if (!known) ADD_FAILURE() << "the simulated device on " << slavePath()
                                << " saw the host break the protocol " << DescribeViolation(v);
    }
    for (size_t i = 0; i < expected.size(); ++i) {
      if (!seen[i]) ADD_FAILURE() << "the simulated device on " << slavePath()
                                  << " saw no violation with \"" << expected[i] << "\"";
    }
  }
};

}  // namespace

void ExpectViolations(const PtyServer& server, std::vector<std::string> fragments) {
  std::lock_guard<std::mutex> guard(gExpectedMutex);
  // Repeated calls append, so the fragments of several calls add up.
  auto& list = gExpected[&server];
  list.insert(list.end(), fragments.begin(), fragments.end());
}

void AllowViolations(const PtyServer& server) {
  std::lock_guard<std::mutex> guard(gExpectedMutex);
  gAllowed.insert(&server);
}

std::unique_ptr<PtyServer> StartSim(SimOptions options) {
  std::unique_ptr<PtyServer> server =
      std::make_unique<WatchedServer>(options, MakeDeviceModel(options));
  // On failure the server is destroyed here, and its destructor still runs the check.
  if (!server->Start()) {
    ADD_FAILURE() << "simulator did not start: " << server->error();
    return nullptr;
  }
  return server;
}

SimOptions MakeTestOptions(const std::string& type, const std::string& version) {
  SimOptions o;
  o.type = type;
  o.version = version;
  o.announce = false;
  return o;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quilbsl-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place. On failure path_ stays empty and the destructor removes
  // nothing.
  if (char* p = mkdtemp(tmpl.data())) path_ = p;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!path_.empty() && !std::getenv("QUILBSL_KEEP_TMP")) std::filesystem::remove_all(path_, ec);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
