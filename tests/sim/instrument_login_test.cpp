// The access code of the instruments that need one: typed one character at a time, refused
// when wrong, ended by "logout" and by a close of the port; everything but "get -ver",
// "login", "logout" and "boot" is refused until then.

#include <gtest/gtest.h>

#include <string>

#include "tests/sim/instrument_wire.h"

namespace {

using instrument_wire::Answer;
using instrument_wire::Device;

// The types whose command interpreter needs the access code, and some that do not.
struct LoginCase {
  const char* type;
  const char* version;
  bool needsLogin;
};

const LoginCase kLoginCases[] = {
    {"MTQ", "3.50", true},    {"V8X", "2.05", true},   {"VMINI", "1.20", true},
    {"V7X", "3.51", true},    {"PTM7", "1.10", true},  {"TQ", "2.10", false},
    {"RV", "1.23", false},    {"HSRB", "1.05", false}, {"QHM", "1.00", false},
    {"TRNK6", "1.00", false}, {"KCB", "1.02", false},  {"SG", "1.40", false},
    {"RD60", "2.00", false},
};

class InstrumentLogin : public ::testing::TestWithParam<LoginCase> {};

TEST_P(InstrumentLogin, SettingsOnlyAfterTheAccessCode) {
  const LoginCase& c = GetParam();
  Device d = Device::Start(c.type, c.version);
  ASSERT_TRUE(d.ok());
  // Every instrument type has a serial number or an ADC calibration to read.
  const char* probe = std::string(c.type) == "V7X" ? "get -adccal" : "get -sn";
  if (!c.needsLogin) {
    EXPECT_NE(d.wire->Ask(probe), Answer("ERROR"));
    return;
  }
  EXPECT_EQ(d.wire->Ask(probe), Answer("ERROR"));
  EXPECT_EQ(d.wire->Ask("get -ver"), Answer(std::string(c.type) + " " + c.version));
  EXPECT_EQ(d.wire->TypeLogin(), Answer("OK"));
  std::string value = d.wire->Ask(probe);
  EXPECT_NE(value, Answer("ERROR"));
  EXPECT_NE(value, Answer("?"));
}

std::string LoginName(const ::testing::TestParamInfo<LoginCase>& info) {
  return info.param.type;
}

INSTANTIATE_TEST_SUITE_P(Types, InstrumentLogin, ::testing::ValuesIn(kLoginCases), LoginName);

class MtqLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    d_ = Device::Start("MTQ", "3.50");
    ASSERT_TRUE(d_.ok());
  }
  instrument_wire::Wire& wire() { return *d_.wire; }
  Device d_;
};

TEST_F(MtqLogin, WrongCodesAreRefused) {
  for (const char* line : {"login *4739", "login 4738", "login", "login *4738 x", "login  *4738"}) {
    EXPECT_EQ(wire().TypeLogin(line), Answer("ERROR")) << line;
    EXPECT_EQ(wire().Ask("get -sn"), Answer("ERROR")) << line;
  }
}

TEST_F(MtqLogin, AWrongCodeEndsALogin) {
  ASSERT_EQ(wire().TypeLogin(), Answer("OK"));
  EXPECT_EQ(wire().TypeLogin("login *1234"), Answer("ERROR"));
  EXPECT_EQ(wire().Ask("get -sn"), Answer("ERROR"));
}

// The firmware takes a typed character every 40 ms into a buffer of three: a code typed faster
// overflows it and is refused, as is one sent in one go; at the updater's pace it is taken.
struct TypingCase {
  const char* name;
  int pauseMs;  // after each character; -1: the whole line in one write
  bool taken;
};

class TypingPace : public MtqLogin, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypingPace, CodeIsTakenOnlyAtTheFirmwaresPace) {
  const TypingCase& c = GetParam();
  const std::string answer =
      c.pauseMs < 0 ? wire().Ask("login *4738") : wire().TypeLogin("login *4738", c.pauseMs);
  EXPECT_EQ(answer, Answer(c.taken ? "OK" : "ERROR"));
  EXPECT_EQ(wire().Ask("get -sn"), Answer(c.taken ? "MTQ104826" : "ERROR"));
  // A refused code leaves the device ready for one typed at the right pace.
  if (!c.taken) {
    EXPECT_EQ(wire().TypeLogin(), Answer("OK"));
  }
}

INSTANTIATE_TEST_SUITE_P(Pauses, TypingPace,
                         ::testing::Values(TypingCase{"InOneGo", -1, false},
                                           TypingCase{"NoPause", 0, false},
                                           TypingCase{"Pause50ms", 50, true},
                                           TypingCase{"Pause120ms", 120, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MtqLogin, LogoutEndsTheLogin) {
  ASSERT_EQ(wire().TypeLogin(), Answer("OK"));
  EXPECT_EQ(wire().Ask("logout"), Answer("OK"));
  EXPECT_EQ(wire().Ask("get -sn"), Answer("ERROR"));
  EXPECT_EQ(wire().Ask("logout"), Answer("OK"));  // logging out twice is harmless
}

TEST_F(MtqLogin, ClosingThePortEndsTheLogin) {
  ASSERT_EQ(wire().TypeLogin(), Answer("OK"));
  ASSERT_EQ(wire().Ask("get -sn"), Answer("MTQ104826"));
  d_.Reopen();
  EXPECT_EQ(wire().Ask("get -sn"), Answer("ERROR"));
  EXPECT_EQ(wire().TypeLogin(), Answer("OK"));
  EXPECT_EQ(wire().Ask("get -sn"), Answer("MTQ104826"));
}

// The handover to the bootloader takes its time before the device confirms it: a host that
// reads after half a second sees nothing yet.
TEST_F(MtqLogin, BootIsTakenWithoutTheCodeAfterTheHandover) {
  wire().Send("boot KELP\r");
  EXPECT_EQ(wire().ReadUntil("OK\r", 500), "");
  EXPECT_EQ(wire().ReadUntil("OK\r"), "\rOK\r");
}

}  // namespace
