// SPDX-License-Identifier: MIT
#include "host/common/state_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <type_traits>

#include "base/bounded_file.h"
#include "base/fnv1a.h"
#include "game/state_check.h"
#include "host/common/input_script.h"

namespace isles {

namespace {

constexpr std::string_view Magic = "isles-state";
// The newline that ends the header must lie within this many bytes, so a file without one is
// refused after a short look.
constexpr size_t MaxHeaderLine = 512;
// A literal run ends where this many bytes in a row are the same as the reference's.
constexpr size_t MinSameRun = 4;

// Throws, so a check that calls it needs no branch of its own afterwards. Being noreturn also lets
// Reader::varint end in it without a return value.
[[noreturn]] void damaged(const std::string& why) { throw StateRefused("it is damaged (" + why + ")"); }

// Collects the payload in memory. Numbers of a known width go through number(), counts and small
// steps through varint(), and Reader takes them back in the same order, as nothing in the bytes
// says which field comes next.
class Writer {
 public:
  void u8(uint8_t v) { out_.push_back(v); }
  template <class T>
  void number(T v) {
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>);
    // A bool is handled apart because std::make_unsigned_t does not accept it. It becomes exactly
    // 0 or 1, the two values Reader takes.
    if constexpr (std::is_same_v<T, bool>) {
      u8(v ? 1 : 0);
    } else if constexpr (std::is_enum_v<T>) {
      number(static_cast<std::underlying_type_t<T>>(v));
    } else {
      // The low byte goes first, sizeof(T) bytes in all: 0x1234 as a uint16_t is written 34 12,
      // and -2 as an int16_t is FE FF. The width comes from the type, so changing a field's type
      // changes the format.
      const auto u = static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(v));
      for (size_t i = 0; i < sizeof(T); ++i) u8(static_cast<uint8_t>(u >> (8 * i)));
    }
  }
  // Seven bits a byte, lowest first, with the top bit set on all but the last. 300 becomes AC 02:
  // its low seven bits 2C with 80 added, then 300 >> 7 = 2. Values below 128 take one byte, a full
  // 64-bit value ten.
  void varint(uint64_t v) {
    while (v >= 0x80) {
      u8(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    u8(static_cast<uint8_t>(v));
  }
  void bytes(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  std::vector<uint8_t>& out() { return out_; }

 private:
  std::vector<uint8_t> out_;
};

// Walks the payload once from front to back. at_ never passes the end, because u8() and bytes()
// compare with what is left before they move it, so left() cannot wrap. The spans that bytes()
// returns point into the input, and callers copy out what they keep.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}
  uint8_t u8() {
    if (at_ >= in_.size()) damaged("it ends inside a record");
    return in_[at_++];
  }
  template <class T>
  T number() {
    if constexpr (std::is_same_v<T, bool>) {
      const uint8_t b = u8();
      if (b > 1) damaged("a yes or no that is neither");
      return b == 1;
    } else if constexpr (std::is_enum_v<T>) {
      return static_cast<T>(number<std::underlying_type_t<T>>());
    } else {
      uint64_t u = 0;
      for (size_t i = 0; i < sizeof(T); ++i) u |= uint64_t{u8()} << (8 * i);
      return static_cast<T>(u);
    }
  }
  uint64_t varint() {
    uint64_t v = 0;
    // The shifts 0, 7, ... 63 allow ten bytes, enough for 64 bits. If the tenth still has its top
    // bit set, the number is refused.
    for (unsigned shift = 0; shift < 64; shift += 7) {
      const uint8_t b = u8();
      v |= uint64_t{b & 0x7Fu} << shift;
      if ((b & 0x80) == 0) return v;
    }
    damaged("a number too long");
  }
  // A count of things each at least `each` bytes long, which the rest of the file can hold.
  size_t count(size_t each) {
    const uint64_t n = varint();
    // Dividing what is left avoids the overflow that n * each could have. With 90 bytes left and
    // things of at least 9 bytes, a count of 10 passes and 11 is refused before anything is built
    // for it.
    if (n > left() / std::max<size_t>(each, 1)) damaged("a count larger than the file");
    return static_cast<size_t>(n);
  }
  std::span<const uint8_t> bytes(size_t n) {
    if (n > left()) damaged("it ends inside a record");
    const auto b = in_.subspan(at_, n);
    at_ += n;
    return b;
  }
  size_t left() const { return in_.size() - at_; }

 private:
  std::span<const uint8_t> in_;
  size_t at_ = 0;
};

// --- the large parts: what differs from a reference, as runs ---

// Alternating runs: bytes the same as the reference's (a count), then bytes that differ
// (a count and the bytes, as they are), to the end.
void putDifference(Writer& w, std::span<const uint8_t> bytes, std::span<const uint8_t> reference) {
  // The length is not written: the reader has a part of the same fixed size and stops when it is
  // full. Both spans must therefore be equally long. With ten bytes of which only 2 and 5 differ,
  // this writes 2, then 4 with bytes 2 to 5, then 4.
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    size_t same = 0;
    while (i + same < n && bytes[i + same] == reference[i + same]) ++same;
    // Written even when it is 0, as when the first byte differs, so that the reader can rely on a
    // same count coming first.
    w.varint(same);
    i += same;
    if (i == n) break;
    // Up to a run of same bytes long enough to be worth a count of its own, then back to
    // where it began.
    size_t end = i;
    // Short stretches of equal bytes stay inside the literal run. The scan stops after MinSameRun
    // equal bytes or at the end, and the next loop gives back the equal bytes at its tail. Byte i
    // is known to differ, so that loop stops at i + 1 at the latest and the run is never empty.
    for (size_t run = 0; end < n && run < MinSameRun; ++end) run = bytes[end] == reference[end] ? run + 1 : 0;
    while (bytes[end - 1] == reference[end - 1]) --end;
    w.varint(end - i);
    w.bytes(bytes.subspan(i, end - i));
    i = end;
  }
}

// The inverse of putDifference, filling `out` from the reference and the literal runs. The
// reference has to be the very bytes the writer compared with, or the equal runs bring in wrong
// data.
void takeDifference(Reader& r, std::span<uint8_t> out, std::span<const uint8_t> reference) {
  const size_t n = out.size();
  size_t i = 0;
  while (i < n) {
    const uint64_t same = r.varint();
    // Compared with the room left before copying, so a count from the file cannot write past `out`
    // or read past the reference, which is as long.
    if (same > n - i) damaged("a part runs past its end");
    std::copy_n(reference.begin() + static_cast<std::ptrdiff_t>(i), same, out.begin() + static_cast<std::ptrdiff_t>(i));
    i += same;
    if (i == n) break;
    const uint64_t differ = r.varint();
    // The writer never produces an empty literal run, so 0 is damage. Refusing it also means that
    // each round of the loop moves on or ends.
    if (differ == 0 || differ > n - i) damaged("a part runs past its end");
    const auto b = r.bytes(differ);
    std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(i));
    i += differ;
  }
}

