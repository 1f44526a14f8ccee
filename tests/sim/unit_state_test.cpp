// What a test may do to a served unit from outside the wire: read and change its settings,
// switch it off and on, hang it, unplug its port. The unit lives on through all of it.

#include <gtest/gtest.h>

#include "sim/model_factory.h"
#include "sim/unit_values.h"
#include "tests/sim/instrument_wire.h"

namespace {

using instrument_wire::Wire;

UnitValues Values(PtyServer& server) {
  UnitValues v;
  server.WithModel([&](DeviceModel& m, SimLink&) {
    if (SimDevice* dev = m.Unit()) v = ReadUnitValues(*dev);
  });
  return v;
}

bool Change(PtyServer& server, const std::string& key, const std::string& value) {
  bool taken = false;
  server.WithModel([&](DeviceModel& m, SimLink&) {
    if (SimDevice* dev = m.Unit()) taken = ChangeUnitValue(*dev, key, value);
  });
  return taken;
}

void PowerCycle(PtyServer& server) {
  server.WithModel([](DeviceModel& m, SimLink& link) {
    if (SimDevice* dev = m.Unit()) dev->PowerCycle(link);
  });
}

struct UnitCase {
  const char* type;
  const char* version;
  const char* key;    // a text value the user may change
  const char* value;
  const char* get;    // the command that reads it back
};

const UnitCase kUnitCases[] = {
    {"RD60", "1.60", "loc", "Gully 7", "get -loc"},
    {"MTQ", "3.50", "config", "4 1 0 301 2", "get -config"},
    {"HV", "1.10", "site", "Pump House 9", "get -site"},
};

void PrintTo(const UnitCase& c, std::ostream* os) { *os << c.type << " " << c.version; }

class UnitState : public ::testing::TestWithParam<UnitCase> {};

// A changed value is the unit's own: the wire reads it, a power cycle keeps it, and so does
// an unplugged port (the unit comes back on another pty).
TEST_P(UnitState, AChangedValueOutlivesPowerCyclesAndPorts) {
  const UnitCase& c = GetParam();
  auto server = StartSim(MakeTestOptions(c.type, c.version));
  ASSERT_TRUE(server);
  ASSERT_TRUE(Change(*server, c.key, c.value));
  EXPECT_EQ(Values(*server)[c.key], c.value);
  EXPECT_FALSE(Change(*server, "no-such-value", "1"));

  PowerCycle(*server);
  std::unique_ptr<DeviceModel> model = server->Unplug();
  ASSERT_TRUE(model);
  // The old port is gone for good, and its name taken by no other pty while the server lives.
  Wire gone(server->slavePath());
  EXPECT_FALSE(gone.Open());
  PtyServer again(MakeTestOptions(c.type, c.version), std::move(model));
  ASSERT_TRUE(again.Start()) << again.error();
  Wire wire(again.slavePath());
  ASSERT_TRUE(wire.Open());
  std::string version = wire.Ask("get -ver");
  EXPECT_NE(version.find(std::string(c.version)), std::string::npos) << version;
  EXPECT_EQ(Values(again)[c.key], c.value);
}

// A hung unit hears nothing and says nothing until it is released.
TEST_P(UnitState, AHungUnitIsSilentUntilReleased) {
  const UnitCase& c = GetParam();
  auto server = StartSim(MakeTestOptions(c.type, c.version));
  ASSERT_TRUE(server);
  Wire wire(server->slavePath());
  ASSERT_TRUE(wire.Open());
  server->SetHung(true);
  wire.Send("get -ver\r");
  EXPECT_EQ(wire.Silence(), "");
  server->SetHung(false);
  EXPECT_NE(wire.Ask("get -ver").find(std::string(c.version)), std::string::npos);
}

// A unit that loses its power is silent until the host lets go of the port, then starts
// again: loggers on a serial line too.
TEST_P(UnitState, APowerCutSilencesTheUnitUntilThePortCloses) {
  const UnitCase& c = GetParam();
  auto server = StartSim(MakeTestOptions(c.type, c.version));
  ASSERT_TRUE(server);
  {
    Wire wire(server->slavePath());
    ASSERT_TRUE(wire.Open());
    ASSERT_NE(wire.Ask("get -ver").find(std::string(c.version)), std::string::npos);
    server->CutPower();
    wire.Send("get -ver\r");
    EXPECT_EQ(wire.Silence(), "");
  }
  Wire wire(server->slavePath());
  ASSERT_TRUE(wire.Open());
  EXPECT_NE(wire.Ask("get -ver").find(std::string(c.version)), std::string::npos);
}

// Switched on after an update that was cut, the unit has no code to start: its bootloader
// waits for a host and its settings are gone.
TEST_P(UnitState, AUnitWithoutCodeComesBackInItsBootloader) {
  const UnitCase& c = GetParam();
  SimOptions o = MakeTestOptions(c.type, c.version);
  o.bootloader = "attached";  // a host died mid-transfer
  auto server = StartSim(o);
  ASSERT_TRUE(server);
  PowerCycle(*server);
  bool inBootloader = false;
  server->WithModel([&](DeviceModel& m, SimLink&) {
    inBootloader = m.Unit() && m.Unit()->mode() == SimDevice::Mode::Bootloader;
  });
  EXPECT_TRUE(inBootloader);
  Wire wire(server->slavePath());
  ASSERT_TRUE(wire.Open());
  wire.Send("\r");
  EXPECT_EQ(wire.ReadUntil("$"), "$");
}

// The first start after an update finds INFO erased and the settings gone; what is stored after
// that is in INFO and stays through the next start.
TEST_P(UnitState, ValuesStoredAfterAnUpdateSurviveTheNextStart) {
  const UnitCase& c = GetParam();
  SimOptions o = MakeTestOptions(c.type, c.version);
  o.bootloader = "waiting";  // INFO erased, as by an update
  SimDevice dev(o);
  ASSERT_TRUE(dev.interpreter());
  dev.interpreter()->OnRestart(dev);
  EXPECT_NE(ReadUnitValues(dev)[c.key], c.value);
  ASSERT_TRUE(ChangeUnitValue(dev, c.key, c.value));
  dev.interpreter()->OnRestart(dev);
  EXPECT_EQ(ReadUnitValues(dev)[c.key], c.value);
}

INSTANTIATE_TEST_SUITE_P(Units, UnitState, ::testing::ValuesIn(kUnitCases),
                         [](const auto& info) { return std::string(info.param.type); });

}  // namespace
