// TI-Text files read into the image, the file-name rule, the dump, and the embedded image.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>

#include "bsl/quil_bsl_host.h"
#include "bsl/titext.h"
#include "firmware/embedded_firmware.h"
#include "tests/support/sim_fixture.h"

namespace {

// Sixteen little-endian words from 0xFFE0 up to 0xFFFE. Each byte pair reads low byte first, so
// "00 F0" is 0xF000 and the last pair "14 11" is 0x1114.
constexpr const char* kVectorLines =
    "@FFE0\n"
    "00 F0 02 F0 04 F0 06 F0 08 F0 0A F0 0C F0 0E F0\n"
    "10 F0 12 F0 14 F0 16 F0 18 F0 1A F0 1C F0 14 11\n";

// The words kVectorLines encodes. Entry i below 15 is 0xF000 + 2*i; for example, entry 3 comes
// from "06 F0" and is 0xF006. Entry 15, the word at 0xFFFE, is 0x1114.
std::array<uint32_t, 16> FileVectors() {
  std::array<uint32_t, 16> v{};
  for (uint32_t i = 0; i < 15; ++i) v[i] = 0xF000 + 2 * i;
  v[15] = 0x1114;
  return v;
}

// What the parser leaves in a vector entry that no section wrote: 0xFFFF in every slot.
std::array<uint32_t, 16> Unused() {
  std::array<uint32_t, 16> v{};
  v.fill(0xFFFF);
  return v;
}

TITextResult Parse(const std::string& file, TITextImage& image) { return ParseTIText(file, image); }

// Returns only the image text. A failed parse is a non-fatal expectation, so the caller's own
// comparison still runs and the message names the file.
std::string Text(const std::string& file) {
  TITextImage image;
  EXPECT_EQ(Parse(file, image), TITextResult::Ok) << file;
  return image.imageText;
}

// ---- The reader, on byte strings ----

TEST(TIText, ExampleFileGivesWordsAndVectors) {
  TITextImage image;
  ASSERT_EQ(Parse(std::string("@1100\nB2 40 80 5A\n") + kVectorLines + "q\n", image),
            TITextResult::Ok);
  // The image text is "@", the address in five hex digits, then each word high byte first: bytes
  // B2 40 give "40B2" and 80 5A give "5A80". The vector section adds nothing to the text.
  EXPECT_EQ(image.imageText, "@0110040B25A80");
  EXPECT_EQ(image.vectors, FileVectors());
}

// Each case's data lines sit between "@1100\n" and the vector section, so every file is complete.
struct DataCase {
  const char* name;
  const char* data;  // the data lines of a section at 0x1100
  const char* text;  // the image text
};

TEST(TIText, DataSectionWords) {
  // Digits pair up in the order they come, and a lone last digit is completed with F. "3" becomes
  // byte 3F, and "ABC" gives bytes AB and CF, so the word is CFAB. An odd last byte takes FF as
  // its high byte, giving "FF3F".
  const DataCase cases[] = {
      {"odd byte padded with FF", "B2 40 3F\n", "@0110040B2FF3F"},
      {"one stray digit", "B2 40 3\n", "@0110040B2FF3F"},
      {"three stray digits", "B2 40 ABC\n", "@0110040B2CFAB"},
      {"CR LF and lower case", "b2 40\r\n80 5a\r\n", "@0110040B25A80"},
      {"anything else skipped", "B2,40;\t80 zz 5A\n", "@0110040B25A80"},
      {"empty section", "", "@01100"},
  };
  for (const DataCase& c : cases) {
    // The file has no final newline after "q", which the parser accepts.
    EXPECT_EQ(Text(std::string("@1100\n") + c.data + kVectorLines + "q"), c.text) << c.name;
  }
}

TEST(TIText, CrLfFileReadsLikeLfFile) {
  const std::string lf = std::string("@1100\nb2 40 80 5a\n") + kVectorLines + "q\n";
  std::string crlf;
  // Every '\n' becomes "\r\n"; no other byte changes.
  for (char c : lf) crlf += (c == '\n') ? std::string("\r\n") : std::string(1, c);
  TITextImage a, b;
  ASSERT_EQ(Parse(lf, a), TITextResult::Ok);
  ASSERT_EQ(Parse(crlf, b), TITextResult::Ok);
  EXPECT_EQ(a.imageText, b.imageText);
  EXPECT_EQ(a.vectors, b.vectors);
}

TEST(TIText, ProtectedRangeSkippedAndNeighboursKept) {
  const std::string file = std::string("@F9FE\n11 22\n") + "@FA00\n33 44\n" + "@FC00\n55 66\n" +
                           "@FDFE\n77 88\n" + "@FE00\n99 AA\n" + "@10000\nBB CC\n" + kVectorLines +
                           "q\n";
  // The sections at 0xFA00, 0xFC00 and 0xFDFE leave nothing. Those at 0xF9FE, 0xFE00 and 0x10000,
  // just outside that range, keep their words in address order.
  EXPECT_EQ(Text(file), "@0F9FE2211@0FE00AA99@10000CCBB");
}

TEST(TIText, OneVectorAtFFFE) {
  TITextImage image;
  // 0xFFFE is entry 15 because (0xFFFE - 0xFFE0) / 2 = 15. Every other entry keeps 0xFFFF.
  ASSERT_EQ(Parse("@1100\n00 01\n@FFFE\n14 11\nq\n", image), TITextResult::Ok);
  auto expected = Unused();
  expected[15] = 0x1114;
  EXPECT_EQ(image.vectors, expected);
}

TEST(TIText, VectorSectionsFillFromTheirAddress) {
  TITextImage image;
  // 0xFFE4 is entry 2, so its two words fill entries 2 and 3; 0xFFF0 is entry 8. A file with only
  // vector sections gives empty image text but still parses.
  ASSERT_EQ(Parse("@FFE4\n01 00 02 00\n@FFF0\n03 00\nq", image), TITextResult::Ok);
  auto expected = Unused();
  expected[2] = 1;
  expected[3] = 2;
  expected[8] = 3;
  EXPECT_EQ(image.vectors, expected);
  EXPECT_EQ(image.imageText, "");
}

TEST(TIText, TextAfterQIsIgnored) {
  // The section at 0x2000 after "q" never reaches the text.
  EXPECT_EQ(Text(std::string("@1100\n01 02\n") + kVectorLines + "q\n@2000\n03 04\n"), "@011000201");
}

struct BadCase {
  const char* name;
  const char* file;
  TITextResult result;
};

// NotTIText covers files that don't look like TI-Text at all: no "q", a first character other than
// '@', or nothing at all. Invalid covers a file of the right form whose sections break a rule.
// Three bytes at 0xFFFC leave half a word. Six bytes at 0xFFFC, or 34 bytes at 0xFFE0, run one
// word past 0xFFFE.
TEST(TIText, RefusedFiles) {
  const std::string v = kVectorLines;
  const BadCase cases[] = {
      {"no q", "@1100\n01 02\n@FFFE\n14 11\n", TITextResult::NotTIText},
      {"not starting with @", " @1100\n01 02\n@FFFE\n14 11\nq", TITextResult::NotTIText},
      {"empty", "", TITextResult::NotTIText},
      {"no vector section", "@1100\n01 02\nq\n", TITextResult::Invalid},
      {"partial vector word", "@FFFC\n14 11 22\nq\n", TITextResult::Invalid},
      {"vectors past FFFE", "@FFFC\n01 00 02 00 03 00\nq\n", TITextResult::Invalid},
      {"17 vectors", "@FFE0\n00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n"
                     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00\nq\n",
       TITextResult::Invalid},
      {"address line without its end", "@FFFE 14 11 q", TITextResult::Invalid},
      {"no address", "@\n01 02\n@FFFE\n14 11\nq\n", TITextResult::Invalid},
      {"address beyond five digits", "@100000\n01 02\n@FFFE\n14 11\nq\n", TITextResult::Invalid},
      {"address lines run together", "@1100 @FFFE\n14 11\nq\n", TITextResult::Invalid},
  };
  for (const BadCase& c : cases) {
    TITextImage image;
    // Preset so the test can see that no refusal writes anything into the image.
    image.imageText = "untouched";
    EXPECT_EQ(Parse(c.file, image), c.result) << c.name;
    EXPECT_EQ(image.imageText, "untouched") << c.name;
  }
}

// ---- Loading files into the host ----

class ImageFileTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared. The log needs dir for its file and the host
  // needs the log, so dir, log and host must keep that order.
  ImageFileTest() : log(dir.File("bsl.errors.txt"), 40), host(&log) {}

  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = dir.File(name);
    // Binary mode writes the content byte for byte, so CR LF and trailing spaces reach the disk
    // unchanged.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string Log() { return ReadWholeFile(log.fileName); }