template <class Bytes>
std::shared_ptr<const Bytes> readPart(Reader& r, std::span<const uint8_t> reference,
                                      const std::shared_ptr<const Bytes>& previous) {
  auto part = std::make_shared<Bytes>();
  takeDifference(r, *part, reference);
  // Compared by content, as the file does not say which parts were shared. `previous` is null for
  // the first snapshot, and for a back buffer when the snapshot before had none.
  if (previous && *previous == *part) return previous;  // shared in memory as when it was taken
  return part;
}

// --- the PC and the game ---

template <class T>
void putValue(Writer& w, const T& v) {
  // Picks the form at compile time: a number or enum as its bytes, an indexable container element
  // by element, anything else as a record through its field visitor.
  if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    w.number(v);
  } else if constexpr (requires {
                         v.size();
                         v[0];
                       }) {
    // No count is written for a container, so takeValue must be given one that already has the
    // same size. Data whose length varies, such as the key queue, gets its own count in putPc.
    for (const auto& e : v) putValue(w, e);
  } else {
    forEachRecordField(v, [&](const char*, const auto& field) { putValue(w, field); });
  }
}

template <class T>
void takeValue(Reader& r, T& v) {
  if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    v = r.number<T>();
  } else if constexpr (std::is_same_v<T, BankRef>) {
    // Its visitor gives the bank as a copy.
    const uint8_t bank = r.u8();
    if (bank > 1) damaged("a bank that is not there");
    v.bank = static_cast<Bank>(bank);
    v.offset = r.number<uint16_t>();
  } else if constexpr (requires {
                         v.size();
                         v[0];
                       }) {
    for (auto& e : v) takeValue(r, e);
  } else {
    forEachRecordField(v, [&](const char*, auto& field) { takeValue(r, field); });
  }
}

