// Which unit gets which settings file: a unit that can't say who it is never takes another's
// file unless it shows an interrupted update; a unit's own file that holds other values than the
// unit is the user's choice; file names of two serial numbers never collide; a file that can't
// be read stops the update before the device changes; a file is written only when the
// bootloader is about to start.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "protocol/settings_file.h"
#include "sim/unit_values.h"
#include "update/firmware_commands.h"
#include "update/service_record.h"
#include "update/settings_file_lock.h"
#include "update/update_sequence_settings.h"
#include "update/update_texts.h"
#include "tests/e2e/firmware_files.h"
#include "tests/e2e/update_fixture.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Every file in folder whose name ends with suffix.
Strings FilesEndingWith(const std::string& folder, const std::string& suffix) {
  Strings found;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    if (e.path().string().ends_with(suffix)) found.push_back(e.path().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A unit that can't say who it is, running its old firmware (or failing to read), and another
// unit's waiting file.
struct UnknownUnit {
  const char* name;
  const char* type;
  const char* version;
  const char* firmware;  // the loaded image's model text; "" the build's own
  Strings faults;
  Strings otherUnitsChange;  // makes the other unit's values differ from this one's
  const char* value;         // the get command that tells the two apart
};

const UnknownUnit kUnknownUnits[] = {
    {"V7X", "V7X", "3.51", "V7X 3.60", {}, {"set -config 2 2 2 20 2"}, "get -config"},
    {"MtqWithoutSn", "MTQ", "3.50", "", {"no-sn"}, {"set -config 1 1 1 100 1"}, "get -config"},
    {"MtqRefusingReads", "MTQ", "3.50", "", {"refuse-gets"}, {"set -config 1 1 1 100 1"}, "get -config"},
    // Already running the image: a read that fails shows nothing about the unit.
    {"MtqRefusingReadsOnTheImage", "MTQ", "3.61", "", {"refuse-gets"}, {"set -config 1 1 1 100 1"}, "get -config"},
    {"Rd60Old", "RD60", "1.60", "RD60 2.10", {}, {"set -x Z9-9"}, "get -x"},
};

class UnknownUnitTest : public UpdateTest, public ::testing::WithParamInterface<UnknownUnit> {};

// Whatever the answers, the other unit's only copy stays as it was and this unit keeps its own
// values: saved afresh, or (reads failing) not updated at all after a Cancel.
TEST_P(UnknownUnitTest, ItNeverTakesAnotherUnitsFile) {
  const UnknownUnit& c = GetParam();
  if (*c.firmware) {
    std::string file = c.firmware;
    std::replace(file.begin(), file.end(), '.', '-');
    ASSERT_EQ(OpenFirmwareFile(app, testfw::WriteFile(dir.File(file + ".txt"), testfw::TiText(c.firmware))), 1);
  }
  SimOptions otherOptions = MakeTestOptions(c.type, c.version);
  if (std::string(c.type) == "MTQ") otherOptions.faults = {"no-sn"};
  auto other = StartSim(otherOptions);
  ASSERT_TRUE(other);
  SetOnDevice(other->slavePath(), c.otherUnitsChange);
  const std::string othersFile = UnitSettingsFileName(app.dataFolder, app.deviceName, "");
  SaveUnitFile(other->slavePath(), othersFile);
  const std::string othersContent = ReadWholeFile(othersFile);
  ASSERT_FALSE(othersContent.empty());

  SimOptions options = MakeTestOptions(c.type, c.version);
  options.faults = c.faults;
  ASSERT_TRUE(StartDevice(options));
  const std::string own = DeviceValue(port, c.value);
  ui.answers = {{"Settings Retrieve Error", false}, {"Settings Not Read", false}, {"Settings Differ", false}};

  const UpdateOutcome out = RunUpdate(app);

  EXPECT_EQ(ReadWholeFile(othersFile), othersContent);
  EXPECT_NE(DeviceValue(port, c.value), DeviceValue(other->slavePath(), c.value));
  if (c.faults == Strings{"refuse-gets"}) {
    EXPECT_EQ(out.result, -40);
  } else {
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.settingsRestored, true);
    EXPECT_EQ(DeviceValue(port, c.value), own);
    EXPECT_TRUE(out.settingsFileUsed.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Types, UnknownUnitTest, ::testing::ValuesIn(kUnknownUnits),
                         [](const ::testing::TestParamInfo<UnknownUnit>& info) { return info.param.name; });

// A unit that can't say who it is runs the new firmware holding nothing: a cut update leaves it
// so, and so does a user who let an update go on without its unreadable settings. The one
// waiting file is taken only when its own update got as far as the new firmware; a file whose
// update stopped before is another unit's, still in its bootloader, and needs the user's choice.
// So does a file when the record shows a unit of the type brought to this firmware without its
// settings: that unit is as blank as the file's own.
enum class OnTheImage { Flashed, StoppedBeforeTheFlash, AUnitWasLeftBlank };
class UnknownUnitOnTheImageTest : public UpdateTest, public ::testing::WithParamInterface<OnTheImage> {};

TEST_P(UnknownUnitOnTheImageTest, TakesOnlyAFileNoOtherUnitCouldOwn) {
  const OnTheImage c = GetParam();
  SimOptions otherOptions = MakeTestOptions("MTQ", "3.50");
  otherOptions.faults = {"no-sn"};
  auto other = StartSim(otherOptions);
  ASSERT_TRUE(other);
  SetOnDevice(other->slavePath(), {"set -config 1 1 1 100 1"});
  const std::string file = UnitSettingsFileName(app.dataFolder, app.deviceName, "");
  SaveUnitFile(other->slavePath(), file);
  if (c != OnTheImage::StoppedBeforeTheFlash) {
    ASSERT_EQ(MarkInfoFileFlashed(file.c_str()), 1);
  }
  if (c == OnTheImage::AUnitWasLeftBlank) {
    // As an update that went on without an MTQ's unreadable settings records it.
    ASSERT_EQ(AppendLockedLine(ServiceRecordPath(app.dataFolder),
                               R"({"time":"2026-12-14T04:44:21+10:30","port":"/dev/pts/7","type":"MTQ",)"
                               R"("sn":null,"version_before":"3.50","version_after":"3.61","image":"built-in",)"
                               R"("result":1,"settings_restored":false,"seconds":5})"),
              0);
  }
  const std::string content = ReadWholeFile(file);

  SimOptions options = MakeTestOptions("MTQ", "3.61");
  options.faults = {"no-sn"};
  ASSERT_TRUE(StartDevice(options));
  bool erased = false;
  sim->WithModel([&](DeviceModel& m, SimLink&) { erased = EraseInstrumentSettings(*m.Unit()); });
  ASSERT_TRUE(erased);
  const std::string empty = DeviceValue(port, "get -config");

  const UpdateOutcome out = RunUpdate(app);

  if (c == OnTheImage::Flashed) {
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.settingsFileUsed, file);
    EXPECT_EQ(DeviceValue(port, "get -config"), "1 1 1 100 1");
    EXPECT_EQ(PendingFiles(), Strings{});
  } else {
    EXPECT_EQ(out.result, kUpdateChooseSettingsFile);
    EXPECT_EQ(ui.Titles(), Strings{"Settings Files"});
    const UpdateText said = c == OnTheImage::StoppedBeforeTheFlash
                                ? UnflashedSettingsFileText(app, file)
                                : LeftWithoutSettingsFileText(app, file, "2026-12-14T04:44:21+10:30", "/dev/pts/7");
    EXPECT_EQ(ui.shown[0].text, said.text);
    EXPECT_EQ(ReadWholeFile(file), content);
    EXPECT_EQ(DeviceValue(port, "get -config"), empty);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, UnknownUnitOnTheImageTest,
                         ::testing::Values(OnTheImage::Flashed, OnTheImage::StoppedBeforeTheFlash,
                                           OnTheImage::AUnitWasLeftBlank),
                         [](const ::testing::TestParamInfo<OnTheImage>& info) {
                           switch (info.param) {
                             case OnTheImage::Flashed: return "Flashed";
                             case OnTheImage::StoppedBeforeTheFlash: return "StoppedBeforeTheFlash";
                             case OnTheImage::AUnitWasLeftBlank: return "AUnitWasLeftBlank";
                           }
                           return "";
                         });

// Found in its bootloader, a unit can't say who it is: the one waiting file is used, and the
// outcome names it.
TEST_F(UpdateTest, UnitInItsBootloaderTakesTheOneWaitingFileAndNamesIt) {
  SimOptions options = MakeTestOptions("MTQ", "3.50");
  options.serialNumber = "MTQ777";
  options.bootloader = "waiting";
  ASSERT_TRUE(StartDevice(options));
  auto donor = StartSim(MakeTestOptions("MTQ", "3.50"));
  ASSERT_TRUE(donor);
  SetOnDevice(donor->slavePath(), {"set -config 1 1 1 100 1"});
  SaveUnitFile(donor->slavePath(), SettingsFile());

  const UpdateOutcome out = RunUpdate(app);

  ASSERT_EQ(out.result, 1);
  EXPECT_EQ(out.settingsRestored, true);
  EXPECT_EQ(out.settingsFileUsed, SettingsFile());
  ASSERT_FALSE(ui.shown.empty());
  EXPECT_EQ(ui.shown.back().title, "Settings Restored");
  EXPECT_NE(ui.shown.back().text.find("\"" + SettingsFile() + "\""), std::string::npos);
  EXPECT_EQ(DeviceValue(port, "get -config"), "1 1 1 100 1");
  EXPECT_EQ(PendingFiles(), Strings{});
}

// A unit's own waiting file (a file kept by an earlier update, say) and the unit's complete
// read: the same values need no question and the file goes; other values are the user's
// choice, OK the file's, Cancel the unit's, whose file is then moved aside, never used again.
struct OwnFileCase {
  const char* name;
  bool changedSince;  // the user changed a value after the file was written
  bool answer;        // to "Settings Differ"
  const char* configAfter;
  bool declinedKept;
  // The file's update stopped before the unit changed (not marked flashed, the unit on its
  // old firmware): the question says the unit's settings are likely the newer ones.
  bool stale = false;
  // The file's update reached the new firmware the unit runs (marked flashed): the question
  // says the unit's settings are likely what the erase left.
  bool onImage = false;
};

class OwnFileTest : public UpdateTest, public ::testing::WithParamInterface<OwnFileCase> {};

TEST_P(OwnFileTest, CompleteReadAndOwnFile) {
  const OwnFileCase& c = GetParam();
  ASSERT_TRUE(StartDevice(MakeTestOptions("MTQ", c.onImage ? "3.61" : "3.50")));
  const std::string file = DatedSettingsFileName(app.dataFolder, app.deviceName, 1700000000);
  SaveUnitFile(port, file);
  if (!c.stale) {
    ASSERT_EQ(MarkInfoFileFlashed(file.c_str()), 1);  // as a file kept after a failed restore
  }
  if (c.changedSince) SetOnDevice(port, {"set -config 1 1 1 100 1"});
  if (c.changedSince) ui.answers = {{"Settings Differ", c.answer}};

  const UpdateOutcome out = RunUpdate(app);

  ASSERT_EQ(out.result, 1);
  EXPECT_EQ(out.settingsRestored, true);
  EXPECT_EQ(DeviceValues(port, {"get -sn", "get -config"}), (Strings{kDefaultMtqSn, c.configAfter}));
  EXPECT_EQ(PendingFiles(), Strings{});
  EXPECT_FALSE(Exists(file));
  EXPECT_EQ(Exists(file + ".declined"), c.declinedKept);
  if (c.changedSince) {
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown[0].title, "Settings Differ");
    const std::string stale = c.stale ? " That update stopped before anything on the Vapora MTQ "
                                        "changed, so the settings it holds now are most likely the "
                                        "newer ones."
                              : c.onImage ? " That update got as far as the new firmware the Vapora MTQ "
                                            "runs now, which starts with its settings erased, so unless "
                                            "you changed them since, the settings it holds now are its "
                                            "factory settings or a part of the file's."
                                          : "";
    EXPECT_EQ(ui.shown[0].text,
              "The settings file\n\"" + file + "\"\nwas left by an earlier update of this Vapora MTQ "
              "(serial number MTQ104826), but its settings differ from the ones the Vapora MTQ "
              "holds now." + stale + "\n\nClick OK to restore the settings from the file.\nClick CANCEL to keep "
              "the settings the Vapora MTQ holds now; the file is kept as\n\"" + file + ".declined\".");
  } else {
    EXPECT_TRUE(ui.shown.empty()) << ui.shown[0].title;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, OwnFileTest,
    ::testing::Values(OwnFileCase{"SameValues", false, false, "4 1 0 300 2", false},
                      OwnFileCase{"ChangedRestoreTheFile", true, true, "4 1 0 300 2", false},
                      OwnFileCase{"ChangedKeepTheUnits", true, false, "1 1 1 100 1", true},
                      OwnFileCase{"StaleFileKeepTheUnits", true, false, "1 1 1 100 1", true, true},
                      OwnFileCase{"CutOnTheNewFirmwareRestoreTheFile", true, true, "4 1 0 300 2", false, false, true}),
    [](const ::testing::TestParamInfo<OwnFileCase>& info) { return info.param.name; });

// Two waiting files of one unit that differ from each other and from the unit: the user picks
// one, and the refusal speaks of this unit and its serial number, not of several units.
TEST_F(UpdateTest, SeveralDifferingOwnFilesAreTheUsersChoice) {
  ASSERT_TRUE(StartDevice(MakeTestOptions("MTQ", "3.50")));
  const std::string older = DatedSettingsFileName(app.dataFolder, app.deviceName, 1700000000);
  const std::string newer = DatedSettingsFileName(app.dataFolder, app.deviceName, 1700003600);
  SetOnDevice(port, {"set -config 1 1 1 100 1"});
  SaveUnitFile(port, older);
  SetOnDevice(port, {"set -config 2 2 2 200 2"});
  SaveUnitFile(port, newer);
  SetOnDevice(port, {"set -config 3 3 3 300 3"});
  const std::string olderContent = ReadWholeFile(older);

  const UpdateOutcome out = RunUpdate(app);

  EXPECT_EQ(out.result, kUpdateChooseSettingsFile);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].title, "Settings Files");
  EXPECT_EQ(ui.shown[0].text,
            "Several settings files of this Vapora MTQ (serial number MTQ104826) are waiting to be "
            "restored, and they hold different settings:\n\"" + older + "\"\n\"" + newer +
                "\"\n\nChoose the file to restore (quilbsl-cli: update --restore-from FILE) and run "
                "the update again. Nothing on your Vapora MTQ has been changed.");
  EXPECT_EQ(DeviceValues(port, {"get -ver", "get -config"}), (Strings{"MTQ 3.50", "3 3 3 300 3"}));
  EXPECT_EQ(ReadWholeFile(older), olderContent);

  app.restoreFrom = older;
  ui.shown.clear();
  const UpdateOutcome chosen = RunUpdate(app);
  EXPECT_EQ(chosen.result, 1);
  EXPECT_EQ(DeviceValue(port, "get -config"), "1 1 1 100 1");
}

// A restore cut short after the serial number went back: the unit holds its serial number and
// nothing else, and its own waiting file holds the rest. That is no choice between two sets of
// settings: the file is restored without a question, whatever the answer would have been.
// Every instrument type with a serial number.
struct CutRestoreCase {
  const char* type;
  const char* version;
  const char* firmware;  // the loaded image's model text; "" the build's own
  uint32_t address = 0x1100;
};

class CutRestoreTest : public UpdateTest, public ::testing::WithParamInterface<CutRestoreCase> {};

TEST_P(CutRestoreTest, OwnFileIsRestoredWithoutAQuestion) {
  const CutRestoreCase& c = GetParam();
  if (*c.firmware) {
    std::string file = c.firmware;
    std::replace(file.begin(), file.end(), '.', '-');
    ASSERT_EQ(OpenFirmwareFile(app, testfw::WriteFile(dir.File(file + ".txt"), testfw::TiText(c.firmware, c.address))), 1);
  }
  ASSERT_TRUE(StartDevice(MakeTestOptions(c.type, c.version)));
  const std::string file = DatedSettingsFileName(app.dataFolder, app.deviceName, 1700000000);
  SaveUnitFile(port, file);
  UnitValues before;
  bool cut = false;
  sim->WithModel([&](DeviceModel& m, SimLink&) {
    before = ReadUnitValues(*m.Unit());
    cut = KeepOnlySerialNumber(*m.Unit());
  });
  ASSERT_TRUE(cut);
  ui.answers = {{"Settings Differ", false}, {"Settings Not Read", false}};

  const UpdateOutcome out = RunUpdate(app);

  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.settingsRestored, true);
  for (const ScriptedUI::Shown& m : ui.shown) EXPECT_NE(m.title, "Settings Differ") << m.text;
  UnitValues after;
  sim->WithModel([&](DeviceModel& m, SimLink&) { after = ReadUnitValues(*m.Unit()); });
  EXPECT_EQ(after, before);
  EXPECT_FALSE(Exists(file));
  EXPECT_FALSE(Exists(file + ".declined"));
}