  TempDir dir;
  QuilLog log;
  QuilBSLHost host;
};

TEST_F(ImageFileTest, LoadReplacesImageAndAppliesTheName) {
  const std::string path =
      Write("KT30-1-12.txt", std::string("@1100\nB2 40 80 5A\n") + kVectorLines + "q\n");
  EXPECT_EQ(BSLLoadTIFile(host, path.c_str()), 1);
  // 14 is the length of "@0110040B25A80". The file name, not the data, gives the model, type and
  // version.
  EXPECT_EQ(host.imageText, "@0110040B25A80");
  EXPECT_EQ(host.imageLength, 14u);
  EXPECT_EQ(host.vectors, FileVectors());
  EXPECT_EQ(host.modelText, "KT30-1.12");
  EXPECT_EQ(host.imageType, DT_KT30);
  EXPECT_EQ(host.imageVersion, 112);
  EXPECT_NE(Log().find("QuilBSL: BSLLoadTIFile loaded file " + path + " ("), std::string::npos);
}

TEST_F(ImageFileTest, InvalidFileLeavesTheImageAndSaysSo) {
  const std::string before = host.imageText;
  const auto vectors = host.vectors;
  // The name "RV 2-00" would change the model; the checks below show it is not applied when the
  // parse fails.
  const std::string path = Write("RV 2-00.txt", "@1100\n01 02\nq\n");  // no vectors
  EXPECT_EQ(BSLLoadTIFile(host, path.c_str()), kBSLInvalidTIText);
  EXPECT_EQ(host.imageText, before);
  EXPECT_EQ(host.vectors, vectors);
  // The host still holds the embedded image's model, type and version.
  EXPECT_EQ(host.modelText, "MTQ 3.61");
  EXPECT_EQ(host.imageType, DT_MTQ);
  EXPECT_EQ(host.imageVersion, 0);
  EXPECT_NE(Log().find("BSLLoadTIFile: file " + path + " is not a valid TI-Text file ("),
            std::string::npos);
}