void putGame(Writer& w, const GameState& s) {
  // The visiting order is the byte order in the file. Adding, removing or moving a GameState field
  // changes the layout, and StateFormat is the number that tells one layout from another.
  forEachField(s, [&](const char*, const auto& field) { putValue(w, field); });
}

void takeGame(Reader& r, GameState& s) {
  forEachField(s, [&](const char* name, auto&& field) {
    // Fields visited by reference are read straight into the state. One visited as a temporary has
    // nowhere to store into and needs a case by name, as facing has. Any other such field compiles
    // but makes every read end in the refusal below, so a new one needs its own case here.
    if constexpr (std::is_lvalue_reference_v<decltype(field)>) {
      takeValue(r, field);
    } else if (std::string_view(name) == "facing") {
      s.facing = static_cast<Facing>(r.u8());  // visited as its number
    } else {
      damaged("a field that cannot be read back");
    }
  });
}

template <class T>
void putOptional(Writer& w, const std::optional<T>& v) {
  // A flag byte, then the value only if there is one: an empty optional takes a single byte.
  w.number(v.has_value());
  if (v) w.number(*v);
}

template <class T>
std::optional<T> takeOptional(Reader& r) {
  if (!r.number<bool>()) return std::nullopt;
  return r.number<T>();
}

// takePc mirrors this line for line. Here the width of a number comes from the field's type, while
// takePc names it, so a field added, moved or widened has to change in both.
void putPc(Writer& w, const PcState& s) {
  w.number(s.now);
  w.number(s.nextFrame);
  putOptional(w, s.lastFrame);
  w.number(s.nextTick);
  w.number(s.interruptFlag);
  putValue(w, s.pending);
  putValue(w, s.inService);
  w.number(s.deliveries);
  putValue(w, s.vectors);
  putValue(w, s.dac);
  w.number(s.dacWriteIndex);
  w.number(s.dacComponent);
  w.number(s.crtcIndex);
  putValue(w, s.crtc);
  w.number(s.videoMode);
  // The queue varies in length, so its count goes first. takePc reads that count against the bytes
  // left before it takes them.
  w.varint(s.keyQueue.size());
  for (const uint8_t b : s.keyQueue) w.u8(b);
  w.number(s.port60);
  w.number(s.outputBufferFull);
  w.number(s.biosTicks);
  w.number(s.shiftLeft);
  w.number(s.shiftRight);
  w.number(s.extendedPrefix);
  putValue(w, s.biosKeys);
  w.number(s.biosKeyHead);
  w.number(s.biosKeyCount);
  putOptional(w, s.dosPendingScan);
  w.number(s.readingConsole);
  w.varint(s.console.size());
  w.bytes(std::span(reinterpret_cast<const uint8_t*>(s.console.data()), s.console.size()));
  putOptional(w, s.exitCode);
  w.number(s.tempCounter);
}

