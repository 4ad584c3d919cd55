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
#include "support/png_craft.h"
#include "support/temp_dir.h"
#include "support/text_file.h"

namespace isles {
namespace {

namespace fs = std::filesystem;
using pack::ImageLimit;
using pack::TextFileLimit;
using pack::TiledFileLimit;
using test::chunk;
using test::deflated;
using test::insertAfter;
using test::putBig;
using test::readText;
using test::replaceFirst;
using test::writeText;

// ---- a copy of the data folder, and edits of its files ----

class DataCopy {
 public:
  explicit DataCopy(const std::string& folderName = "world") : dir(temp.path / folderName) {
    fs::copy(fs::path(ISLES_SOURCE_DIR) / "data", dir, fs::copy_options::recursive);
  }
  test::TempDir temp{"isles-limits"};
  fs::path dir;
};
// The value of the n-th `key = "..."` line of a TOML file (n from 0) replaced.
void setTomlString(const fs::path& p, const std::string& key, size_t n, const std::string& value) {
  std::string s = readText(p);
  size_t at = 0;
  for (size_t i = 0; i <= n; ++i) {
    at = s.find("\n" + key + " = \"", at + 1);
    if (at == std::string::npos) throw std::runtime_error(p.string() + " has too few " + key);
  }
  const size_t open = at + key.size() + 5;
  const size_t close = s.find('"', open);
  s.replace(open, close - open, value);
  writeText(p, s);
}

void replaceByFifo(const fs::path& p) {
  fs::remove(p);
  if (mkfifo(p.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
}

void replaceByFolder(const fs::path& p) {
  fs::remove(p);
  fs::create_directory(p);
}

void replaceByLink(const fs::path& p, const fs::path& target) {
  fs::remove(p);
  fs::create_symlink(target, p);
}

// ---- PNGs written by hand ----

// An 8-bit indexed PNG whose header says width x height, with `texts` compressed text
// chunks of a megabyte of zeros each before the pixels, and pixels for a 12x10 image only.
std::string pngClaiming(uint32_t width, uint32_t height, size_t texts = 0) {
  std::string header;
  putBig(header, width);
  putBig(header, height);
  header += std::string{8, 3, 0, 0, 0};
  std::string png = "\x89PNG\r\n\x1A\n" + chunk("IHDR", header) + chunk("PLTE", std::string(768, '\0'));
  const std::string text = deflated(std::string(size_t{1} << 20, '\0'));
  for (size_t i = 0; i < texts; ++i) png += chunk("zTXt", "note" + std::to_string(i) + std::string(2, '\0') + text);
  std::string rows;
  for (int y = 0; y < 10; ++y) rows += std::string(13, '\0');
  return png + chunk("IDAT", deflated(rows)) + chunk("IEND", "");
}

// ---- what every report must be ----

// Every line of a report: not empty, at most RefusalLineLimit bytes, printable ASCII only.
void expectBoundedLines(const std::string& report) {
  std::istringstream lines(report);
  std::string line;
  size_t count = 0;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_FALSE(line.empty()) << "line " << count << " of: " << report;
    EXPECT_LE(line.size(), RefusalLineLimit) << line;
    for (const char c : line) {
      EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << static_cast<int>(static_cast<unsigned char>(c))
                                         << " in: " << line;
    }
  }
  EXPECT_GT(count, 0u);
}

FolderRefused refusalOf(const fs::path& dir) {
  try {
    packDataFolder(dir);
  } catch (const FolderRefused& e) {
    return e;
  }
  throw std::runtime_error("the folder packed");
}

// ---- one thing broken: one refusal, naming the file, on one bounded line ----

struct BrokenCase {
  const char* name;
  std::function<void(const fs::path& dir)> breakIt;
  std::vector<std::string> expected;  // parts of the refusal
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

void resize(const fs::path& p, size_t bytes) { fs::resize_file(p, bytes); }

const BrokenCase BrokenCases[] = {
    {"text file one byte over its limit",
     [](const fs::path& d) { resize(d / "texts.toml", TextFileLimit.bytes + 1); },
     {"texts.toml: is 1048577 bytes; a text file may have at most 1048576 (1 MiB)"}},
    {"text file of a gigabyte",
     [](const fs::path& d) { resize(d / "sequences.toml", size_t{1} << 30); },
     {"sequences.toml: is 1073741824 bytes", "at most 1048576"}},
    {"text file at its limit is read",
     // Read and parsed: the zeros after the texts are refused as TOML, not for the size.
     [](const fs::path& d) { resize(d / "texts.toml", TextFileLimit.bytes); },
     {"texts.toml: line "}},
    {"map over its limit",
     [](const fs::path& d) { resize(d / "maps/area05.tmx", TiledFileLimit.bytes + 1); },
     {"maps/area05.tmx: is 4194305 bytes; a Tiled file may have at most 4194304 (4 MiB)"}},
    {"tileset over its limit",
     [](const fs::path& d) { resize(d / "tiles.tsx", TiledFileLimit.bytes + 1); },
     {"tiles.tsx: is 4194305 bytes; a Tiled file"}},
    {"image over its limit",
     [](const fs::path& d) { resize(d / "sprites/heart.png", ImageLimit.bytes + 1); },
     {"sprites/heart.png: is 1048577 bytes; an image may have at most 1048576 (1 MiB)"}},
    {"FIFO in place of a map",
     [](const fs::path& d) { replaceByFifo(d / "maps/area03.tmx"); },
     {"maps/area03.tmx: is a FIFO, not a regular file"}},
    {"FIFO in place of the texts",
     [](const fs::path& d) { replaceByFifo(d / "texts.toml"); },
     {"texts.toml: is a FIFO, not a regular file"}},
    {"dev zero in place of a map",
     [](const fs::path& d) { replaceByLink(d / "maps/area04.tmx", "/dev/zero"); },
     {"maps/area04.tmx: is a character device, not a regular file"}},
    {"folder in place of a map",
     [](const fs::path& d) { replaceByFolder(d / "maps/area05.tmx"); },
     {"maps/area05.tmx: is a folder, not a regular file"}},
    {"folder in place of an image",
     [](const fs::path& d) { replaceByFolder(d / "sprites/ship.png"); },
     {"sprites/ship.png: is a folder, not a regular file"}},
    {"link to nowhere in place of a map",
     [](const fs::path& d) { replaceByLink(d / "maps/area07.tmx", d / "no-such-file"); },
     {"maps/area07.tmx: missing from the data folder"}},
    {"maps is a file",
     [](const fs::path& d) {
       fs::remove_all(d / "maps");
       writeText(d / "maps", "");
     },
     {"maps: is not a folder"}},
    {"maps is missing", [](const fs::path& d) { fs::remove_all(d / "maps"); }, {"maps: missing from the data folder"}},
    {"PNG header claiming 65535x65535 pixels",
     [](const fs::path& d) { writeText(d / "sprites/heart.png", pngClaiming(65535, 65535)); },
     {"sprites/heart.png: image is 65535x65535 pixels, must be 12x10"}},
    {"PNG with a gigabyte of compressed texts",
     [](const fs::path& d) { writeText(d / "sprites/heart.png", pngClaiming(12, 11, 900)); },
     {"sprites/heart.png: image is 12x11 pixels, must be 12x10"}},
    {"character name of a million letters",
     [](const fs::path& d) { setTomlString(d / "texts.toml", "name", 0, std::string(1000000, 'N')); },
     {"texts.toml: character 0 name: 'NNNN", "...' (1000000 bytes) has 1000000 characters, at most 22 fit"}},
    {"accented letter in a menu line",
     [](const fs::path& d) { replaceFirst(d / "texts.toml", "\"@WHAT@IS@YOUR@NAME?\"", "\"CAF\xC3\x89\""); },
     {"texts.toml: menu[0]: 'CAF\\xC3\\x89': character 3", "(code 195)"}},
    {"form feed in a map cell",
     [](const fs::path& d) { insertAfter(d / "maps/area01.tmx", "<data encoding=\"csv\">\n", "\f"); },
     {"maps/area01.tmx: tile (0, 0): '\\x0C", "' is not a GID"}},
    {"escape sequence in a tileset reference",
     [](const fs::path& d) {
       replaceFirst(d / "maps/area02.tmx", "source=\"../tiles.tsx\"", "source=\"../\x1B[31mtiles.tsx\"");
     },
     {"maps/area02.tmx: tileset '../\\x1B[31mtiles.tsx' must be the external tileset"}},
    {"attribute of a hundred thousand digits",
     [](const fs::path& d) {
       replaceFirst(d / "maps/area06.tmx", "tilewidth=\"16\"", "tilewidth=\"" + std::string(100000, '1') + "\"");
     },
     {"maps/area06.tmx: tilewidth '1111", "...' (100000 bytes) is not an integer"}},
    {"line break in a map file name",
     [](const fs::path& d) { writeText(d / "maps/area\n7.tmx", ""); },
     {"'maps/area\\n7.tmx': is not an area map name"}},
    {"map file name of 250 characters",
     [](const fs::path& d) { writeText(d / ("maps/area" + std::string(242, 'x') + ".tmx"), ""); },
     {"'maps/areaxxxx", "...' (255 bytes): is not an area map name"}},
};

class BrokenFolder : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFolder, IsRefusedOnceOnOneBoundedLineNamingTheFile) {
  const DataCopy copy;
  GetParam().breakIt(copy.dir);
  const FolderRefused e = refusalOf(copy.dir);
  EXPECT_EQ(e.total(), 1u) << e.what();
  ASSERT_EQ(e.refusals().size(), 1u);
  for (const std::string& part : GetParam().expected) {
    EXPECT_NE(e.refusals()[0].find(part), std::string::npos) << "\"" << part << "\" not in: " << e.refusals()[0];
  }
  EXPECT_TRUE(e.notes().empty()) << e.what();
  EXPECT_EQ(std::string(e.what()), e.refusals()[0]) << "one problem is reported as that one line";
  expectBoundedLines(e.what());
}

INSTANTIATE_TEST_SUITE_P(Packer, BrokenFolder, ::testing::ValuesIn(BrokenCases),
                         [](const ::testing::TestParamInfo<BrokenCase>& param) {
                           std::string n = param.param.name;
                           for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return n;
                         });

TEST(PackerLimits, ALinkToAFileOutsideTheFolderIsRead) {
  const DataCopy copy;
  const fs::path elsewhere = copy.temp.path / "texts.toml";
  fs::rename(copy.dir / "texts.toml", elsewhere);
  fs::create_symlink(elsewhere, copy.dir / "texts.toml");
  EXPECT_NO_THROW(packDataFolder(copy.dir));
}

TEST(PackerLimits, AFileThatReadsLongerThanItsSizeStopsAtTheLimit) {
  // /proc/kallsyms says it is empty and reads as megabytes: like a file that grows while
  // it is read, it must not get past the limit.
  const fs::path source = "/proc/kallsyms";
  std::error_code ec;
  if (!fs::is_regular_file(source, ec) || fs::file_size(source, ec) != 0 ||
      readText(source).size() <= TextFileLimit.bytes) {
    GTEST_SKIP() << "needs /proc/kallsyms, stated empty and longer than 1 MiB";
  }
  const DataCopy copy;
  replaceByLink(copy.dir / "texts.toml", source);
  const FolderRefused e = refusalOf(copy.dir);
  ASSERT_EQ(e.total(), 1u) << e.what();
  EXPECT_EQ(e.refusals()[0], "texts.toml: grew past the 1048576 bytes a text file may have while it was read");
}

// ---- several problems: all of them, in one report ----

TEST(PackerRefusals, ReportsEveryBrokenFileTogetherInPackingOrder) {
  const DataCopy copy;
  const fs::path& d = copy.dir;
  replaceFirst(d / "tiles.tsx", "tilecount=\"240\"", "tilecount=\"239\"");
  replaceByFolder(d / "sprites/heart.png");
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
  replaceFirst(d / "sequences.toml", "monster_kinds = [", "monster_kinds = [7, ");

  const FolderRefused e = refusalOf(d);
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
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 8);
  expectBoundedLines(report);
}

TEST(PackerRefusals, ShowsTheFirstTwentyThenCountsTheRest) {
  const DataCopy copy;
  for (size_t n = 0; n < 25; ++n) setTomlString(copy.dir / "texts.toml", "name", n, "lower " + std::to_string(n));
  const FolderRefused e = refusalOf(copy.dir);
  EXPECT_EQ(e.total(), 25u);
  ASSERT_EQ(e.refusals().size(), ShownRefusals);
  EXPECT_TRUE(e.refusals().back().starts_with("texts.toml: character 19 name: 'lower 19'")) << e.refusals().back();
  const std::string report = e.what();
  EXPECT_TRUE(report.starts_with("data folder '" + copy.dir.string() + "': 25 problems\n")) << report;
  EXPECT_TRUE(report.ends_with("\nand 5 more")) << report;
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 21);
  expectBoundedLines(report);
}

TEST(PackerRefusals, ARefusedPaletteLeavesTheImagesUncheckedAndSaysSoOnce) {
  const std::pair<std::function<void(const fs::path&)>, std::string> palettes[] = {
      {[](const fs::path& d) { fs::remove(d / "palette.gpl"); }, "palette.gpl: missing from the data folder"},
      {[](const fs::path& d) { resize(d / "palette.gpl", TextFileLimit.bytes + 1); },
       "palette.gpl: is 1048577 bytes; a text file may have at most 1048576 (1 MiB)"},
  };
  for (const auto& [breakIt, refusal] : palettes) {
    const DataCopy copy;
    breakIt(copy.dir);
    replaceByFolder(copy.dir / "sprites/heart.png");  // not reached: images need the palette
    replaceByFolder(copy.dir / "font.png");
    const FolderRefused e = refusalOf(copy.dir);
    EXPECT_EQ(e.total(), 1u) << e.what();
    ASSERT_EQ(e.refusals().size(), 1u);
    EXPECT_EQ(e.refusals()[0], refusal);
    ASSERT_EQ(e.notes().size(), 1u);
    EXPECT_NE(e.notes()[0].find("checked against palette.gpl"), std::string::npos) << e.notes()[0];
    EXPECT_EQ(std::string(e.what()),
              "data folder '" + copy.dir.string() + "': 1 problem\n" + e.refusals()[0] + "\n" + e.notes()[0]);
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
    const DataCopy copy;
    insertAfter(copy.dir / "maps/area01.tmx", "name=\"exits\">", exitObject);
    const FolderRefused e = refusalOf(copy.dir);
    ASSERT_EQ(e.total(), 1u) << e.what();
    EXPECT_NE(e.refusals()[0].find("arrival (999, 1) lies outside"), std::string::npos) << e.what();
  }
  {
    const DataCopy copy;
    insertAfter(copy.dir / "maps/area01.tmx", "name=\"exits\">", exitObject);
    fs::remove(copy.dir / "maps/area02.tmx");
    const FolderRefused e = refusalOf(copy.dir);
    ASSERT_EQ(e.total(), 1u) << e.what();
    EXPECT_EQ(e.refusals()[0], "maps/area02.tmx: missing from the data folder");
  }
}

TEST(PackerRefusals, AFolderNameIsShownEscaped) {
  const DataCopy copy("my\nworld\x1B");
  fs::remove(copy.dir / "texts.toml");
  fs::remove(copy.dir / "sequences.toml");
  const FolderRefused e = refusalOf(copy.dir);
  EXPECT_EQ(e.total(), 2u);
  const std::string report = e.what();
  EXPECT_NE(report.find("my\\nworld\\x1B': 2 problems\n"), std::string::npos) << report;
  expectBoundedLines(report);

  const FolderRefused missing = refusalOf(copy.temp.path / "not\nhere");
  EXPECT_EQ(std::string(missing.what()), "'" + copy.temp.path.string() + "/not\\nhere': is not a data folder");
}

TEST(PackerRefusals, AFolderWithNoneOfTheSourcesIsTheWrongFolderInOneLine) {
  const test::TempDir temp("isles-limits");
  writeText(temp.path / "notes.txt", "not a world");
  const FolderRefused e = refusalOf(temp.path);
  EXPECT_EQ(e.total(), 1u);
  EXPECT_EQ(std::string(e.what()), "'" + temp.path.string() +
                                       "': is not a data folder: it holds none of palette.gpl, tiles.png, tiles.tsx, "
                                       "font.png, sprites/, maps/, texts.toml, sequences.toml");
}

// ---- the single-file readers, as the fuzz targets use them ----

TEST(PackerRefusals, SingleFileReadersStillThrowAtTheFirstProblem) {
  const DataCopy copy;
  setTomlString(copy.dir / "texts.toml", "name", 1, "first");
  setTomlString(copy.dir / "texts.toml", "name", 2, "second");
  try {
    pack::readTexts(copy.dir, "texts.toml");
    FAIL() << "read without complaint";
  } catch (const PackError& e) {
    const std::string what = e.what();
    EXPECT_TRUE(what.starts_with("texts.toml: character 1 name: 'first'")) << what;
    EXPECT_EQ(what.find("second"), std::string::npos) << what;
  }
}

TEST(PackerRefusals, ARefusalIsOneBoundedLineWhateverItsText) {
  const PackError e(std::string(1000, 'x') + "\n\x1B[2J\xFF");
  const std::string what = e.what();
  EXPECT_LE(what.size(), RefusalLineLimit);
  EXPECT_TRUE(what.ends_with("...")) << what;
  expectBoundedLines(what);
  EXPECT_EQ(std::string(PackError("a\tb\nc").what()), "a\\x09b\\x0Ac");
}

}  // namespace
}  // namespace isles