TEST_F(ImageFileTest, NotTITextIsRefusedWithoutALogLine) {
  // One file lacks "q" and one doesn't start with '@'. Both fall under NotTIText, so they get the
  // same return code as an invalid file but leave the log empty.
  for (const char* content : {"@1100\n01 02\n@FFFE\n14 11\n", "hello\nq\n"}) {
    const std::string path = Write("x.txt", content);
    EXPECT_EQ(BSLLoadTIFile(host, path.c_str()), kBSLInvalidTIText) << content;
  }
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(host.modelText, "MTQ 3.61");
}

TEST_F(ImageFileTest, MissingFileGivesTheNegatedErrorNumber) {
  const std::string path = dir.File("none.txt");
  // The open error comes back as a negative errno value, and the log line ends with CR LF.
  EXPECT_EQ(BSLLoadTIFile(host, path.c_str()), -ENOENT);
  EXPECT_NE(Log().find("BSLLoadTIFile got error " + std::to_string(ENOENT) +
                       " trying to open datafile " + path + "\r\n"),
            std::string::npos);
}

struct LayoutFileCase {
  const char* name;  // the file's name: it gives the device type
  std::string sections;
  int32_t result;
};

// A file whose sections a device of its type cannot hold is refused when it is loaded, not
// after the device's flash was erased.
TEST_F(ImageFileTest, SectionsMustFitTheNamedDevicesMemory) {
  // The MTQ cases cover: 0x1100, INFO at 0x1000 and the last word below 0xFA00, all held; four
  // bytes at 0xF9FE running into 0xFA00; the loader at 0xFE00; and 0x0200, where there is no
  // flash. An empty section is held. RV holds 0x10000 through 0x1FFFF, and QHM holds up to
  // 0xFFFFF. A name with no known type falls back to the build's type, which refuses 0x10000 as
  // MTQ does.
  const LayoutFileCase cases[] = {
      {"MTQ 3-61.txt", "@1100\n01 02\n", 1},
      {"MTQ 3-61.txt", "@1000\n01 02\n@F9FE\n03 04\n", 1},  // INFO and the top of flash
      {"MTQ 3-61.txt", "@10000\n01 02\n", kBSLImageOutsideLayout},  // beyond four digits
      {"firmware.txt", "@10000\n01 02\n", kBSLImageOutsideLayout},  // the build's type
      {"MTQ 3-61.txt", "@F9FE\n01 02 03 04\n", kBSLImageOutsideLayout},  // into the loader
      {"MTQ 3-61.txt", "@FE00\n01 02\n", kBSLImageOutsideLayout},  // the loader itself
      {"MTQ 3-61.txt", "@0200\n01 02\n", kBSLImageOutsideLayout},  // no flash there
      {"MTQ 3-61.txt", "@1100\n\n", 1},
      {"RV 1-00.txt", "@10000\n01 02\n@1FFFE\n01 02\n", 1},
      {"RV 1-00.txt", "@1FFFE\n01 02 03 04\n", kBSLImageOutsideLayout},  // past the flash
      {"QHM 1-00.txt", "@3BFFE\n01 02\n", 1},
      {"QHM 1-00.txt", "@FFFFE\n01 02 03 04\n", kBSLImageOutsideLayout},  // past 0xFFFFF
  };
  for (const LayoutFileCase& c : cases) {
    // A fresh host for each case, so a file accepted earlier can't change the starting image for
    // the next.
    QuilBSLHost fresh(&log);
    const std::string path = Write(c.name, c.sections + kVectorLines + "q\n");
    EXPECT_EQ(BSLLoadTIFile(fresh, path.c_str()), c.result) << c.name << ": " << c.sections;
    if (c.result < 0) {
      EXPECT_EQ(fresh.modelText, "MTQ 3.61") << c.sections;
      // A refused file leaves the embedded image: model "MTQ 3.61" and 62406 characters.
      EXPECT_EQ(fresh.imageLength, 62406u) << c.sections;
    }
  }
  EXPECT_NE(Log().find("does not fit the memory of a Vapora MTQ"), std::string::npos);
}

