// Data folders a modder should never have made, given to the real programs: `isles --data`
// and `isles-pack --check`, each run as a child process. Each must refuse the folder with
// exit code 2 within seconds and a bounded amount of memory, say so on bounded lines of
// printable text naming the file, and leave the folder as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include "support/child_process.h"
#include "support/png_craft.h"
#include "support/temp_dir.h"
#include "support/text_file.h"

namespace isles::test {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds TimeLimit{5};
constexpr std::chrono::seconds KillAfter{10};
constexpr long MemoryLimitKiB = 512 * 1024;
constexpr size_t LineLimit = 300;
void replaceBy(const fs::path& p, const std::function<void(const fs::path&)>& make) {
  fs::remove(p);
  make(p);
}

// ---- PNGs written by hand ----

// An indexed PNG whose header says width x height, with `texts` compressed text chunks of
// a megabyte of zeros each (a kilobyte in the file).
std::string pngClaiming(uint32_t width, uint32_t height, size_t texts = 0) {
  std::string header;
  putBig(header, width);
  putBig(header, height);
  header += std::string{8, 3, 0, 0, 0};
  std::string png = "\x89PNG\r\n\x1A\n" + chunk("IHDR", header) + chunk("PLTE", std::string(768, '\0'));
  const std::string text = deflated(std::string(size_t{1} << 20, '\0'));
  for (size_t i = 0; i < texts; ++i) png += chunk("zTXt", "note" + std::to_string(i) + std::string(2, '\0') + text);
  return png + chunk("IDAT", deflated(std::string(13 * 10, '\0'))) + chunk("IEND", "");
}

// ---- what a folder holds, to see that a run changed nothing ----

// Every entry under `dir` (links not followed): its kind, and for a file its size, time
// and, unless it is huge, its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const fs::file_status status = it->symlink_status();
    std::string what = std::to_string(static_cast<int>(status.type()));
    if (fs::is_symlink(status)) {
      what += " -> " + fs::read_symlink(it->path()).string();
    } else if (fs::is_regular_file(status)) {
      const uintmax_t size = fs::file_size(it->path());
      what +=
          " " + std::to_string(size) + " " + std::to_string(fs::last_write_time(it->path()).time_since_epoch().count());
      if (size <= (uintmax_t{8} << 20)) what += " " + readText(it->path());
    }
    out[fs::relative(it->path(), dir).string()] = what;
  }
  return out;
}

// ---- the cases ----

struct FolderCase {
  const char* name;
  const char* folderName;
  std::function<void(const fs::path& dir)> breakIt;
  std::vector<std::string> named;  // in the message: the file, and what is wrong
  bool severalLines = false;       // several problems: a line each
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

const FolderCase FolderCases[] = {
    {"a gigabyte of texts",
     "world",
     [](const fs::path& d) { fs::resize_file(d / "texts.toml", size_t{1} << 30); },
     {"texts.toml: is 1073741824 bytes"}},
    {"a FIFO in place of a map",
     "world",
     [](const fs::path& d) {
       replaceBy(d / "maps/area03.tmx", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); });
     },
     {"maps/area03.tmx: is a FIFO"}},
    {"dev zero in place of a map",
     "world",
     [](const fs::path& d) {
       replaceBy(d / "maps/area04.tmx", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); });
     },
     {"maps/area04.tmx: is a character device"}},
    {"a folder in place of a map",
     "world",
     [](const fs::path& d) { replaceBy(d / "maps/area05.tmx", [](const fs::path& p) { fs::create_directory(p); }); },
     {"maps/area05.tmx: is a folder"}},
    {"a character name of a million letters",
     "world",
     [](const fs::path& d) {
       std::string s = readText(d / "texts.toml");
       const size_t open = s.find("\nname = \"") + 9;
       s.replace(open, s.find('"', open) - open, std::string(1000000, 'N'));
       writeText(d / "texts.toml", s);
     },
     {"texts.toml: character 0 name: 'NNNN", "(1000000 bytes)"}},
    {"a form feed in a map cell",
     "world",
     [](const fs::path& d) { insertAfter(d / "maps/area01.tmx", "<data encoding=\"csv\">\n", "\f"); },
     {"maps/area01.tmx: tile (0, 0): '\\x0C"}},
    {"a line break in the folder's name",
     "my\nworld",
     [](const fs::path& d) {
       fs::remove(d / "texts.toml");
       fs::remove(d / "sequences.toml");
     },
     {"my\\nworld': 2 problems", "texts.toml: missing", "sequences.toml: missing"},
     true},
    {"a line break in a map's file name",
     "world",
     [](const fs::path& d) { writeText(d / "maps/area\n7.tmx", ""); },
     {"'maps/area\\n7.tmx': is not an area map name"}},
    {"a PNG claiming 65535x65535 pixels",
     "world",
     [](const fs::path& d) { writeText(d / "sprites/heart.png", pngClaiming(65535, 65535)); },
     {"sprites/heart.png: image is 65535x65535 pixels"}},
    {"a PNG holding a gigabyte of compressed texts",
     "world",
     [](const fs::path& d) { writeText(d / "sprites/heart.png", pngClaiming(12, 11, 900)); },
     {"sprites/heart.png: image is 12x11 pixels"}},
    // The largest files the limits let through, made of what costs a reader the most.
    {"a map of a million nested elements",
     "world",
     [](const fs::path& d) {
       std::string s = "<?xml version=\"1.0\"?>\n";
       while (s.size() + 8 < (size_t{4} << 20)) s += "<a>";
       writeText(d / "maps/area06.tmx", s);
     },
     {"maps/area06.tmx: line"}},
    {"texts of half a million numbers",
     "world",
     [](const fs::path& d) {
       std::string s = "item_names = [";
       while (s.size() + 4 < (size_t{1} << 20)) s += "1,";
       writeText(d / "texts.toml", s + "1]\n");
     },
     {"texts.toml: item_names has 5", " entries, must have 21", "texts.toml: no menu"},
     true},
};