PcState takePc(Reader& r) {
  PcState s;
  s.now = r.number<uint64_t>();
  s.nextFrame = r.number<uint64_t>();
  s.lastFrame = takeOptional<uint64_t>(r);
  s.nextTick = r.number<uint64_t>();
  s.interruptFlag = r.number<bool>();
  takeValue(r, s.pending);
  takeValue(r, s.inService);
  s.deliveries = r.number<uint64_t>();
  takeValue(r, s.vectors);
  takeValue(r, s.dac);
  s.dacWriteIndex = r.u8();
  s.dacComponent = r.u8();
  s.crtcIndex = r.u8();
  takeValue(r, s.crtc);
  s.videoMode = r.u8();
  const auto queue = r.bytes(r.count(1));
  s.keyQueue.assign(queue.begin(), queue.end());
  s.port60 = r.u8();
  s.outputBufferFull = r.number<bool>();
  s.biosTicks = r.number<uint32_t>();
  s.shiftLeft = r.number<bool>();
  s.shiftRight = r.number<bool>();
  s.extendedPrefix = r.number<bool>();
  takeValue(r, s.biosKeys);
  s.biosKeyHead = r.u8();
  s.biosKeyCount = r.u8();
  s.dosPendingScan = takeOptional<uint8_t>(r);
  s.readingConsole = r.number<bool>();
  const auto console = r.bytes(r.count(1));
  s.console.assign(console.begin(), console.end());
  s.exitCode = takeOptional<uint8_t>(r);
  s.tempCounter = r.number<uint32_t>();
  // The reads above check little more than lengths and flags. Whether the values fit together is
  // asked once all of them are in.
  if (const std::optional<std::string> why = unsoundPcState(s)) damaged(*why);
  return s;
}

// The references the first snapshot's parts are told against: what the machine and the
// game start with.
struct References {
  const DataBlocks& data;
  VideoBytes video{};
  TileBankBytes tiles{};
  BankBytes mapBank{};
  BankBytes areaBuffer{};
  explicit References(const DataBlocks& world) : data(world), tiles(world.tileBank) {
    std::copy_n(data.mapBank.begin(), std::min(data.mapBank.size(), mapBank.size()), mapBank.begin());
  }
};

// Each part is told against the same part of the snapshot before it, or against the start for the
// first one. Parts that hardly changed between two snapshots shrink to a few counts.
void putSnapshot(Writer& w, const Snapshot& s, const Snapshot* previous, const References& start) {
  putPc(w, s.pc);
  putGame(w, s.game);
  putDifference(w, *s.videoMemory, previous ? std::span<const uint8_t>(*previous->videoMemory) : start.video);
  putDifference(w, *s.tileBank, previous ? std::span<const uint8_t>(*previous->tileBank) : start.tiles);
  putDifference(w, *s.mapBank, previous ? std::span<const uint8_t>(*previous->mapBank) : start.mapBank);
  putDifference(w, *s.areaBuffer, previous ? std::span<const uint8_t>(*previous->areaBuffer) : start.areaBuffer);
  w.number(s.backBuffer != nullptr);
  // The back buffer is compared with the first FrameSize bytes of this snapshot's own video
  // memory, not with an earlier back buffer. Video memory therefore has to come before it in the
  // file.
  if (s.backBuffer) putDifference(w, *s.backBuffer, std::span(*s.videoMemory).first(FrameSize));
}