INSTANTIATE_TEST_SUITE_P(
    Types, CutRestoreTest,
    ::testing::Values(
        CutRestoreCase{"HSRB", "2.00", "HSRB 2.10"},
        CutRestoreCase{"V8X", "2.10", "V8X 2.20", 0x2100},
        // Erased numbers read back as 0.
        CutRestoreCase{"RD60", "2.00", "RD60 2.10"},
        CutRestoreCase{"SG", "1.40", "SG 1.50"},
        CutRestoreCase{"TQ", "2.10", "TQ 2.20"},
        // Its config, empty, is the last value it reads.
        CutRestoreCase{"MTQ", "3.50", ""},
        CutRestoreCase{"PTM7", "1.10", "PTM7 1.20"},
        CutRestoreCase{"VMINI", "1.20", "VMINI 1.30"},
        CutRestoreCase{"QHM", "1.00", "QHM 1.10", 0x5C00},
        CutRestoreCase{"RV", "1.23", "RV 1.30", 0x2100},
        CutRestoreCase{"KCB", "1.02", "KCB 1.10"},
        CutRestoreCase{"TRNK6", "1.00", "TRNK6 1.10", 0x2100}),
    [](const ::testing::TestParamInfo<CutRestoreCase>& info) { return std::string(info.param.type); });

