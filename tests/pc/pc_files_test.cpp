// SPDX-License-Identifier: MIT
// The DOS file services against names that are not regular files: a FIFO (which an open
// would wait on for a writer), a directory, a device and a socket. Each is refused at once
// as a failed open or create, and left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <string>

#include "pc/pc.h"
#include "support/temp_dir.h"

namespace isles {
namespace {

namespace fs = std::filesystem;

class QuietHost : public Host {
 public:
  void retrace(Pc&, uint64_t) override {}
};

// Each kind of file the services must not take, made under `path`.
struct Kind {
  const char* name;
  std::function<void(const fs::path& path)> make;
  // The kind stat reports for the name afterwards (a link is followed).
  mode_t type;
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

void makeFifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno); }

void makeDirectory(const fs::path& path) { fs::create_directory(path); }

// A device of the system: the services follow links, so the name reaches /dev/null.
void makeDevice(const fs::path& path) { fs::create_symlink("/dev/null", path); }

// A socket bound to the name; the descriptor stays open for the test's life.
void makeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  ASSERT_LT(name.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
}

class NotARegularFile : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    GetParam().make(path());
    ASSERT_TRUE(fs::exists(fs::symlink_status(path())));
  }

  fs::path path() const { return dir_.path / "SAVEFILE.DAT"; }

  // Runs `call` on another thread; a call still waiting after a few seconds fails the
  // test, and a writer opened on the FIFO lets it go so that the test can end.
  DosResult withoutWaiting(const std::function<DosResult()>& call) {
    auto pending = std::async(std::launch::async, call);
    if (pending.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "the call waited on " << GetParam().name;
      const int writer = ::open(path().c_str(), O_WRONLY | O_NONBLOCK);
      const DosResult result = pending.get();
      if (writer >= 0) ::close(writer);
      return result;
    }
    return pending.get();
  }

  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir_.path)) out.insert(entry.path().filename().string());
    return out;
  }

  void expectUnchanged() const {
    struct stat info {};
    ASSERT_EQ(::stat(path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & S_IFMT, GetParam().type);
    EXPECT_EQ(names(), std::set<std::string>{"SAVEFILE.DAT"}) << "no temporary file is left behind";
  }

  test::TempDir dir_{"isles-pc-files"};
  QuietHost host_;
  Pc pc_{host_, dir_.path};
};

TEST_P(NotARegularFile, IsRefusedByOpenAtOnce) {
  const DosResult opened = withoutWaiting([this] { return pc_.dosOpen("SAVEFILE.DAT", 0); });
  EXPECT_TRUE(opened.carry);
  EXPECT_EQ(opened.ax, dos_error::AccessDenied);
  expectUnchanged();
  // The handle the refusal did not take is still the first.
  const DosResult created = pc_.dosCreate("OTHER.DAT", 0);
  EXPECT_EQ(created.ax, 5);
  pc_.dosClose(created.ax);
}

TEST_P(NotARegularFile, IsNotReplacedByCreate) {
  const DosResult created = withoutWaiting([this] { return pc_.dosCreate("SAVEFILE.DAT", 0); });
  EXPECT_TRUE(created.carry);
  EXPECT_EQ(created.ax, dos_error::AccessDenied);
  expectUnchanged();
}

INSTANTIATE_TEST_SUITE_P(PcFiles, NotARegularFile,
                         ::testing::Values(Kind{"Fifo", makeFifo, S_IFIFO}, Kind{"Directory", makeDirectory, S_IFDIR},
                                           Kind{"LinkToDevNull", makeDevice, S_IFCHR},
                                           Kind{"Socket", makeSocket, S_IFSOCK}),
                         [](const ::testing::TestParamInfo<Kind>& tc) { return std::string(tc.param.name); });

// The other side of the check: a regular file opens and reads as before, also through a
// link.
TEST(PcFiles, ARegularFileOpensAndReadsAlsoThroughALink) {
  test::TempDir dir("isles-pc-files");
  std::ofstream(dir.path / "REAL.DAT", std::ios::binary) << "record";
  fs::create_symlink(dir.path / "REAL.DAT", dir.path / "SAVEFILE.DAT");
  QuietHost host;
  Pc pc(host, dir.path);
  for (const char* name : {"REAL.DAT", "SAVEFILE.DAT"}) {
    const DosResult opened = pc.dosOpen(name, 0);
    ASSERT_FALSE(opened.carry) << name;
    std::array<uint8_t, 16> buffer{};
    const DosResult read = pc.dosRead(opened.ax, buffer.data(), static_cast<uint16_t>(buffer.size()));
    EXPECT_FALSE(read.carry) << name;
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + read.ax), "record") << name;
    EXPECT_FALSE(pc.dosClose(opened.ax).carry) << name;
  }
}

// A save killed halfway leaves its temporary beside the save. The next save removes it, and
// none that a save still writes (it holds a lock on it), nor anything else.
TEST(PcFiles, ASaveRemovesTheTemporariesKilledSavesLeft) {
  test::TempDir dir("isles-pc-files");
  const auto make = [&](const std::string& name) { std::ofstream(dir.path / name, std::ios::binary) << "partial"; };
  for (const char* stale : {".SAVEFILE.DAT.0.tmp", ".SAVEFILE.DAT.17.tmp"}) make(stale);
  const std::set<std::string> kept{".SAVEFILE.DAT.5.tmp", ".SAVEFILE.DAT.x.tmp", ".OTHER.DAT.0.tmp",
                                   ".SAVEFILE.DAT.3.tmp", "SAVEFILE.DAT.1.tmp"};
  for (const std::string& name : kept) {
    if (name != ".SAVEFILE.DAT.3.tmp") make(name);
  }
  // A link is never followed, so never taken for a temporary.
  make("elsewhere");
  fs::create_symlink(dir.path / "elsewhere", dir.path / ".SAVEFILE.DAT.3.tmp");
  // Another run's save, being written now.
  const int writing = ::open((dir.path / ".SAVEFILE.DAT.5.tmp").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writing, 0);
  ASSERT_EQ(::flock(writing, LOCK_EX | LOCK_NB), 0);

  QuietHost host;
  Pc pc(host, dir.path);
  const DosResult created = pc.dosCreate("SAVEFILE.DAT", 0);
  ASSERT_FALSE(created.carry);
  const std::array<uint8_t, 4> record{1, 2, 3, 4};
  ASSERT_FALSE(pc.dosWrite(created.ax, record.data(), static_cast<uint16_t>(record.size())).carry);
  ASSERT_FALSE(pc.dosClose(created.ax).carry);
  ::close(writing);

  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path)) names.insert(entry.path().filename().string());
  std::set<std::string> expected = kept;
  expected.insert({"SAVEFILE.DAT", "elsewhere"});
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace isles
