// SPDX-License-Identifier: MIT
// DOS, int 21h: the console, the vector table services, the end of the program, and the
// file services on the process's current directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "pc/open_file.h"
#include "pc/pc.h"

namespace isles {

namespace {
constexpr uint16_t FirstHandle = 5;
}  // namespace

// The files still open when the machine is switched off are dropped, not committed.
Pc::~Pc() {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i]) discard(static_cast<uint16_t>(FirstHandle + i));
  }
}

// --- DOS ---

uint8_t Pc::dosReadChar() {
  if (state_.dosPendingScan) {
    const uint8_t scan = *state_.dosPendingScan;
    state_.dosPendingScan.reset();
    return scan;
  }
  // DOS waits with interrupts enabled and gives the caller its own flag back.
  struct RestoreFlag {
    bool& flag;
    const bool saved;
    ~RestoreFlag() { flag = saved; }
  } restore{state_.interruptFlag, state_.interruptFlag};
  state_.interruptFlag = true;
  state_.readingConsole = true;
  const RestoreFlag reading{state_.readingConsole, false};
  deliverPending();
  if (state_.biosKeyCount == 0) {
    host_.consoleWait(*this, ConsoleWait::Begins);
    runNextEvent();
    while (state_.biosKeyCount == 0) {
      host_.consoleWait(*this, ConsoleWait::GoesOn);
      runNextEvent();
    }
    host_.consoleWait(*this, ConsoleWait::Ends);
  }
  const uint16_t key = state_.biosKeys[state_.biosKeyHead];
  state_.biosKeyHead = static_cast<uint8_t>((state_.biosKeyHead + 1) % BiosKeyBufferSize);
  --state_.biosKeyCount;
  const uint8_t character = static_cast<uint8_t>(key & 0xFF);
  if (character == 0) state_.dosPendingScan = static_cast<uint8_t>(key >> 8);
  return character;
}

void Pc::dosPrint(const uint8_t* text) {
  // DOS reads the string within its segment.
  size_t length = 0;
  while (length < 0xFFFF && text[length] != '$') ++length;
  const std::string_view s(reinterpret_cast<const char*>(text), length);
  state_.console.append(s);
  host_.consoleText(s);
}

void Pc::dosSetVector(uint8_t vector, FarPtr routine) { state_.vectors[vector] = routine; }

FarPtr Pc::dosGetVector(uint8_t vector) { return state_.vectors[vector]; }

void Pc::dosExit(uint8_t code) {
  state_.exitCode = code;
  throw ProgramExit{code};
}

// --- DOS files ---

std::optional<std::filesystem::path> Pc::resolve(const char* name) const {
  // A plain file name of the current directory: no drive, no directory, nothing that could
  // name a file outside it.
  if (name == nullptr) return std::nullopt;
  constexpr size_t MaxNameLength = 12;
  size_t length = 0;
  while (length <= MaxNameLength && name[length] != '\0') ++length;
  if (length == 0 || length > MaxNameLength) return std::nullopt;
  const std::string_view n(name, length);
  if (n.find_first_of("/\\:") != std::string_view::npos) return std::nullopt;
  if (n.find("..") != std::string_view::npos) return std::nullopt;
  return currentDirectory_ / std::string(n);
}

Pc::OpenFile* Pc::file(uint16_t handle) const {
  if (handle < FirstHandle) return nullptr;
  const size_t index = handle - FirstHandle;
  return index < files_.size() ? files_[index].get() : nullptr;
}

std::optional<uint16_t> Pc::freeHandle() const {
  for (size_t i = 0; i < MaxOpenFiles; ++i) {
    if (i >= files_.size() || !files_[i]) return static_cast<uint16_t>(FirstHandle + i);
  }
  return std::nullopt;
}

// Closes a handle without committing anything: a file being written is removed.
void Pc::discard(uint16_t handle) {
  auto& slot = files_[handle - FirstHandle];
  ::close(slot->fd);
  if (slot->created) ::unlink(slot->temporary.c_str());
  slot.reset();
}