// A run that stops before the bootloader starts leaves no waiting file: the unit still holds its
// settings, and a value changed afterwards survives the next update.
TEST_F(UpdateTest, CancelledBeforeTheBootloaderLeavesNoWaitingFile) {
  ASSERT_TRUE(StartDevice(MakeTestOptions("MTQ", "3.50")));
  ui.keepGoing = [] { return false; };
  EXPECT_EQ(RunUpdate(app).result, -40);
  EXPECT_EQ(PendingFiles(), Strings{});

  SetOnDevice(port, {"set -config 1 1 1 100 1"});
  ui.keepGoing = nullptr;
  const UpdateOutcome out = RunUpdate(app);
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(DeviceValue(port, "get -config"), "1 1 1 100 1");
}

TEST_F(UpdateTest, NoWaitingFileWhenTheBootloaderNeverStarts) {
  SimOptions options = MakeTestOptions("MTQ", "3.50");
  options.faults = {"no-bootloader"};
  ASSERT_TRUE(StartDevice(options));

  EXPECT_EQ(RunUpdate(app).result, -112);
  EXPECT_EQ(PendingFiles(), Strings{});
  EXPECT_EQ(FilesEndingWith(app.dataFolder, ".txt"), Strings{app.logFileName});
}

// A unit that doesn't answer at all may be one whose update was cut: the failure lists the
// files waiting for a unit of its type, since one of them may hold its only settings.
TEST_F(UpdateTest, AUnitThatDoesNotAnswerIsToldOfTheWaitingFiles) {
  auto other = StartSim(MakeTestOptions("MTQ", "3.50"));
  ASSERT_TRUE(other);
  SaveUnitFile(other->slavePath(), SettingsFile());

  SimOptions options = MakeTestOptions("MTQ", "3.50");
  options.faults = {"silence"};
  ASSERT_TRUE(StartDevice(options));
  EXPECT_EQ(RunUpdate(app).result, -20);

  ASSERT_EQ(ui.Titles(), Strings{"Connection Error"});
  EXPECT_EQ(ui.shown[0].text, ConnectFailureText(app, -20).text + WaitingFilesOfTypeText(app, {SettingsFile()}));
  EXPECT_NE(ui.shown[0].text.find("\"" + SettingsFile() + "\""), std::string::npos);
  EXPECT_EQ(PendingFiles(), Strings{SettingsFile()});
}

