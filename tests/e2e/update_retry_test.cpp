// The sequence's own attempts at the bootloader: a data block that the device refuses is sent
// again, each time after its address, until the attempts run out.

#include "tests/e2e/update_fixture.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct RefusalCase {
  const char* name;
  int refusals;  // of data block 5
  int32_t result;
};

class RefusedBlockTest : public UpdateTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedBlockTest, IsSentAgainUpToTheAttemptsOfTheSequence) {
  const RefusalCase& c = GetParam();
  SimOptions options = MakeTestOptions("MTQ", "3.50");
  options.faults = {"refuse-block=5:" + std::to_string(c.refusals)};
  ASSERT_TRUE(StartDevice(options));

  const UpdateOutcome out = RunUpdate(app);

  EXPECT_EQ(out.result, c.result);
  const std::string log = Log();
  // The address of the first block, then once before each retry of block 5.
  const std::string address = "QuilBSL: BSLSendAddress (01100) successful\r\n";
  const bool updated = c.result == 1;
  if (updated) {
    EXPECT_TRUE(ui.shown.empty()) << ui.shown.front().text;
    EXPECT_NE(log.find("QuilBSL: BSLSendFirmware successful ("), std::string::npos);
    EXPECT_EQ(DeviceValues(port, {"get -ver", "get -sn"}),
              (std::vector<std::string>{"MTQ 3.61", "MTQ104826"}));
  } else {
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].title, "Firmware Upload Error");
    EXPECT_NE(log.find("QuilBSL: BSLSendFirmware failed with error -1 ("), std::string::npos);
  }
  EXPECT_EQ(Count(log, "QuilBSL: BSLSendAddress ("),
            1u + static_cast<size_t>(std::min(c.refusals, 2)))
      << log;
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedBlockTest,
                         ::testing::Values(RefusalCase{"Twice", 2, 1},
                                           RefusalCase{"ThreeTimes", 3, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