std::shared_ptr<const Snapshot> takeSnapshotRecord(Reader& r, const Snapshot* previous, const References& start) {
  auto s = std::make_shared<Snapshot>();
  s->pc = takePc(r);
  takeGame(r, s->game);
  // An empty snapshot stands in when there is no previous one. Its null parts tell readPart that
  // there is nothing to share, while the reference comes from `start`.
  const Snapshot none;
  const Snapshot& p = previous ? *previous : none;
  s->videoMemory =
      readPart<VideoBytes>(r, previous ? std::span<const uint8_t>(*p.videoMemory) : start.video, p.videoMemory);
  s->tileBank = readPart<TileBankBytes>(r, previous ? std::span<const uint8_t>(*p.tileBank) : start.tiles, p.tileBank);
  s->mapBank = readPart<BankBytes>(r, previous ? std::span<const uint8_t>(*p.mapBank) : start.mapBank, p.mapBank);
  s->areaBuffer =
      readPart<BankBytes>(r, previous ? std::span<const uint8_t>(*p.areaBuffer) : start.areaBuffer, p.areaBuffer);
  if (r.number<bool>()) {
    s->backBuffer = readPart<Frame>(r, std::span(*s->videoMemory).first(FrameSize), p.backBuffer);
  }
  // Runs after the map bank and area buffer are read, as the game's fields are checked against
  // both of them and the world's data.
  if (const std::optional<std::string> why = unsoundGameState(s->game, *s->mapBank, *s->areaBuffer, start.data)) {
    damaged(*why);
  }
  return s;
}

bool knownFileCall(uint8_t call) {
  constexpr std::array<DosCall, 5> Calls{DosCall::Create, DosCall::Open, DosCall::Close, DosCall::Read, DosCall::Write};
  return std::any_of(Calls.begin(), Calls.end(), [&](DosCall c) { return static_cast<uint8_t>(c) == call; });
}

std::vector<uint8_t> payload(const SavedState& state, const References& start) {
  Writer w;
  const Record& record = state.record;
  w.number(state.frame);
  w.number(record.serials);
  w.varint(record.segments.size());
  // The last snapshot written, which the next one is told against. It points into `state`, which
  // does not change while this runs.
  const Snapshot* previous = nullptr;
  for (const Segment& segment : record.segments) {
    w.number(segment.place);
    w.number(segment.serial);
    w.number(segment.arrivedAt);
    w.number(segment.serials);
    w.number(segment.snapshot != nullptr);
    if (segment.snapshot) {
      putSnapshot(w, *segment.snapshot, previous, start);
      previous = segment.snapshot.get();
    }
    w.varint(segment.keys.size());
    uint64_t frame = 0;
    for (const ScriptEvent& key : segment.keys) {
      // Frames are stored as steps from the key before, beginning at 0 in each segment: keys at
      // 100, 103 and 103 are written as 100, 3, 0. They must be in rising order, or the
      // subtraction wraps round.
      w.varint(key.frame - frame);
      w.u8(key.byte);
      frame = key.frame;
    }
    w.varint(segment.files.size());
    for (const FileCall& f : segment.files) {
      w.number(f.call);
      w.number(f.result.carry);
      w.number(f.result.ax);
      w.number(f.tempCounter);
      w.varint(f.bytes.size());
      w.bytes(f.bytes);
    }
  }
  w.varint(record.active.size());
  for (const Activation& a : record.active) {
    w.number(a.place);
    w.number(a.serial);
    w.number(a.arrivedAt);
    w.varint(a.keysBefore);
    w.varint(a.filesBefore);
  }
  // out() returns a reference, so without the move the whole payload would be copied.
  return std::move(w.out());
}