// Two serial numbers that give one file name: the second unit's file gets a name of its own,
// and the first unit's only copy stays.
TEST_F(UpdateTest, SerialNumbersOfOneFileNameNeverShareAFile) {
  auto first = StartSim([] {
    SimOptions o = MakeTestOptions("MTQ", "3.50");
    o.serialNumber = "Q 100";
    return o;
  }());
  ASSERT_TRUE(first);
  const std::string firstFile = UnitSettingsFileName(app.dataFolder, app.deviceName, "Q 100");
  SaveUnitFile(first->slavePath(), firstFile);
  const std::string firstContent = ReadWholeFile(firstFile);
  ASSERT_NE(firstContent.find("sn=\"Q 100\"\r\n"), std::string::npos);

  SimOptions options = MakeTestOptions("MTQ", "3.50");
  options.serialNumber = "Q_100";
  ASSERT_TRUE(StartDevice(options));
  int ticks = 0;
  ui.keepGoing = [&] { return ++ticks < 40; };  // cancelled mid-upload: its file waits
  EXPECT_LT(RunUpdate(app).result, 0);

  const std::string secondFile = app.dataFolder + "/Vapora MTQ Q_100 (2).settings.txt";
  EXPECT_EQ(firstFile, app.dataFolder + "/Vapora MTQ Q_100.settings.txt");
  EXPECT_EQ(ReadWholeFile(firstFile), firstContent);
  EXPECT_NE(ReadWholeFile(secondFile).find("sn=\"Q_100\"\r\n"), std::string::npos);
  EXPECT_EQ(PendingFiles(), (Strings{secondFile, firstFile}));
}

