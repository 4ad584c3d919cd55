// SPDX-License-Identifier: MIT
// The packer on data folders that are not what a modder meant: files too large for their
// kind, things that are not regular files in place of a source, values that would break a
// message, and folders with several problems at once, which must all be reported together.
// Each case is a copy of data/ with something broken.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <array>
#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "data/pack/packer.h"
#include "support/bad_data_folders.h"
#include "support/data_copy.h"
#include "support/temp_dir.h"
#include "support/text_file.h"

namespace isles {
namespace {

namespace fs = std::filesystem;
using pack::ImageLimit;
using pack::TextFileLimit;
using pack::TiledFileLimit;
using test::insertAfter;
using test::readText;
using test::replaceByFolder;
using test::replaceByLink;
using test::replaceFirst;
using test::setTomlString;
using test::writeText;

// ---- what every report must be ----

// Every line of a report: not empty, at most RefusalLineLimit bytes, printable ASCII only.
void expectBoundedLines(const std::string& report) {
  // getline drops the line break it splits at, so two breaks in a row show up here as an empty
  // line and fail, while a single break at the very end of the report would go unnoticed.
  std::istringstream lines(report);
  std::string line;
  size_t count = 0;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_FALSE(line.empty()) << "line " << count << " of: " << report;
    EXPECT_LE(line.size(), RefusalLineLimit) << line;
    // Where char is signed, a byte such as 0xFF is negative and fails the first half of the test;
    // where it is unsigned it fails the second. The double cast in the message prints it as 255
    // either way.
    for (const char c : line) {
      EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << static_cast<int>(static_cast<unsigned char>(c))
                                         << " in: " << line;
    }
  }
  // Without this an empty report would pass, since the loop would have nothing to look at.
  EXPECT_GT(count, 0u);
}

// Packs a folder that must be refused and hands the exception back by value, so a test can look at
// its total, refusals, notes and text after the handler has ended. Other exceptions pass through
// and fail the test, and so does the runtime_error thrown when the folder packs.
FolderRefused refusalOf(const fs::path& dir) {
  try {
    packDataFolder(dir);
  } catch (const FolderRefused& e) {
    return e;
  }
  throw std::runtime_error("the folder packed");
}

// ---- one thing broken: one refusal, naming the file, on one bounded line ----

class BrokenFolder : public ::testing::TestWithParam<test::BadFolderCase> {};

TEST_P(BrokenFolder, IsRefusedOnBoundedLinesNamingTheFile) {
  const test::BadFolderCase& c = GetParam();
  const test::DataCopy copy(c.folderName);
  c.breakIt(copy.path());
  const FolderRefused e = refusalOf(copy.path());
  const std::string report = e.what();
  for (const std::string& part : c.named) {
    EXPECT_NE(report.find(part), std::string::npos) << "\"" << part << "\" not in: " << report;
  }
  expectBoundedLines(report);
  // Cases that break more than one thing share just the checks above; those below hold for a
  // single refusal.
  if (c.severalProblems) return;
  EXPECT_EQ(e.total(), 1u) << report;
  ASSERT_EQ(e.refusals().size(), 1u);
  EXPECT_TRUE(e.notes().empty()) << report;
  // A lone refusal without notes has no "data folder" heading. The heading appears once there are
  // several refusals, or a note beside the one.
  EXPECT_EQ(report, e.refusals()[0]) << "one problem is reported as that one line";
}

INSTANTIATE_TEST_SUITE_P(Packer, BrokenFolder, ::testing::ValuesIn(test::badFolderCases()),
                         [](const ::testing::TestParamInfo<test::BadFolderCase>& param) {
                           return test::testName(param.param);
                         });

TEST(PackerLimits, ALinkToAFileOutsideTheFolderIsRead) {
  const test::DataCopy copy("world");
  const fs::path elsewhere = copy.outside() / "texts.toml";
  // Moved, not copied: with the real file gone from the folder, packing can succeed only if the
  // link is followed to its target outside.
  fs::rename(copy.path() / "texts.toml", elsewhere);
  fs::create_symlink(elsewhere, copy.path() / "texts.toml");
  EXPECT_NO_THROW(packDataFolder(copy.path()));
}

TEST(PackerLimits, AFileThatReadsLongerThanItsSizeStopsAtTheLimit) {
  // /proc/kallsyms says it is empty and reads as megabytes: like a file that grows while
  // it is read, it must not get past the limit.
  const fs::path source = "/proc/kallsyms";
  // The conditions run left to right and take an error code, so on a system without this file the
  // first one is met and the test is skipped instead of throwing. Reading the whole file comes
  // last.
  std::error_code ec;
  if (!fs::is_regular_file(source, ec) || fs::file_size(source, ec) != 0 ||
      readText(source).size() <= TextFileLimit.bytes) {
    GTEST_SKIP() << "needs /proc/kallsyms, stated empty and longer than 1 MiB";
  }
  const test::DataCopy copy("world");
  replaceByLink(copy.path() / "texts.toml", source);
  const FolderRefused e = refusalOf(copy.path());
  ASSERT_EQ(e.total(), 1u) << e.what();
  // A stated size of 0 passes a check made before reading, so this refusal has to come from
  // counting bytes during the read. Its wording differs from the one for a file whose stated size
  // is already too large.
  EXPECT_EQ(e.refusals()[0], "texts.toml: grew past the 1048576 bytes a text file may have while it was read");
}

// ---- several problems: all of them, in one report ----

TEST(PackerRefusals, ReportsEveryBrokenFileTogetherInPackingOrder) {
  const test::DataCopy copy("world");
  const fs::path& d = copy.path();
  replaceFirst(d / "tiles.tsx", "tilecount=\"240\"", "tilecount=\"239\"");
  replaceByFolder(d / "sprites/heart.png");
  // The form feed lands in front of the first CSV number, so the cell at (0, 0) no longer reads as
  // a number. The report must show the byte as \x0C, not raw.
  insertAfter(d / "maps/area05.tmx", "<data encoding=\"csv\">\n", "\f");
  // Two objects of one map, each refused on its own.
  insertAfter(d / "maps/area01.tmx", "name=\"characters\">",
              R"(<object id="901" x="16" y="16" width="16" height="16"><properties>)"
              R"(<property name="sprite" type="int" value="10"/><property name="text" type="int" value="0"/>)"
              R"(</properties></object>)");
  insertAfter(d / "maps/area01.tmx", "name=\"exits\">",
              R"(<object id="902" x="16" y="16" width="16" height="16"><properties>)"
              R"(<property name="area" type="int" value="25"/><property name="arrivalX" type="int" value="1"/>)"
              R"(<property name="arrivalY" type="int" value="1"/></properties></object>)");
  setTomlString(d / "texts.toml", "job", 2, "i fish");
  setTomlString(d / "texts.toml", "help", 3, "GO NORTH.");
  // One entry in front of the 20 already there makes 21, so the refusal is about the count.
  replaceFirst(d / "sequences.toml", "monster_kinds = [", "monster_kinds = [7, ");

  const FolderRefused e = refusalOf(d);
  // The order is part of the check. Area 5's unreadable tile comes before area 1's objects
  // although its number is higher, and area 1's exit comes before its character although the
  // character was inserted first. Just the start of each line is given, up to the value at fault.
  const std::vector<std::string> expected{
      "tiles.tsx: tilecount 239",
      "sprites/heart.png: is a folder",
      "maps/area05.tmx: tile (0, 0): '\\x0C",
      "maps/area01.tmx: exits object 0 (id 902): area 25 names no record",
      "maps/area01.tmx: characters object 0 (id 901): sprite 10",
      "texts.toml: character 2 job: 'i fish'",
      "texts.toml: character 3 help: 'GO NORTH.'",
      "sequences.toml: monster_kinds has 21 entries",
  };
  ASSERT_EQ(e.refusals().size(), expected.size()) << e.what();
  EXPECT_EQ(e.total(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(e.refusals()[i].starts_with(expected[i])) << "refusal " << i << ": " << e.refusals()[i];
  }
  const std::string report = e.what();
  EXPECT_TRUE(report.starts_with("data folder '" + d.string() + "': 8 problems\n")) << report;
  // One heading and eight refusals are nine lines, with a break between them and none after the
  // last.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 8);
  expectBoundedLines(report);
}

TEST(PackerRefusals, ShowsTheFirstTwentyThenCountsTheRest) {
  const test::DataCopy copy("world");
  for (size_t n = 0; n < 25; ++n) setTomlString(copy.path() / "texts.toml", "name", n, "lower " + std::to_string(n));
  const FolderRefused e = refusalOf(copy.path());
  EXPECT_EQ(e.total(), 25u);
  // total() goes on counting to 25 while refusals() keeps the first 20, which are characters 0 to
  // 19.
  ASSERT_EQ(e.refusals().size(), ShownRefusals);
  EXPECT_TRUE(e.refusals().back().starts_with("texts.toml: character 19 name: 'lower 19'")) << e.refusals().back();
  const std::string report = e.what();
  EXPECT_TRUE(report.starts_with("data folder '" + copy.path().string() + "': 25 problems\n")) << report;
  EXPECT_TRUE(report.ends_with("\nand 5 more")) << report;
  // The heading, 20 refusals and the closing "and 5 more" make 22 lines, hence 21 line breaks.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 21);
  expectBoundedLines(report);
}

TEST(PackerRefusals, ARefusedPaletteLeavesTheImagesUncheckedAndSaysSoOnce) {
  // Each pair is a way to lose the palette and the exact refusal it must give. Growing the file by
  // resize_file pads it with zero bytes to 1048577, one more than allowed, and the size is what
  // must be reported, not the content.
  const std::pair<std::function<void(const fs::path&)>, std::string> palettes[] = {
      {[](const fs::path& d) { fs::remove(d / "palette.gpl"); }, "palette.gpl: missing from the data folder"},
      {[](const fs::path& d) { fs::resize_file(d / "palette.gpl", TextFileLimit.bytes + 1); },
       "palette.gpl: is 1048577 bytes; a text file may have at most 1048576 (1 MiB)"},
  };
  for (const auto& [breakIt, refusal] : palettes) {
    const test::DataCopy copy("world");
    breakIt(copy.path());
    replaceByFolder(copy.path() / "sprites/heart.png");  // not reached: images need the palette
    replaceByFolder(copy.path() / "font.png");
    const FolderRefused e = refusalOf(copy.path());
    EXPECT_EQ(e.total(), 1u) << e.what();
    ASSERT_EQ(e.refusals().size(), 1u);
    EXPECT_EQ(e.refusals()[0], refusal);
    ASSERT_EQ(e.notes().size(), 1u);
    EXPECT_NE(e.notes()[0].find("checked against palette.gpl"), std::string::npos) << e.notes()[0];
    // A note does not count as a problem, but it brings the heading back: "1 problem" in the
    // singular, then the refusal, then the note.
    EXPECT_EQ(std::string(e.what()),
              "data folder '" + copy.path().string() + "': 1 problem\n" + e.refusals()[0] + "\n" + e.notes()[0]);
  }
}

TEST(PackerRefusals, AnExitIntoARefusedMapWaitsForIt) {
  // The same exit, arriving outside area 2's map: refused when area 2 reads, left for a
  // later run (not refused twice) when area 2 is refused itself.
  const std::string exitObject =
      R"(<object id="903" x="16" y="16" width="16" height="16"><properties>)"
      R"(<property name="area" type="int" value="2"/><property name="arrivalX" type="int" value="999"/>)"
      R"(<property name="arrivalY" type="int" value="1"/></properties></object>)";
  {
    // Area 2 is intact here, so its size is known and an arrival at x 999 can be checked against
    // it.
    const test::DataCopy copy("world");
    insertAfter(copy.path() / "maps/area01.tmx", "name=\"exits\">", exitObject);
    const FolderRefused e = refusalOf(copy.path());
    ASSERT_EQ(e.total(), 1u) << e.what();
    EXPECT_NE(e.refusals()[0].find("arrival (999, 1) lies outside"), std::string::npos) << e.what();
  }
  {
    const test::DataCopy copy("world");
    insertAfter(copy.path() / "maps/area01.tmx", "name=\"exits\">", exitObject);
    // With area 2 gone there is no size to check the arrival against. The total of 1 below shows
    // that the exit adds no refusal of its own.
    fs::remove(copy.path() / "maps/area02.tmx");
    const FolderRefused e = refusalOf(copy.path());
    ASSERT_EQ(e.total(), 1u) << e.what();
    EXPECT_EQ(e.refusals()[0], "maps/area02.tmx: missing from the data folder");
  }
}

TEST(PackerRefusals, AFolderNameIsShownEscaped) {
  const test::DataCopy copy("my\nworld\x1B");
  // Two files are removed because the folder's name appears in the heading, and a lone refusal is
  // printed without one.
  fs::remove(copy.path() / "texts.toml");
  fs::remove(copy.path() / "sequences.toml");
  const FolderRefused e = refusalOf(copy.path());
  EXPECT_EQ(e.total(), 2u);
  const std::string report = e.what();
  // In a folder name a line break is shown as \n, unlike in the text of a PackError, where the
  // last test below expects \x0A.
  EXPECT_NE(report.find("my\\nworld\\x1B': 2 problems\n"), std::string::npos) << report;
  expectBoundedLines(report);

  const FolderRefused missing = refusalOf(copy.outside() / "not\nhere");
  EXPECT_EQ(std::string(missing.what()), "'" + copy.outside().string() + "/not\\nhere': is not a data folder");
}

TEST(PackerRefusals, AFolderWithNoneOfTheSourcesIsTheWrongFolderInOneLine) {
  const test::TempDir temp("isles-limits");
  // The folder exists and is not empty, so the refusal must rest on finding none of the eight
  // known sources. They are listed in one line instead of giving one "missing" refusal each.
  writeText(temp.path / "notes.txt", "not a world");
  const FolderRefused e = refusalOf(temp.path);
  EXPECT_EQ(e.total(), 1u);
  EXPECT_EQ(std::string(e.what()), "'" + temp.path.string() +
                                       "': is not a data folder: it holds none of palette.gpl, tiles.png, tiles.tsx, "
                                       "font.png, sprites/, maps/, texts.toml, sequences.toml");
}

// ---- the single-file readers, as the fuzz targets use them ----

TEST(PackerRefusals, SingleFileReadersStillThrowAtTheFirstProblem) {
  const test::DataCopy copy("world");
  // Two faults, the earlier one in character 1: a reader called on its own throws a plain
  // PackError there and does not go on to collect the second, as packDataFolder would.
  setTomlString(copy.path() / "texts.toml", "name", 1, "first");
  setTomlString(copy.path() / "texts.toml", "name", 2, "second");
  try {
    pack::readTexts(copy.path(), "texts.toml");
    FAIL() << "read without complaint";
  } catch (const PackError& e) {
    const std::string what = e.what();
    EXPECT_TRUE(what.starts_with("texts.toml: character 1 name: 'first'")) << what;
    EXPECT_EQ(what.find("second"), std::string::npos) << what;
  }
}

TEST(PackerRefusals, ARefusalIsOneBoundedLineWhateverItsText) {
  // The run of 1000 letters must be cut, and the three dots that mark the cut count towards the
  // limit. The short text at the end of the test shows the escaping where nothing is cut.
  const PackError e(std::string(1000, 'x') + "\n\x1B[2J\xFF");
  const std::string what = e.what();
  EXPECT_LE(what.size(), RefusalLineLimit);
  EXPECT_TRUE(what.ends_with("...")) << what;
  expectBoundedLines(what);
  EXPECT_EQ(std::string(PackError("a\tb\nc").what()), "a\\x09b\\x0Ac");
}

}  // namespace
}  // namespace isles