// Reads what payload() writes, in the same order, and checks the structure on the way. What it
// returns has at least one segment, no snapshot in the first and one in each of the rest, as
// StateKeeper::beginReplay demands.
SavedState fromPayload(std::span<const uint8_t> bytes, const References& start) {
  Reader r(bytes);
  SavedState state;
  Record& record = state.record;
  state.frame = r.number<uint64_t>();
  record.serials = r.number<uint64_t>();
  // The least a segment can take: one byte of place, three 8-byte numbers, the snapshot flag and
  // two counts of a byte each, 28 in all. With 280 bytes left, more than 10 segments are refused.
  const size_t segments = r.count(1 + 8 * 3 + 1 + 2);
  if (segments == 0) damaged("it holds no record");
  const Snapshot* previous = nullptr;
  for (size_t i = 0; i < segments; ++i) {
    Segment& segment = record.segments.emplace_back();
    segment.place = r.u8();
    segment.serial = r.number<uint64_t>();
    segment.arrivedAt = r.number<uint64_t>();
    segment.serials = r.number<uint64_t>();
    // The first segment runs from power-on and has no snapshot; the later ones each begin with
    // theirs.
    if (r.number<bool>() != (i != 0)) damaged("a snapshot where none belongs, or none where one does");
    if (i != 0) {
      if (!knownPlace(segment.place)) damaged("a loop the program does not have");
      // Serials rise strictly from the second segment on. The first segment belongs to no loop, so
      // its serial is not compared, and the segment after it may have serial 0, which is what the
      // first loop entered gets.
      if (segment.serial <= record.segments[i - 1].serial && i > 1) damaged("the loops out of order");
      segment.snapshot = takeSnapshotRecord(r, previous, start);
      // The snapshot lives on the heap, so this pointer holds when `segments` grows and moves its
      // elements.
      previous = segment.snapshot.get();
    }
    const size_t keys = r.count(2);
    uint64_t frame = 0;
    for (size_t k = 0; k < keys; ++k) {
      const uint64_t step = r.varint();
      // `frame` never exceeds state.frame, so the difference cannot wrap. For a state at frame
      // 1000 and a key at 990, a step of 10 is taken and 11 refused.
      if (step > state.frame - frame) damaged("a key byte past the state's frame");
      frame += step;
      segment.keys.push_back({frame, r.u8()});
    }
    const size_t files = r.count(1 + 1 + 2 + 4 + 1);
    for (size_t k = 0; k < files; ++k) {
      FileCall& f = segment.files.emplace_back();
      const uint8_t call = r.u8();
      if (!knownFileCall(call)) damaged("a file call DOS does not have");
      f.call = static_cast<DosCall>(call);
      f.result.carry = r.number<bool>();
      f.result.ax = r.number<uint16_t>();
      f.tempCounter = r.number<uint32_t>();
      const size_t n = r.count(1);
      // DOS takes the length of a read or write in a 16-bit register, so one call cannot move
      // more.
      if (n > 0xFFFF) damaged("a file read larger than DOS reads");
      const auto b = r.bytes(n);
      f.bytes.assign(b.begin(), b.end());
    }
  }
  const size_t active = r.count(1 + 8 + 8 + 2);
  for (size_t i = 0; i < active; ++i) {
    Activation& a = record.active.emplace_back();
    a.place = r.u8();
    if (!knownPlace(a.place)) damaged("a loop the program does not have");
    a.serial = r.number<uint64_t>();
    a.arrivedAt = r.number<uint64_t>();
    // These two counts are not compared with the segment they refer to; StateKeeper::snapshotHere
    // limits them when it uses them.
    a.keysBefore = r.varint();
    a.filesBefore = r.varint();
  }
  // A whole payload is used to the last byte. Anything left means that counts and contents
  // disagree.
  if (r.left() != 0) damaged("bytes after its record");
  const Segment& last = record.segments.back();
  // The replay goes live at state.frame, so the last snapshot may not be later than that. A
  // machine that has had no retrace yet counts as frame 0.
  if (last.snapshot && last.snapshot->pc.lastFrame.value_or(0) > state.frame) damaged("a snapshot past its frame");
  return state;
}

// parseHeader asks for the fields in exactly this order, one space before each, so a change here
// needs the same change there.
std::string headerLine(const StateHeader& h) {
  return std::string(Magic) + " format=" + std::to_string(h.format) + " version=" + h.version +
         " data=" + hashText(h.dataHash) + " frame=" + std::to_string(h.frame) + " size=" + std::to_string(h.size) +
         " checksum=" + hashText(h.checksum) + "\n";
}