// A waiting file this program can't read (another account's, say root's after a run with sudo),
// or one that was cut, may be the unit's only copy: the update stops before the device changes,
// naming the file and the reason, and the file stays.
struct UnreadableCase {
  const char* name;
  const char* bootloader;  // "" running
  bool cut;                // cut in half; otherwise no permission to read it
  int32_t result;
  const char* reason;
};

class UnreadableFileTest : public UpdateTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableFileTest, StopsBeforeTheDeviceChanges) {
  const UnreadableCase& c = GetParam();
  if (!c.cut && geteuid() == 0) GTEST_SKIP() << "root reads every file; run as a user";
  auto unit = StartSim(MakeTestOptions("MTQ", "3.50"));
  ASSERT_TRUE(unit);
  SaveUnitFile(unit->slavePath(), SettingsFile());
  unit.reset();
  const std::string whole = ReadWholeFile(SettingsFile());
  if (c.cut) {
    fs::resize_file(SettingsFile(), whole.size() / 2);
  } else {
    ASSERT_EQ(::chmod(SettingsFile().c_str(), 0), 0);
  }
  SimOptions options = MakeTestOptions("MTQ", "3.50");
  options.bootloader = c.bootloader;
  ASSERT_TRUE(StartDevice(options));

  const UpdateOutcome out = RunUpdate(app);
  ::chmod(SettingsFile().c_str(), 0600);