namespace {

DosResult fail(uint16_t error) { return DosResult{true, error}; }
DosResult ok(uint16_t ax) { return DosResult{false, ax}; }

// The temporaries of `name` in `folder` (".NAME.N.tmp") that a save killed halfway left
// behind. Every writer holds a lock on its own for as long as it writes (dosCreate), so one
// whose lock can be had has no writer any more, and goes.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& name) {
  DIR* const dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string prefix = "." + name + ".";
  while (const dirent* const entry = ::readdir(dir)) {
    const std::string_view n(entry->d_name);
    if (!n.starts_with(prefix) || !n.ends_with(".tmp") || n.size() <= prefix.size() + 4) continue;
    const std::string_view number = n.substr(prefix.size(), n.size() - prefix.size() - 4);
    if (number.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const std::filesystem::path stale = folder / std::string(n);
    const int fd = ::open(stale.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(stale.c_str());
    }
    ::close(fd);
  }
  ::closedir(dir);
}

uint16_t errorFromErrno(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR: return dos_error::PathNotFound;
    case EMFILE:
    case ENFILE: return dos_error::TooManyOpenFiles;
    default: return dos_error::AccessDenied;
  }
}

}  // namespace

DosResult Pc::createFile(const char* name, uint16_t attributes) {
  (void)attributes;  // no attribute is kept on the host's files
  const auto target = resolve(name);
  if (!target) return fail(dos_error::PathNotFound);
  const auto handle = freeHandle();
  if (!handle) return fail(dos_error::TooManyOpenFiles);
  if (failing(DosCall::Create)) return fail(dos_error::AccessDenied);

  // A player's own save folder is made by the first save, not before.
  if (makeDirectory_) {
    std::error_code ec;
    if (!std::filesystem::is_directory(currentDirectory_, ec)) {
      std::filesystem::create_directories(currentDirectory_, ec);
      if (!ec) std::filesystem::permissions(currentDirectory_, std::filesystem::perms::owner_all, ec);
      if (ec) return fail(errorFromErrno(ec.value()));
    }
  }
  // Only a regular file is replaced: a FIFO, a device, a socket or a directory of that name
  // stays as it is and the create fails. stat opens nothing, so none of them can block it.
  struct stat existing {};
  if (::stat(target->c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    return fail(dos_error::AccessDenied);
  }
  // The new content goes to a file of its own; the real name keeps the old file until the
  // close puts the new one in its place. It is locked while it is written, so that the
  // next save, here or in another run, can tell it from one left by a killed save.
  removeStaleTemporaries(currentDirectory_, target->filename().string());
  int fd = -1;
  std::filesystem::path temporary;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary =
        currentDirectory_ / ("." + target->filename().string() + "." + std::to_string(state_.tempCounter++) + ".tmp");
    fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return fail(errorFromErrno(errno));
  }
  if (fd < 0) return fail(dos_error::AccessDenied);
  ::flock(fd, LOCK_EX | LOCK_NB);

  const size_t index = *handle - FirstHandle;
  if (files_.size() <= index) files_.resize(index + 1);
  files_[index] = std::make_unique<OpenFile>(OpenFile{fd, true, false, temporary, *target});
  return ok(*handle);
}

DosResult Pc::openFile(const char* name, uint8_t accessMode) {
  const auto target = resolve(name);
  if (!target) return fail(dos_error::PathNotFound);
  // Only reading is offered: writing goes through create, which never leaves a partial file.
  if ((accessMode & 0x07) != 0) return fail(dos_error::AccessDenied);
  const auto handle = freeHandle();
  if (!handle) return fail(dos_error::TooManyOpenFiles);
  if (failing(DosCall::Open)) return fail(dos_error::AccessDenied);

  // O_NONBLOCK so that a FIFO, which would wait for a writer, opens at once and is refused
  // with every other kind of file but a regular one; reads of a regular file never wait,
  // with it or without. The kind is that of what was opened, so it cannot change after.
  const int fd = ::open(target->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return fail(errno == ENOENT ? dos_error::FileNotFound : errorFromErrno(errno));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(dos_error::AccessDenied);
  }
  const size_t index = *handle - FirstHandle;
  if (files_.size() <= index) files_.resize(index + 1);
  files_[index] = std::make_unique<OpenFile>(OpenFile{fd, false, false, {}, *target});
  return ok(*handle);
}