// Files that are no firmware are told apart before they are read whole.
TEST_F(ImageFileTest, FoldersAndHugeFilesAreRefusedWithTheirOwnCodes) {
  // An empty name gives the temporary folder itself.
  EXPECT_EQ(BSLLoadTIFile(host, dir.File("").c_str()), kBSLFileIsFolder);
  std::filesystem::create_directory(dir.File("MTQ 3-62.txt"));
  EXPECT_EQ(BSLLoadTIFile(host, dir.File("MTQ 3-62.txt").c_str()), kBSLFileIsFolder);

  std::string big = "@1100\n";
  // "@1100\n" padded with spaces to one byte over the limit. No "q" is needed, since the size
  // alone refuses it.
  big.resize(kBSLMaxFileSize + 1, ' ');
  const std::string bigPath = Write("MTQ 3-63.txt", big);
  EXPECT_EQ(BSLLoadTIFile(host, bigPath.c_str()), kBSLFileTooLarge);
  // A gigabyte (sparse: it takes no disk) is refused by its size, not read.
  const std::string hugePath = Write("MTQ 3-65.txt", "@1100\n");
  std::filesystem::resize_file(hugePath, uintmax_t{1} << 30);
  EXPECT_EQ(BSLLoadTIFile(host, hugePath.c_str()), kBSLFileTooLarge);
  std::filesystem::remove(hugePath);
  // A valid file padded to exactly the limit is accepted; the spaces after "q" are ignored.
  std::string limit = std::string("@1100\n01 02\n") + kVectorLines + "q\n";
  limit.resize(kBSLMaxFileSize, ' ');
  EXPECT_EQ(BSLLoadTIFile(host, Write("MTQ 3-64.txt", limit).c_str()), 1);

  // A device that never ends: the first character settles it, or the size bound does.
  EXPECT_EQ(BSLLoadTIFile(host, "/dev/zero"), kBSLInvalidTIText);
  // Still the model from the file at the limit, so neither /dev/zero nor the earlier refusals
  // touched it.
  EXPECT_EQ(host.modelText, "MTQ 3.64");
}