  EXPECT_EQ(out.result, c.result);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].title, "Settings File Error");
  EXPECT_EQ(ui.shown[0].text.rfind("The settings file\n\"" + SettingsFile() + "\"\ncan't be used: " +
                                       c.reason + ".\n\nIt may hold the only copy",
                                   0),
            0u)
      << ui.shown[0].text;
  EXPECT_TRUE(ui.phases.empty() || ui.phases == std::vector<bool>{false});
  EXPECT_EQ(ReadWholeFile(SettingsFile()), c.cut ? whole.substr(0, whole.size() / 2) : whole);
  if (!*c.bootloader) {
    EXPECT_EQ(DeviceValue(port, "get -ver"), "MTQ 3.50");
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, UnreadableFileTest,
    ::testing::Values(UnreadableCase{"NotReadable", "", false, -105, "Permission denied"},
                      UnreadableCase{"NotReadableInItsBootloader", "waiting", false, -105, "Permission denied"},
                      UnreadableCase{"Cut", "", true, kSettingsFileIncomplete, "it is incomplete or damaged"},
                      UnreadableCase{"CutInItsBootloader", "waiting", true, kSettingsFileIncomplete,
                                     "it is incomplete or damaged"}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });

// Claims are locks: two updaters, even in one process, never hold one file; a released claim
// can be taken again.
TEST(SettingsFileClaims, OneHolderAtATime) {
  TempDir dir;
  const std::string path = dir.File("Vapora MTQ A1.settings.txt");
  SettingsFileClaims first, second;
  EXPECT_TRUE(first.Claim(path));
  EXPECT_TRUE(first.Claim(path));
  EXPECT_FALSE(second.Claim(path));
  first.Release(path);
  EXPECT_TRUE(second.Claim(path));
  EXPECT_FALSE(first.Claim(dir.path() + "/./Vapora MTQ A1.settings.txt"));
}

}  // namespace
