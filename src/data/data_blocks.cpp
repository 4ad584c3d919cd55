// SPDX-License-Identifier: MIT
// The serialized form of the data blocks: a 24-byte header (magic, format version,
// payload size, FNV-1a 64 of the payload) and the blocks one after the other, the
// variable-sized ones behind a 32-bit size. Every read is bounds-checked, and the blocks
// that hold references (the texts) are checked to stay inside their pool.
#include "data/data_blocks.h"

#include <algorithm>
#include <cstring>

#include "base/fnv1a.h"

namespace isles {

namespace {

// Turns a DataBlocks into one binary blob and back. serialize() writes the payload into a Writer
// of its own first, because the header that goes in front needs its size and checksum.
// deserialize() checks the header, reads the payload through a bounds-checked Reader in the same
// order, and only then checks what the fields say about each other. fixedBlocks() gives both
// directions one order for the fixed-size blocks; the order of the other fields is spelled out in
// both methods and has to be changed in both together.
constexpr std::array<uint8_t, 8> Magic{'I', 'S', 'L', 'E', 'S', 'D', 'A', 'T'};
constexpr uint32_t FormatVersion = 1;
// 8 bytes of magic, 4 of version, 4 of size and 8 of checksum, in the order serialize() writes
// them.
constexpr size_t HeaderSize = 24;
// 13 + 768 = 781: a shorter MapBank would let paletteSource() read past its end.
constexpr size_t PaletteEnd = PaletteSourceOffset + 768;

class Writer {
 public:
  void bytes(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void u16(uint16_t v) { little(v, 2); }
  void u32(uint32_t v) { little(v, 4); }
  void u64(uint64_t v) { little(v, 8); }
  void sized(std::span<const uint8_t> b) {
    u32(static_cast<uint32_t>(b.size()));
    bytes(b);
  }
  void ref(TextRef r) { u32(r.offset); }
  std::vector<uint8_t>& out() { return out_; }

 private:
  void little(uint64_t v, size_t n) {
    // Least significant byte first whatever the host's byte order: 0x1234 with n = 2 is written as
    // 0x34, 0x12.
    for (size_t i = 0; i < n; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  std::vector<uint8_t> out_;
};

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}
  std::span<const uint8_t> take(size_t n) {
    // at_ never passes in_.size(), so the subtraction cannot wrap, while at_ + n could for a huge
    // n.
    if (in_.size() - at_ < n) throw DataError("data blob: ends early");
    const std::span<const uint8_t> s = in_.subspan(at_, n);
    at_ += n;
    return s;
  }
  template <size_t N>
  void into(std::array<uint8_t, N>& out) {
    const std::span<const uint8_t> s = take(N);
    std::copy(s.begin(), s.end(), out.begin());
  }
  uint16_t u16() { return static_cast<uint16_t>(little(2)); }
  uint32_t u32() { return static_cast<uint32_t>(little(4)); }
  uint64_t u64() { return little(8); }
  std::vector<uint8_t> sized(size_t limit, const char* what) {
    const uint32_t n = u32();
    // Tested before any bytes are taken or copied, so a wrong size is refused under the name of
    // its block.
    if (n > limit) throw DataError(std::string("data blob: ") + what + " too large");
    const std::span<const uint8_t> s = take(n);
    return {s.begin(), s.end()};
  }
  TextRef ref() { return TextRef{u32()}; }
  bool done() const { return at_ == in_.size(); }

 private:
  uint64_t little(size_t n) {
    const std::span<const uint8_t> s = take(n);
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t{s[i]} << (8 * i);
    return v;
  }
  std::span<const uint8_t> in_;
  size_t at_ = 0;
};

// Every field, in one order for writing and reading.
template <class Blocks, class Io>
void fixedBlocks(Blocks& d, Io& io) {
  // No sizes are stored for these, since each array's type fixes its length. Reordering them keeps
  // both directions in agreement but changes the format, so FormatVersion has to change with it.
  io(d.areaBlocks);
  io(d.playerWalkFrames);
  io(d.playerIdleFrames);
  io(d.playerAttackFrames);
  io(d.characterSprites);
  io(d.shipSprite);
  io(d.monsterFrames);
  io(d.heartIcon);
  io(d.darknessMask);
  io(d.font);
  io(d.itemNames);
  io(d.sequenceTables);
}

void checkText(const std::vector<uint8_t>& pool, TextRef r) {
  // The offset is tested first, since an iterator past the pool's end would be invalid. An empty
  // pool refuses every reference.
  if (r.offset >= pool.size() || std::find(pool.begin() + r.offset, pool.end(), '$') == pool.end()) {
    throw DataError("data blob: a text reference leaves the text pool");
  }
}

}  // namespace

std::vector<uint8_t> DataBlocks::serialize() const {
  Writer w;
  w.bytes(tileBank);
  w.sized(mapBank);
  w.u16(worldMapOffset);
  w.u16(worldArenaOffset);
  w.u16(dungeonArenaOffset);
  for (const uint16_t a : areaTable) w.u16(a);
  w.bytes(darkAreaFlags);
  auto put = [&w](const auto& block) { w.bytes(block); };
  fixedBlocks(*this, put);
  for (const auto& row : characterTexts) {
    for (const TextRef r : row) w.ref(r);
  }
  for (const TextRef r : namePrefixes) w.ref(r);
  for (const TextRef r : conversationMenu) w.ref(r);
  w.sized(textPool);

  const std::vector<uint8_t>& payload = w.out();
  Writer blob;
  blob.bytes(Magic);
  blob.u32(FormatVersion);
  blob.u32(static_cast<uint32_t>(payload.size()));
  blob.u64(fnv1a(payload));
  blob.bytes(payload);
  return std::move(blob.out());
}

DataBlocks DataBlocks::deserialize(std::span<const uint8_t> blob, Origin origin) {
  Reader header(blob);
  const std::span<const uint8_t> magic = header.take(Magic.size());
  if (!std::equal(magic.begin(), magic.end(), Magic.begin())) throw DataError("data blob: not Isles data");
  if (header.u32() != FormatVersion) throw DataError("data blob: written by another version of the packer");
  const uint32_t size = header.u32();
  const uint64_t checksum = header.u64();
  // The header has been read in full by now, so blob.size() is at least 24 and the subtraction
  // cannot wrap. Extra bytes are refused as well as missing ones.
  if (blob.size() - HeaderSize != size) throw DataError("data blob: size does not match its header");
  const std::span<const uint8_t> payload = blob.subspan(HeaderSize);
  // Only the checksum is skipped for the program's own image; the size, bounds and text checks run
  // for both origins.
  if (origin == Origin::Outside && fnv1a(payload) != checksum) throw DataError("data blob: checksum mismatch");

  Reader r(payload);
  DataBlocks d;
  r.into(d.tileBank);
  d.mapBank = r.sized(MapBankCapacity, "MapBank");
  if (d.mapBank.size() < PaletteEnd) throw DataError("data blob: MapBank too small for its palette");
  d.worldMapOffset = r.u16();
  d.worldArenaOffset = r.u16();
  d.dungeonArenaOffset = r.u16();
  for (uint16_t& a : d.areaTable) a = r.u16();
  r.into(d.darkAreaFlags);
  auto get = [&r](auto& block) { r.into(block); };
  fixedBlocks(d, get);
  for (auto& row : d.characterTexts) {
    for (TextRef& t : row) t = r.ref();
  }
  for (TextRef& t : d.namePrefixes) t = r.ref();
  for (TextRef& t : d.conversationMenu) t = r.ref();
  // A pool cannot be longer than the payload that holds it, so the payload's size serves as the
  // limit.
  d.textPool = r.sized(payload.size(), "text pool");
  if (!r.done()) throw DataError("data blob: bytes after the last block");

  // The references come before the pool in the payload, so they can be checked only once
  // everything is read.
  for (const auto& row : d.characterTexts) {
    for (const TextRef t : row) checkText(d.textPool, t);
  }
  for (const TextRef t : d.namePrefixes) checkText(d.textPool, t);
  for (const TextRef t : d.conversationMenu) checkText(d.textPool, t);
  // The game copies an item name up to its "$"; it must be inside the 20 bytes.
  for (size_t k = 0; k < ItemCount; ++k) {
    // Name k fills bytes k * 20 to k * 20 + 19, so the search must stop there and not find the "$"
    // of the next name. The message counts items from 1.
    const auto name = d.itemNames.begin() + static_cast<ptrdiff_t>(k * ItemNameSize);
    if (std::find(name, name + ItemNameSize, '$') == name + ItemNameSize) {
      throw DataError("data blob: item name " + std::to_string(k + 1) + " has no \"$\"");
    }
  }
  return d;
}

// The header is hashed along with the payload, so a new FormatVersion changes the hash even when
// the blocks are the same.
uint64_t DataBlocks::hash() const { return fnv1a(serialize()); }

}  // namespace isles