DosResult Pc::closeFile(uint16_t handle) {
  OpenFile* const f = file(handle);
  if (f == nullptr) return fail(dos_error::InvalidHandle);
  // A failed close still gives the handle back; a file being written is then dropped and
  // the real name keeps its old file.
  if (failing(DosCall::Close)) {
    discard(handle);
    return fail(dos_error::WriteFault);
  }
  if (!f->created) {
    discard(handle);
    return ok(0);
  }
  bool committed = !f->failed && ::fsync(f->fd) == 0;
  committed = ::close(f->fd) == 0 && committed;
  f->fd = -1;
  committed = committed && ::rename(f->temporary.c_str(), f->target.c_str()) == 0;
  if (committed) {
    // Make the rename itself durable; the new file is in place whatever this reports.
    const int dir = ::open(currentDirectory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  } else {
    ::unlink(f->temporary.c_str());
  }
  files_[handle - FirstHandle].reset();
  if (committed) host_.fileCommitted();
  return committed ? ok(0) : fail(dos_error::WriteFault);
}

DosResult Pc::readFile(uint16_t handle, uint8_t* buffer, uint16_t count) {
  OpenFile* const f = file(handle);
  if (f == nullptr) return fail(dos_error::InvalidHandle);
  if (failing(DosCall::Read)) return fail(dos_error::ReadFault);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(f->fd, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(dos_error::ReadFault);
    if (n == 0) break;  // end of file
    done += static_cast<size_t>(n);
  }
  return ok(static_cast<uint16_t>(done));
}

DosResult Pc::writeFile(uint16_t handle, const uint8_t* buffer, uint16_t count) {
  OpenFile* const f = file(handle);
  if (f == nullptr) return fail(dos_error::InvalidHandle);
  if (!f->created) return fail(dos_error::AccessDenied);
  if (failing(DosCall::Write)) {
    f->failed = true;
    return fail(dos_error::WriteFault);
  }
  size_t done = 0;
  int error = 0;
  while (done < count) {
    const ssize_t n = ::write(f->fd, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (done == count) return ok(count);
  f->failed = true;
  // A full disk is not an error to DOS: the caller sees the smaller count. Anything else
  // that stops a write before it has stored a byte is a write fault.
  if (done == 0 && error != ENOSPC && error != EFBIG) return fail(dos_error::WriteFault);
  return ok(static_cast<uint16_t>(done));
}

// --- the file services as the program calls them ---
//
// Each call is told to the host with what it gave; a host that replays a run answers it
// instead, and then nothing on the disk is touched (a replay gives back a saved game's
// reads as they were, and writes nothing again).

std::optional<DosResult> Pc::replayed(DosCall call, uint8_t* buffer, uint16_t count) {
  const std::optional<FileCall> r = host_.fileCallReplayed(call);
  if (!r) return std::nullopt;
  state_.tempCounter = r->tempCounter;
  if (buffer != nullptr) std::copy_n(r->bytes.begin(), std::min<size_t>(r->bytes.size(), count), buffer);
  return r->result;
}

DosResult Pc::made(DosCall call, DosResult result, const uint8_t* read) {
  FileCall made{call, result, {}, state_.tempCounter};
  if (read != nullptr && !result.carry) made.bytes.assign(read, read + result.ax);
  host_.fileCallMade(made);
  return result;
}

DosResult Pc::dosCreate(const char* name, uint16_t attributes) {
  if (const auto r = replayed(DosCall::Create)) return *r;
  return made(DosCall::Create, createFile(name, attributes));
}

DosResult Pc::dosOpen(const char* name, uint8_t accessMode) {
  if (const auto r = replayed(DosCall::Open)) return *r;
  return made(DosCall::Open, openFile(name, accessMode));
}

DosResult Pc::dosClose(uint16_t handle) {
  if (const auto r = replayed(DosCall::Close)) return *r;
  return made(DosCall::Close, closeFile(handle));
}

DosResult Pc::dosRead(uint16_t handle, uint8_t* buffer, uint16_t count) {
  if (const auto r = replayed(DosCall::Read, buffer, count)) return *r;
  return made(DosCall::Read, readFile(handle, buffer, count), buffer);
}

DosResult Pc::dosWrite(uint16_t handle, const uint8_t* buffer, uint16_t count) {
  if (const auto r = replayed(DosCall::Write)) return *r;
  return made(DosCall::Write, writeFile(handle, buffer, count));
}

}  // namespace isles
