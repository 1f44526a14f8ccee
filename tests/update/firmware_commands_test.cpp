// Opening a firmware file replaces the image an update loads and, for a known type, the device
// the updater expects; dumping writes the image out.

#include <bit>
#include <filesystem>

#include "update/firmware_commands.h"
#include "tests/update/updater_fixture.h"
#include "tests/e2e/firmware_files.h"

namespace {

// Expected progress step: the fixed 35328 divided by the image length, both as 32-bit float, so an
// exact EXPECT_EQ can match the updater's own float result. For example, a length of 62406 gives
// about 0.5661.
float StepFor(uint32_t length) { return 35328.0f / static_cast<float>(length); }

TEST_F(AppTest, OpeningTheBuildsOwnFileChangesNoNames) {
  // The build's own firmware file, located through the source-folder macro. Opening it must leave
  // every startup name as it was, and the only feedback is a single beep with no message.
  const std::string path = std::string(QUILBSL_SOURCE_DIR) + "/firmware/MTQ 3-61.txt";
  ASSERT_EQ(OpenFirmwareFile(app, path), 1);
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(ui.beeps, 1);
  EXPECT_EQ(app.deviceName, "Vapora MTQ");
  EXPECT_EQ(app.firmwareVersion, 361u);
  EXPECT_EQ(app.host->modelText, "MTQ 3.61");
  EXPECT_EQ(app.progressStep, StepFor(app.host->imageLength));
  EXPECT_EQ(app.settingsFileName, dir.path() + "/Vapora MTQ.settings.txt");
}

TEST_F(AppTest, OpeningAnotherTypesFileExpectsThatDevice) {
  // The type comes from the file name. Test 42 writes the same content under a name without a type
  // and gets the build's type back.
  const std::string path = testfw::WriteFile(dir.File("KT30-1-12.txt"), testfw::TiText("KT30 1.12"));
  ASSERT_EQ(OpenFirmwareFile(app, path), 1);
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(app.deviceName, "Kt30");
  EXPECT_EQ(app.firmwareVersion, 112u);
  EXPECT_EQ(app.host->imageType, DT_KT30);
  EXPECT_EQ(app.settingsFileName, dir.path() + "/Kt30.settings.txt");
  // The caption and the log keep the build's name.
  EXPECT_EQ(app.caption, "Vapora MTQ Firmware Updater");
  EXPECT_EQ(app.logFileName, dir.path() + "/Vapora MTQ Firmware Updater.errors.txt");
  EXPECT_EQ(app.progressStep, StepFor(app.host->imageLength));
}

TEST_F(AppTest, AFileNameWithoutTypeAssumesTheBuildsType) {
  const std::string path = testfw::WriteFile(dir.File("firmware.txt"), testfw::TiText("KT30 1.12"));
  ASSERT_EQ(OpenFirmwareFile(app, path), 1);
  // A name that gives no type still opens, with result 1, but shows exactly one warning.
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].title, "File Name Error");
  EXPECT_EQ(ui.shown[0].kind, MessageKind::Warning);
  EXPECT_EQ(ui.shown[0].text,
            "The Vapora MTQ Firmware Updater could not detirmine the instrument type\nfrom the file "
            "name \"firmware.txt\".\n\nInstrument type set to the default (for this build): "
            "\"Vapora MTQ\".");
  // The type falls back to the build's default, and the device name and version fall back with it.
  EXPECT_EQ(app.host->imageType, DT_MTQ);
  EXPECT_EQ(app.deviceName, "Vapora MTQ");
  EXPECT_EQ(app.firmwareVersion, 361u);
  EXPECT_EQ(app.progressStep, StepFor(app.host->imageLength));
  // The file's image was still loaded: its length is no longer the 62406 bytes of the embedded
  // image.
  EXPECT_NE(app.host->imageLength, 62406u);
}

TEST_F(AppTest, FilesThatCannotBeOpenedChangeNothing) {
  struct Case {
    const char* name;
    const char* content;  // null: no such file
    // The expected return code, and the text of the single "File Error" message.
    int32_t result;
    const char* text;
  };
  const Case cases[] = {
      {"bad.txt", "q\n", -100,
       "The file \"bad.txt\" is not a valid firmware file.\nPlease choose a new firmware file to "
       "open."},
      {"missing.txt", nullptr, -2,
       "The Vapora MTQ Firmware Updater could not opening \"missing.txt\".\nPlease try again.\n"
       "Error -2"},
      {"MTQ 3-62.txt", "@10000\n01 02\n@FFFE\n14 11\nq\n", -102,
       "The file \"MTQ 3-62.txt\" does not fit the memory of the instrument.\nPlease choose a new "
       "firmware file to open."},
      {"folder.txt", "", -104,
       "\"folder.txt\" is a folder, not a firmware file.\nPlease choose a new firmware file to "
       "open."},
  };
  std::filesystem::create_directory(dir.File("folder.txt"));
  for (const Case& c : cases) {
    ui.shown.clear();
    if (c.content != nullptr && *c.content != '\0') testfw::WriteFile(dir.File(c.name), c.content);
    EXPECT_EQ(OpenFirmwareFile(app, dir.File(c.name)), c.result);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].title, "File Error");
    EXPECT_EQ(ui.shown[0].text, c.text);
    // Each failure leaves the embedded image, its model text and its exact step in place. The step
    // is compared by bit pattern so no float rounding can blur the check.
    EXPECT_EQ(app.host->imageLength, 62406u);
    EXPECT_EQ(app.host->modelText, "MTQ 3.61");
    EXPECT_EQ(std::bit_cast<uint32_t>(app.progressStep), 0x3F10EBE4u);
  }
  // Failures never beep; only a successful open does.
  EXPECT_EQ(ui.beeps, 0);
}

TEST_F(AppTest, DumpWritesTheImageOrSaysWhyNot) {
  ASSERT_EQ(DumpFirmwareImage(app, dir.File("dump.txt")), 1);
  // rfind("@", 0) == 0 checks that the dumped text starts with '@'.
  EXPECT_EQ(ReadWholeFile(dir.File("dump.txt")).rfind("@", 0), 0u);
  EXPECT_TRUE(ui.shown.empty());

  // A missing parent folder yields -2, the same code a missing file gives on open. The message
  // quotes that code.
  EXPECT_EQ(DumpFirmwareImage(app, dir.File("no/such/folder/dump.txt")), -2);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].title, "Error");
  EXPECT_EQ(ui.shown[0].kind, MessageKind::Warning);
  EXPECT_EQ(ui.shown[0].text, "Error saving firmware image: -2");
}

}  // namespace