std::optional<uint64_t> decimal(std::string_view s) {
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars takes no sign or leading space for an unsigned number and reports one over 64 bits
  // as an error. It stops at the first character that is no digit, so comparing `end` refuses
  // "12x".
  if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<uint64_t> hex(std::string_view s) {
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  // Exactly 16 digits, which fill 64 bits without overflow. A "0x" in front is refused, as
  // from_chars stops at the x.
  if (s.size() != 16 || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// "key=value" as the next word of the line, or nullopt.
std::optional<std::string_view> field(std::string_view& line, std::string_view key) {
  // Takes the word off `line` even when the key is wrong, so a caller that gets nullopt has to
  // give up on the line. From " format=1 version=2", key "format" gives "1" and leaves "
  // version=2". The result points into the header's bytes.
  if (line.substr(0, 1) != " ") return std::nullopt;
  line.remove_prefix(1);
  const size_t end = std::min(line.find(' '), line.size());
  const std::string_view word = line.substr(0, end);
  line.remove_prefix(end);
  if (word.size() <= key.size() || word.substr(0, key.size()) != key || word[key.size()] != '=') return std::nullopt;
  return word.substr(key.size() + 1);
}

// The header and where its line ends; StateRefused if there is none that can be read.
std::pair<StateHeader, size_t> parseHeader(std::span<const uint8_t> bytes) {
  if (bytes.empty()) throw StateRefused("it is empty");
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), MaxHeaderLine));
  if (text.substr(0, Magic.size() + 1) != std::string(Magic) + " ") {
    throw StateRefused("it is not a save state of Isles");
  }
  const size_t newline = text.find('\n');
  if (newline == std::string_view::npos) throw StateRefused("its header is cut short or damaged");
  // Starts just after the magic word and so keeps the space before the first field, which field()
  // expects.
  std::string_view line = text.substr(Magic.size(), newline - Magic.size());
  StateHeader h;
  // Each field in its place, its value of its kind.
  const auto printable = [](std::string_view v) {
    return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c > 0x20 && c < 0x7F; });
  };
  const auto damagedHeader = [] { return StateRefused("its header is damaged"); };
  // Each call uses up one word of `line`, so the calls below have to stay in the order of the
  // header.
  const auto number = [&](std::string_view key, bool hexadecimal) {
    const std::optional<std::string_view> v = field(line, key);
    const std::optional<uint64_t> n = !v ? std::nullopt : hexadecimal ? hex(*v) : decimal(*v);
    if (!n) throw damagedHeader();
    return *n;
  };
  const uint64_t format = number("format", false);
  // Refused before the cast to 32 bits, which would turn 4294967297 into 1 and let it pass as
  // another format.
  if (format > UINT32_MAX) throw damagedHeader();
  h.format = static_cast<uint32_t>(format);
  const std::optional<std::string_view> version = field(line, "version");
  if (!version || !printable(*version)) throw damagedHeader();
  h.version = std::string(*version);
  h.dataHash = number("data", true);
  h.frame = number("frame", false);
  h.size = number("size", false);
  h.checksum = number("checksum", true);
  // Nothing may follow the checksum, not even a space.
  if (!line.empty()) throw damagedHeader();
  return {h, newline + 1};
}

}  // namespace