enum class Program { Isles, Pack };

void PrintTo(Program p, std::ostream* os) { *os << (p == Program::Isles ? "isles" : "isles-pack"); }

struct Ran {
  Measured measured;
  std::string out, err;
};

Ran runOn(Program program, const fs::path& dataDir) {
  const TempDir work("isles-data-failure-run");
  const TempDir captures("isles-data-failure-out");
  const std::vector<std::string> args =
      program == Program::Isles ? std::vector<std::string>{"--data", dataDir.string(), "--headless", "--frames", "1"}
                                : std::vector<std::string>{"--check", dataDir.string()};
  Ran r;
  r.measured = runWatched(program == Program::Isles ? ISLES_BINARY : ISLES_PACK_BINARY, args, work.path,
                          captures.path / "out", captures.path / "err", KillAfter, MemoryLimitKiB);
  r.out = readText(captures.path / "out");
  r.err = readText(captures.path / "err");
  EXPECT_TRUE(fs::is_empty(work.path)) << "the run left files where it ran";
  return r;
}

class BadDataFolder : public ::testing::TestWithParam<std::tuple<FolderCase, Program>> {};

TEST_P(BadDataFolder, IsRefusedQuicklyOnBoundedLinesNamingTheFile) {
  const auto& [c, program] = GetParam();
  const TempDir temp("isles-data-failure");
  const fs::path dir = temp.path / c.folderName;
  fs::copy(fs::path(ISLES_SOURCE_DIR) / "data", dir, fs::copy_options::recursive);
  c.breakIt(dir);
  const auto before = snapshot(dir);

  const Ran r = runOn(program, dir);
  RecordProperty("seconds", std::to_string(r.measured.elapsed.count()));
  RecordProperty("peak_kib", std::to_string(r.measured.peakResidentKiB));
  EXPECT_FALSE(r.measured.timedOut) << "still running after " << KillAfter.count() << " s";
  EXPECT_FALSE(r.measured.overMemory) << "passed " << MemoryLimitKiB << " KiB while running";
  EXPECT_EQ(r.measured.exitCode, 2) << r.err;
  EXPECT_LT(r.measured.elapsed, TimeLimit) << r.measured.elapsed.count() << " s";
  EXPECT_LT(r.measured.peakResidentKiB, MemoryLimitKiB);
  EXPECT_EQ(r.out, "") << "a refused folder runs nothing";

  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.back(), '\n');
  std::istringstream lines(r.err);
  std::string line;
  size_t count = 0;
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_LE(line.size(), LineLimit) << line;
    for (const char ch : line) {
      EXPECT_TRUE(ch >= 0x20 && ch < 0x7F)
          << "byte " << static_cast<int>(static_cast<unsigned char>(ch)) << " in " << line;
    }
    if (program == Program::Pack) {
      EXPECT_TRUE(line.starts_with("isles-pack: ")) << line;
    }
  }
  if (!c.severalLines) {
    EXPECT_EQ(count, 1u) << r.err;
  }
  for (const std::string& part : c.named)
    EXPECT_NE(r.err.find(part), std::string::npos) << "\"" << part << "\" not in: " << r.err;

  EXPECT_EQ(snapshot(dir), before) << "the folder changed";
}

INSTANTIATE_TEST_SUITE_P(DataFailure, BadDataFolder,
                         ::testing::Combine(::testing::ValuesIn(FolderCases),
                                            ::testing::Values(Program::Isles, Program::Pack)),
                         [](const ::testing::TestParamInfo<std::tuple<FolderCase, Program>>& param) {
                           std::string n = std::get<0>(param.param).name;
                           for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n + (std::get<1>(param.param) == Program::Isles ? "_isles" : "_isles_pack");
                         });

// ---- the packer's command line ----

TEST(PackCommandLine, HelpIsSuccessAndEveryMistakeIsOneNamedLine) {
  struct Line {
    std::vector<std::string> args;
    int exitCode;
    bool usageOnOutput;  // else: one "isles-pack: " line on standard error
  };
  const Line lines[] = {
      {{"--help"}, 0, true},
      {{}, 2, false},
      {{"--bogus"}, 2, false},
      {{"--check"}, 2, false},
      {{"--check", "a", "b"}, 2, false},
      {{"--embed", "out.cpp"}, 2, false},
      {{"--help", "extra"}, 2, false},
      {{"-\x1B[2J\n"}, 2, false},
  };
  for (const Line& l : lines) {
    const TempDir work("isles-pack-command-line");
    const Measured m = runWatched(ISLES_PACK_BINARY, l.args, work.path, work.path / "out", work.path / "err", KillAfter,
                                  MemoryLimitKiB);
    const std::string out = readText(work.path / "out");
    const std::string err = readText(work.path / "err");
    const std::string shown = l.args.empty() ? "(none)" : l.args.front();
    EXPECT_EQ(m.exitCode, l.exitCode) << shown;
    if (l.usageOnOutput) {
      EXPECT_TRUE(out.starts_with("usage: isles-pack")) << out;
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(out, "") << shown;
      EXPECT_TRUE(err.starts_with("isles-pack: ")) << err;
      EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
      EXPECT_NE(err.find("isles-pack --help"), std::string::npos) << err;
      for (const char ch : err.substr(0, err.size() - 1)) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << err;
    }
  }
}

}  // namespace
}  // namespace isles::test