struct NameCase {
  const char* path;
  const char* model;
  DeviceType type;
  int32_t version;
};

TEST_F(ImageFileTest, FileNameRule) {
  // Directories are cut at either '/' or '\\', and ".txt" is dropped when present. A version too
  // big for int32_t gives 0, while 1234567890 still fits below 2147483647.
  const NameCase cases[] = {
      {"MTQ 3-61.txt", "MTQ 3.61", DT_MTQ, 361},
      {"KT30-1-12.txt", "KT30-1.12", DT_KT30, 112},
      {"firmware.txt", "firmware", DT_UNKNOWN, 0},
      {"/home/u/fw/kt3b_2-05.txt", "kt3b_2.05", DT_KT3B, 5},  // digits after the first "-" only
      {"C:\\Firmware\\RV 1-00.txt", "RV 1.00", DT_RV, 100},
      {"V8X 2.02 beta.txt", "V8X 2.02 beta", DT_V8X, 202},
      {"TQ-1-5-rc2.txt", "TQ-1-5-rc2", DT_TQ, 152},     // the last "-" has no digit after it
      {"SOLIX-KA 3-61.txt", "SOLIX-KA 3.61", DT_UNKNOWN, 361},  // the code word ends at "-"
      {"END 1-00.txt", "END 1.00", DT_UNKNOWN, 100},    // END marks the table's end only
      {"MTQ 3-61", "MTQ 3.61", DT_MTQ, 361},
      {"MTQ 12345678901234.txt", "MTQ 12345678901234", DT_MTQ, 0},  // too big for a version
      {"MTQ 1234567890.txt", "MTQ 1234567890", DT_MTQ, 1234567890},
  };
  for (const NameCase& c : cases) {
    // The same host serves every case, and each case checks all three fields the call sets.
    ApplyImageFileName(host, c.path);
    EXPECT_EQ(host.modelText, c.model) << c.path;
    EXPECT_EQ(host.imageType, c.type) << c.path;
    EXPECT_EQ(host.imageVersion, c.version) << c.path;
  }
}

TEST_F(ImageFileTest, FileNameLimits) {
  const std::string longName(80, 'A');
  ApplyImageFileName(host, (longName + ".txt").c_str());
  // 80 letters are cut to 64.
  EXPECT_EQ(host.modelText, std::string(64, 'A'));  // ".txt" lies beyond the 64 characters
  // A 39-letter code word matches no type, but the version after it is still read.
  ApplyImageFileName(host, (std::string(39, 'K') + " 1-00.txt").c_str());
  EXPECT_EQ(host.imageType, DT_UNKNOWN);
  EXPECT_EQ(host.imageVersion, 100);
  // A lower-case code word ended by '_' still matches MTQ.
  ApplyImageFileName(host, "mtq_3-61.txt");
  EXPECT_EQ(host.imageType, DT_MTQ);
}

