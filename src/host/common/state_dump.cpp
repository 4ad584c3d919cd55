// SPDX-License-Identifier: MIT
#include "host/common/state_dump.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/fnv1a.h"

namespace isles {

namespace {

using Json = nlohmann::ordered_json;

// These traits let the templates below choose a branch at compile time. Byte arrays are told apart
// because they may hold text or a palette.
template <class T>
struct IsStdArray : std::false_type {};
template <class T, size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};
template <class T>
struct IsByteArray : std::false_type {};
template <size_t N>
struct IsByteArray<std::array<uint8_t, N>> : std::true_type {};

// Matched against the names that forEachField passes, so a renamed field would turn into a plain
// array of numbers in the dump.
constexpr std::array<std::string_view, 3> TextFields{"playerName", "foundText", "answerBuffer"};

bool isTextField(std::string_view name) {
  for (const std::string_view t : TextFields) {
    if (t == name) return true;
  }
  return false;
}

// Bytes are taken as Latin-1, so that any byte gives valid UTF-8.
std::string latin1ToUtf8(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out += c;
    } else {
      // A byte from 0x80 up becomes two: 0xE9 gives 0xC3 (its top two bits) and 0xA9 (its low
      // six).
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// A game text: the bytes before its "$" (all of them if it has none).
template <size_t N>
std::string textBefore(const std::array<uint8_t, N>& bytes) {
  size_t end = 0;
  while (end < N && bytes[end] != '$') ++end;
  return latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), end));
}

// 768 bytes of red, green, blue as 256 [r, g, b].
Json triples(const std::array<uint8_t, 768>& rgb) {
  Json out = Json::array();
  // The components are written as stored, without widening.
  for (size_t i = 0; i < 256; ++i) out.push_back({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
  return out;
}

// Recurses through arrays and records down to integers, which are written as unsigned 64-bit
// numbers: a bool becomes 0 or 1, and a negative value wraps, so -1 is 18446744073709551615.
template <class T>
Json toJson(const T& value) {
  if constexpr (std::is_integral_v<T>) {
    return static_cast<uint64_t>(value);
  } else if constexpr (IsStdArray<T>::value) {
    Json out = Json::array();
    for (const auto& element : value) out.push_back(toJson(element));
    return out;
  } else {
    Json out = Json::object();
    forEachRecordField(value, [&](const char* name, const auto& field) { out[name] = toJson(field); });
    return out;
  }
}

struct Fnv1a {
  uint64_t hash = Fnv1aBasis;

  // The running hash goes in as the starting value, so single bytes chain into the hash of the
  // whole sequence.
  void byte(uint8_t b) { hash = fnv1a(std::span<const uint8_t>(&b, 1), hash); }

  template <class T>
  void add(const T& value) {
    if constexpr (std::is_integral_v<T>) {
      // Low byte first at the type's own width, whatever the machine's byte order: a 16-bit 0x1234
      // feeds 0x34, then 0x12.
      for (size_t i = 0; i < sizeof(T); ++i) byte(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
    } else if constexpr (IsStdArray<T>::value) {
      for (const auto& element : value) add(element);
    } else {
      // Going field by field keeps padding bytes out of the hash. Names are ignored, but the order
      // and width of the fields count.
      forEachRecordField(value, [&](const char*, const auto& field) { add(field); });
    }
  }
};

}  // namespace

Json stateDump(const GameState& s, const Pc& pc) {
  Json dump = Json::object();
  forEachField(s, [&](const char* name, const auto& field) {
    using T = std::remove_cvref_t<decltype(field)>;
    // Tested before the general byte arrays, which this type also matches.
    if constexpr (std::is_same_v<T, std::array<uint8_t, 768>>) {
      dump[name] = triples(field);  // paletteWork
    } else if constexpr (IsByteArray<T>::value) {
      dump[name] = isTextField(name) ? Json(textBefore(field)) : toJson(field);
    } else {
      dump[name] = toJson(field);
    }
  });

  // From here on the values come from the PC. They share one object with the game's fields, so a
  // field of the same name would be overwritten.
  const std::optional<uint64_t> frame = pc.frame();
  dump["frame"] = frame ? Json(*frame) : Json(nullptr);
  dump["videoMode"] = pc.videoMode();
  dump["dac"] = triples(pc.dac());
  dump["startAddress"] = pc.startAddress();
  dump["console"] = latin1ToUtf8(pc.console());
  const std::optional<uint8_t> exitCode = pc.exitCode();
  dump["exitCode"] = exitCode ? Json(*exitCode) : Json(nullptr);
  return dump;
}

// Covers the game state alone; the screen, the DAC and the console do not affect it.
uint64_t stateHash(const GameState& s) {
  Fnv1a fnv;
  forEachField(s, [&](const char*, const auto& field) { fnv.add(field); });
  return fnv.hash;
}

}  // namespace isles
