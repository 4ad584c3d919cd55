// SPDX-License-Identifier: MIT
// The window lives in a module of its own (isles-window.so) that the program loads only
// for a run in a window: a headless run loads none of SDL, and a program without its
// module refuses a run in the window in one sentence.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace isles::test {
namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The player's folders of the test's own: a run in the window reads and writes them.
std::vector<std::string> ownFolders(const fs::path& dir) {
  return {"HOME=" + dir.string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
          "XDG_DATA_HOME=" + (dir / "data").string(), "XDG_STATE_HOME=" + (dir / "state").string()};
}

TEST(WindowModule, AHeadlessRunLoadsNoSdl) {
  TempDir dir;
  const fs::path log = dir.path / "loader.txt";
  // The dynamic loader names every library it loads.
  ASSERT_EQ(runChild(ISLES_BINARY, {"--headless", "--frames", "1"}, dir.path, {"LD_DEBUG=libs"}, log), 0)
      << textOf(log);
  const std::string loaded = textOf(log);
  ASSERT_NE(loaded.find("libc.so.6"), std::string::npos) << "the loader listed nothing:\n" << loaded;
  EXPECT_EQ(loaded.find("libSDL2"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("isles-window"), std::string::npos) << loaded;
}

TEST(WindowModule, WithoutItARunInTheWindowIsRefusedInOneSentence) {
  TempDir dir;
  const fs::path folder = fs::canonical(dir.path);
  fs::copy_file(ISLES_BINARY, folder / "isles");
  const fs::path log = folder / "err.txt";
  EXPECT_EQ(runChild(folder / "isles", {"--frames", "1"}, folder, ownFolders(folder), log), 2);
  const std::string err = textOf(log);
  const std::string start = "isles: the window module 'isles-window.so' cannot be loaded: neither '" +
                            (folder / "isles-window.so").string() + "' nor '";
  const std::string end = "/isles-window.so' exists; run with --headless (see --help).\n";
  EXPECT_EQ(err.rfind(start, 0), 0u) << err;
  ASSERT_GE(err.size(), end.size()) << err;
  EXPECT_EQ(err.substr(err.size() - end.size()), end) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // A headless run does without it.
  EXPECT_EQ(runChild(folder / "isles", {"--headless", "--frames", "1"}, folder, ownFolders(folder)), 0);
}

}  // namespace
}  // namespace isles::test