std::vector<uint8_t> encodeState(const SavedState& state, const StateOwner& owner) {
  const auto start = std::make_unique<References>(owner.data);
  // The body comes first because the header holds its size and checksum. The header is then filled
  // by position, so the order of StateHeader's fields matters here.
  const std::vector<uint8_t> body = payload(state, *start);
  const StateHeader h{StateFormat, std::string(owner.version), owner.dataHash, state.frame, body.size(), fnv1a(body)};
  const std::string line = headerLine(h);
  std::vector<uint8_t> out(line.begin(), line.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

SavedState decodeState(std::span<const uint8_t> bytes, const StateOwner& owner) {
  const auto [h, start] = parseHeader(bytes);
  // Format, version and world are checked before the body is looked at, since its bytes have a
  // meaning only when all three match. Each mismatch has its own message, so a state from
  // elsewhere is not reported as damaged.
  if (h.format != StateFormat) {
    throw StateRefused("it is in state format " + std::to_string(h.format) + "; this Isles reads format " +
                       std::to_string(StateFormat));
  }
  if (h.version != owner.version) {
    // The version is text from the file and can be nearly as long as the header line, so the
    // message shows at most 32 characters of it.
    throw StateRefused("it was saved by Isles " + std::string(h.version).substr(0, 32) + "; this is Isles " +
                       std::string(owner.version));
  }
  if (h.dataHash != owner.dataHash) {
    throw StateRefused("it was saved in another world (data " + hashText(h.dataHash) + "; this one is " +
                       hashText(owner.dataHash) + ")");
  }
  const std::span<const uint8_t> body = bytes.subspan(start);
  if (body.size() < h.size) {
    throw StateRefused("it is cut short (" + std::to_string(body.size()) + " of its " + std::to_string(h.size) +
                       " bytes)");
  }
  if (body.size() > h.size) damaged("bytes after its end");
  // The checksum shows that the bytes are as they were written, not that they make sense, so
  // fromPayload still checks what it reads.
  if (fnv1a(body) != h.checksum) damaged("its checksum does not match");
  const auto references = std::make_unique<References>(owner.data);
  SavedState state = fromPayload(body, *references);
  // The checksum covers the body alone. This ties the header's frame, which readStateHeader shows
  // by itself, to the one in the record.
  if (state.frame != h.frame) damaged("its header's frame is not its record's");
  return state;
}

std::optional<StateHeader> readStateHeader(std::span<const uint8_t> bytes) {
  try {
    // Only the form of the line is checked here, not the version, the world, the size or the
    // checksum. A state of another version can therefore still be shown, though decodeState would
    // refuse it.
    return parseHeader(bytes).first;
  } catch (const StateRefused&) {
    return std::nullopt;
  }
}

SavedState readStateFile(const std::filesystem::path& file, const StateOwner& owner) {
  const BoundedFile f = readBoundedFile(file, MaxStateFileBytes);
  switch (f.result) {
    case BoundedFile::Result::Read: break;
    case BoundedFile::Result::CannotOpen:
      throw StateRefused(f.error == ENOENT ? "there is no such file" : std::strerror(f.error));
    case BoundedFile::Result::NotRegular: throw StateRefused("it is " + fileKind(f.mode) + ", not a file");
    case BoundedFile::Result::TooLarge:
      throw StateRefused("it is larger than a save state can be (" + std::to_string(MaxStateFileBytes >> 20) + " MiB)");
    case BoundedFile::Result::CannotRead: throw StateRefused(std::strerror(f.error));
  }
  return decodeState(f.bytes, owner);
}

std::optional<std::string> replaceStateFile(const std::filesystem::path& file, std::span<const uint8_t> bytes) {
  // The temporary file has to be in the same folder, because rename works only within one file
  // system. A bare name has an empty parent path, which stands for the current folder.
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  int fd = -1;
  std::filesystem::path temporary;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = folder / ("." + file.filename().string() + "." + std::to_string(::getpid()) + "." +
                          std::to_string(attempt) + ".tmp");
    // O_EXCL makes open fail when the name exists, so another file is never overwritten. A name
    // already taken leads to the next attempt, up to 100; any other error ends at once. For
    // "a.sav" in process 42 the first name is ".a.sav.42.0.tmp".
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return std::strerror(errno);
  }
  if (fd < 0) return "no name for a temporary file is free";
  size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than it was given, so the loop goes on from `done`. A call
    // interrupted by a signal before it wrote anything is made again.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno. It is reported as a full disk, which also keeps the loop
      // from going round for ever.
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // The contents must reach the disk before the rename, or a power cut could leave the final name
  // on a file with missing data.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  // Closes the file whatever happened before, but keeps the first error, which is the one that
  // explains the failure.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return std::strerror(error);
  }
  // The rename itself made durable; the file is in place whatever this reports.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

}  // namespace isles