// ---- The dump ----

std::vector<std::string> Lines(const std::string& text) {
  // Splits at '\n'. A final newline adds no empty last entry, and empty text gives no lines.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST_F(ImageFileTest, DumpOfTheEmbeddedImage) {
  const std::string path = dir.File("dump.txt");
  ASSERT_EQ(BSLWriteTIFile(host, path.c_str()), 1);
  const std::string dump = ReadWholeFile(path);
  ASSERT_FALSE(dump.empty());
  EXPECT_EQ(dump.back(), '\n');
  const std::vector<std::string> lines = Lines(dump);
  // One address line, then 1950 data lines of 32 characters each. 1950 * 32 = 62400, which is the
  // 62406 characters of the embedded text less "@01100". Then the "@FFE0" line and two vector
  // lines.
  ASSERT_EQ(lines.size(), 1u + 1950u + 1u + 2u);
  EXPECT_EQ(lines.front(), "@01100");
  std::string data;
  for (size_t i = 1; i <= 1950; ++i) {
    ASSERT_EQ(lines[i].size(), 32u) << i;
    ASSERT_EQ(lines[i].find_first_not_of("0123456789ABCDEF"), std::string::npos) << i;
    data += lines[i];
  }
  // Data lines copy the image text's characters as they stand, 32 per line.
  EXPECT_EQ(data, host.imageText.substr(6));
  EXPECT_EQ(lines[1951], "@FFE0");
  // The dump writes each vector as its four-digit value, not in byte order: 15 entries of FFFF,
  // then 1114.
  EXPECT_EQ(lines[1952], "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
  EXPECT_EQ(lines[1953], "FFFFFFFFFFFFFFFFFFFFFFFFFFFF1114");
  EXPECT_NE(Log().find("BSLWriteTIFile wrote file " + path + " ("), std::string::npos);
}

TEST_F(ImageFileTest, DumpOfSeveralSections) {
  // 36 data characters break into a 32-character line and "1111". A new section keeps its
  // five-digit address line, while the vector line uses four digits.
  host.imageText = "@01100" + std::string(36, '1') + "@0F9FE2211";
  host.imageLength = static_cast<uint32_t>(host.imageText.size());
  host.vectors = FileVectors();
  const std::string path = dir.File("dump.txt");
  ASSERT_EQ(BSLWriteTIFile(host, path.c_str()), 1);
  EXPECT_EQ(ReadWholeFile(path),
            "@01100\n" + std::string(32, '1') + "\n1111\n@0F9FE\n2211\n@FFE0\n"
            "F000F002F004F006F008F00AF00CF00E\nF010F012F014F016F018F01AF01C1114\n");
}

TEST_F(ImageFileTest, DumpIntoAMissingFolderFails) {
  const std::string path = dir.File("no/such/dump.txt");
  // The open error is returned negated, and the log line names it.
  EXPECT_EQ(BSLWriteTIFile(host, path.c_str()), -ENOENT);
  EXPECT_NE(Log().find("BSLWriteTIFile got error " + std::to_string(ENOENT) +
                       " trying to open datafile " + path),
            std::string::npos);
}

// ---- The embedded image ----

uint16_t Crc16(const std::vector<uint8_t>& bytes) {
  // Starts at 0xFFFF, feeds each byte in at the high end, and shifts out high bit first with
  // polynomial 0x1021. There is no final XOR.
  uint16_t crc = 0xFFFF;
  for (uint8_t b : bytes) {
    crc ^= static_cast<uint16_t>(b << 8);
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

// The bytes of a one-section image text, back in address order.
std::vector<uint8_t> SectionBytes(const std::string& text) {
  std::vector<uint8_t> bytes;
  // Skips the six-character "@01100" and reads four digits per word. Each word is stored high byte
  // first in the text and is pushed low byte first, so "40B2" gives B2 then 40. A trailing partial
  // word is dropped.
  for (size_t i = 6; i + 4 <= text.size(); i += 4) {
    const unsigned word = std::stoul(text.substr(i, 4), nullptr, 16);
    bytes.push_back(static_cast<uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<uint8_t>(word >> 8));
  }
  return bytes;
}

TEST_F(ImageFileTest, EmbeddedImageIsInstalledAndChecked) {
  // The host's constructor installs the embedded record, and 0 means it passed its checks.
  EXPECT_EQ(host.constructStatus, 0);
  EXPECT_EQ(host.modelText, "MTQ 3.61");
  EXPECT_EQ(host.imageType, DT_MTQ);
  EXPECT_EQ(host.imageVersion, 0);
  EXPECT_EQ(host.imageLength, 62406u);
  ASSERT_EQ(host.imageText.size(), 62406u);
  EXPECT_EQ(host.imageText.substr(0, 6), "@01100");
  EXPECT_EQ(std::accumulate(host.imageText.begin(), host.imageText.end(), 0u,
                            [](unsigned s, char c) { return s + static_cast<unsigned char>(c); }),
            3397265u);
}

TEST_F(ImageFileTest, EmbeddedImageCarriesTheLayoutTheDeviceChecks) {
  const std::vector<uint8_t> bytes = SectionBytes(host.imageText);
  // 31200 bytes is 62400 hex characters, two per byte.
  ASSERT_EQ(bytes.size(), 31200u);
  // Builds a string from the first bytes up to the first zero byte, so the model name must be
  // NUL-terminated.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "MTQ 3.61");
  // The layout read here: the name at the start, the CRC at 0x10..0x11 and the code length at
  // 0x12..0x13, both little-endian, and the code from 0x14.
  const uint32_t length = bytes[0x12] | bytes[0x13] << 8;
  ASSERT_LE(0x14 + length, bytes.size());
  const uint16_t crc = static_cast<uint16_t>(bytes[0x10] | bytes[0x11] << 8);
  EXPECT_EQ(Crc16(std::vector<uint8_t>(bytes.begin() + 0x14, bytes.begin() + 0x14 + length)), crc);
  // 0x1100 + 0x14 = 0x1114, the first code byte after the 0x14-byte header.
  EXPECT_EQ(host.vectors[15], 0x1100u + 0x14u);  // the reset vector enters the code
}

TEST_F(ImageFileTest, DamagedEmbeddedRecordIsReportedButInstalled) {
  std::string text = kEmbeddedFirmware.imageText;
  // Flips one character so that the sum no longer matches.
  text[100] = static_cast<char>(text[100] == '0' ? '1' : '0');
  EmbeddedFirmware record = kEmbeddedFirmware;
  // record points into text, shorter and outside, which stay alive for the calls that use them.
  record.imageText = text.c_str();
  EXPECT_EQ(BSLInstallImage(host, record), kBSLImageDamaged);
  EXPECT_EQ(host.imageText, text);

  const std::string shorter = text.substr(0, 1000);
  record.imageText = shorter.c_str();
  EXPECT_EQ(BSLInstallImage(host, record), kBSLImageDamaged);
  // The length reported is what was actually installed.
  EXPECT_EQ(host.imageLength, 1000u);  // what is there, never the constant

  record.imageText = nullptr;
  EXPECT_EQ(BSLInstallImage(host, record), kBSLImageDamaged);
  EXPECT_EQ(host.imageLength, 0u);

  // Length and sum right, but a section the build's device cannot hold.
  const std::string outside = "@10000ABCD";
  record.imageText = outside.c_str();
  record.expectedLength = static_cast<uint32_t>(outside.size());
  // Sums the characters of "@10000ABCD", matching how the sum check is counted.
  record.expectedSum = std::accumulate(outside.begin(), outside.end(), 0u);
  EXPECT_EQ(BSLInstallImage(host, record), kBSLImageDamaged);

  // Installing the real record again restores its full length and returns 0.
  EXPECT_EQ(BSLInstallImage(host, kEmbeddedFirmware), 0);
  EXPECT_EQ(host.imageLength, 62406u);
}

}  // namespace
