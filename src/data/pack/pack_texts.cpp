// SPDX-License-Identifier: MIT
// texts.toml and sequences.toml, read with toml++. Texts are checked against what the
// game can draw: the font's glyphs (codes 48 to 90), blanks, line breaks where a text may
// have them, and the message box of 3 lines of 38 characters.
#include "data/pack/pack_texts.h"

#include <toml++/toml.h>

#include <algorithm>
#include <string_view>

#include "base/quote.h"

namespace isles::pack {

namespace {

// Turns the strings and numbers of two TOML files into the fixed byte layouts the game reads. Each
// entry is examined in its own `check` call: with a collector a refusal is noted and the next
// entry is tried, without one the PackError reaches the caller. Both readers compare the
// collector's count before and after their work and return nothing if it grew, so a partly filled
// result does not get out. The name prefixes have to be read before the characters, because the
// longest prefix sets the room left for a name.
constexpr uint8_t CarriageReturn = 13;
constexpr uint8_t Blank = 32;
constexpr uint8_t FirstGlyph = 48;
constexpr uint8_t LastGlyph = 90;
constexpr uint8_t BlankGlyph = '@';  // code 64: a drawn blank
constexpr size_t LineLength = 38;
constexpr size_t MaxLines = 3;
// The last byte of each item name's slot is kept for the "$".
constexpr size_t ItemNameLength = ItemNameSize - 1;

// The library's own exception is turned into a PackError here, so a syntax error is reported in
// the same way as a refused value, with its line and column.
toml::table parseToml(const std::filesystem::path& dir, const std::string& name) {
  const std::vector<uint8_t> bytes = readFile(dir, name, TextFileLimit);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  try {
    return toml::parse(text, name);
  } catch (const toml::parse_error& e) {
    throw PackError(shownName(name) + ": line " + std::to_string(e.source().begin.line) + ", column " +
                    std::to_string(e.source().begin.column) + ": " + escaped(e.description(), 120));
  }
}

// The exact size lets callers index up to `count` without another test. The reference points into
// `table`, which must outlive it.
const toml::array& arrayOf(const toml::table& table, const std::string& key, size_t count, const std::string& where) {
  const toml::node* node = table.get(key);
  if (!node) throw PackError(where + ": no " + key + " (an array of " + std::to_string(count) + ")");
  const toml::array* array = node->as_array();
  if (!array) throw PackError(where + ": " + key + " must be an array of " + std::to_string(count));
  if (array->size() != count) {
    throw PackError(where + ": " + key + " has " + std::to_string(array->size()) + " entries, must have " +
                    std::to_string(count));
  }
  return *array;
}

// Takes a pointer because a lookup of an absent key gives null; a missing entry and one of the
// wrong type get different messages.
std::string stringOf(const toml::node* node, const std::string& where) {
  if (!node) throw PackError(where + ": missing (a string)");
  const toml::value<std::string>* s = node->as_string();
  if (!s) throw PackError(where + ": must be a string");
  return s->get();
}

std::string describeCharacter(unsigned char c) {
  std::string s = c >= 33 && c < 127 ? quotedValue(std::string_view(reinterpret_cast<const char*>(&c), 1)) + " " : "";
  s += "(code " + std::to_string(c) + ")";
  if (c == '.') s += "; write \";\", which the font draws as a full stop";
  if (c == '!') s += "; write \"<\", which the font draws as an exclamation mark";
  if (c == '-') s += "; write \"=\", which the font draws as a hyphen";
  if (c == '$') s += ", which ends a text";
  if (c >= 'a' && c <= 'z') s += "; the font has capital letters only";
  if (c == '\n' || c == '\r') s += ": this text must stay on one line";
  return s;
}

// The game's bytes for `s` (without the "$"). Line breaks become carriage returns where
// `breaks` allows them.
std::vector<uint8_t> encode(std::string_view s, const std::string& where, bool breaks) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (breaks && (c == '\n' || c == '\r')) {
      // A carriage return and line feed pair is one break, so the second character is skipped; two
      // line feeds in a row still give two breaks.
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out.push_back(CarriageReturn);
    } else if (c == Blank || (c >= FirstGlyph && c <= LastGlyph)) {
      // "$" is code 36 and falls outside both ranges, so an accepted text cannot hold the
      // character that ends it.
      out.push_back(c);
    } else {
      // The position counts bytes from 0, not letters: an accented letter in UTF-8 is reported at
      // its first byte, with that byte's code.
      throw PackError(where + ": " + quotedValue(s) + ": character " + std::to_string(i) + ", " + describeCharacter(c) +
                      ", has no glyph in the font (codes 48-90, blanks" + (breaks ? " and line breaks" : "") +
                      " only)");
    }
  }
  return out;
}

// For texts encoded without line breaks, where the number of bytes is the length of the line.
// `source` is used only to quote the text as it was written, and `why` completes the sentence.
void checkLineLength(const std::vector<uint8_t>& text, std::string_view source, size_t limit, const std::string& where,
                     const std::string& why) {
  if (text.size() > limit) {
    throw PackError(where + ": " + quotedValue(source) + " has " + std::to_string(text.size()) +
                    " characters, at most " + std::to_string(limit) + " fit" + why);
  }
}

void checkBox(const std::vector<uint8_t>& text, std::string_view source, const std::string& where) {
  // Counting starts at 1, so an empty text is one line, and a break at the very end opens another:
  // three lines followed by a final break count as four and are refused.
  size_t lines = 1;
  size_t length = 0;
  for (const uint8_t c : text) {
    if (c == CarriageReturn) {
      ++lines;
      length = 0;
      continue;
    }
    // Nothing is wrapped: the 39th character of a line is refused, even if the box has lines left.
    if (++length > LineLength) {
      throw PackError(where + ": " + quotedValue(source) + ": line " + std::to_string(lines) + " is longer than the " +
                      std::to_string(LineLength) + " characters of the message box");
    }
  }
  if (lines > MaxLines) {
    throw PackError(where + ": " + quotedValue(source) + " has " + std::to_string(lines) +
                    " lines, the message box shows " + std::to_string(MaxLines));
  }
}

// One run of bytes in the sequence tables: the array under `key` must have `count` entries, each
// from `lo` to `hi` inclusive, stored from `offset` on. The bounds must stay within 0-255, since
// every value is narrowed to one byte.
struct Region {
  const char* key;
  size_t offset;
  size_t count;
  int64_t lo;
  int64_t hi;
};

// The SequenceTables positions the game reads; every other byte stays 0.
constexpr Region ByteRegions[] = {
    {"name_prefix_cycle", 0, 24, 0, 3},  // a NamePrefixes index
    {"monster_counts", 576, 40, 1, 5},   // the monster list holds 5
    {"monster_kinds", 1376, 20, 0, 1},  {"param_b", 1816, 40, 0, 255},
    {"param_a", 1856, 60, 0, 255},      {"param_c", 1916, 20, 0, 255},
};

// The size a place is held to even when the arena map was refused. The message in readPlaces
// spells it out as 42x24, so a change here needs one there.
constexpr size_t ArenaWidth = 42;
constexpr size_t ArenaHeight = 24;

// There is no conversion: a float such as 3.0 or a number in quotes is refused.
int64_t integerOf(const toml::node& node, const std::string& where) {
  const toml::value<int64_t>* v = node.as_integer();
  if (!v) throw PackError(where + ": must be an integer");
  return v->get();
}

// Ten [column, row] pairs, stored as two bytes each: with offset 1776 the pair 9 goes to bytes
// 1794 and 1795, and the next table can start at 1796.
void readPlaces(const toml::table& table, const char* key, size_t offset, const MapSource* arena,
                std::array<uint8_t, SequenceTablesSize>& out, const std::string& file, Refusals* refusals) {
  const toml::array* places = nullptr;
  check(refusals, [&] { places = &arrayOf(table, key, 10, file); });
  // The pointer is still null if arrayOf refused the key, as the exception left before the
  // assignment. The other readers here use the same test.
  if (places == nullptr) return;
  for (size_t i = 0; i < places->size(); ++i) {
    check(refusals, [&] {
      const std::string where = file + ": " + key + "[" + std::to_string(i) + "]";
      const toml::array* pair = (*places)[i].as_array();
      if (!pair || pair->size() != 2) throw PackError(where + ": must be a [column, row] pair");
      const int64_t x = integerOf(*pair->get(0), where);
      const int64_t y = integerOf(*pair->get(1), where);
      const std::string place = where + ": (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      // Done on the 64-bit values, before they are narrowed, so that 256 cannot slip through as 0.
      if (x < 0 || y < 0 || x >= static_cast<int64_t>(ArenaWidth) || y >= static_cast<int64_t>(ArenaHeight)) {
        throw PackError(place + " lies outside the 42x24 arena");
      }
      // The arena may be null or smaller than 42x24; the tile is looked up only where the map has
      // one.
      if (arena != nullptr && x < arena->width && y < arena->height) {
        const uint8_t tile = arena->tile(static_cast<size_t>(x), static_cast<size_t>(y));
        if (tile >= SolidFrom) {
          throw PackError(place + " is on tile " + std::to_string(tile) + " of " + shownName(arena->file) +
                          ", which is solid (95 or above); a monster must stand on a walkable tile");
        }
      }
      // Reached only when the whole pair has passed, so a refused place leaves both bytes at 0.
      out[offset + 2 * i] = static_cast<uint8_t>(x);
      out[offset + 2 * i + 1] = static_cast<uint8_t>(y);
    });
  }
}

// Fills fixed slots of ItemNameSize bytes. The index k counts from 0 and the item number from 1,
// which is why the messages give both.
void readItemNames(const toml::table& table, const std::string& file, Refusals* refusals, Texts& out) {
  const toml::array* items = nullptr;
  check(refusals, [&] { items = &arrayOf(table, "item_names", ItemCount, file); });
  for (size_t k = 0; items != nullptr && k < ItemCount; ++k) {
    check(refusals, [&] {
      const std::string where = file + ": item_names[" + std::to_string(k) + "] (item " + std::to_string(k + 1) + ")";
      const std::string source = stringOf(items->get(k), where);
      std::vector<uint8_t> text = encode(source, where, false);
      // Must come before the resize, which would cut a long name to size without a word.
      checkLineLength(text, source, ItemNameLength, where, " in an item name");
      // Blanks inside the name and the padding behind it become the same drawn blank, so each name
      // fills its slot: "OLD KEY" turns into "OLD@KEY" followed by more "@" up to the "$".
      std::replace(text.begin(), text.end(), Blank, BlankGlyph);
      text.resize(ItemNameLength, BlankGlyph);
      std::copy(text.begin(), text.end(), out.itemNames.begin() + static_cast<ptrdiff_t>(k * ItemNameSize));
      out.itemNames[k * ItemNameSize + ItemNameLength] = '$';
    });
  }
}

// Four texts of one line each (the menu, the name prefixes); returns the length of the
// longest that passed.
size_t readLines(const toml::table& table, const char* key, const std::string& file, Refusals* refusals,
                 std::array<std::vector<uint8_t>, 4>& out) {
  const toml::array* lines = nullptr;
  check(refusals, [&] { lines = &arrayOf(table, key, 4, file); });
  size_t longest = 0;
  for (size_t i = 0; lines != nullptr && i < 4; ++i) {
    check(refusals, [&] {
      const std::string where = file + ": " + key + "[" + std::to_string(i) + "]";
      const std::string source = stringOf(lines->get(i), where);
      // Stored before its length is checked; a line that is too long stays in `out`, but its
      // refusal keeps the whole result from being returned.
      out[i] = encode(source, where, false);
      checkLineLength(out[i], source, LineLength, where, " on a line of the message box");
      // Not reached by a refused line, so the result is at most LineLength.
      longest = std::max(longest, out[i].size());
    });
  }
  return longest;
}

// The names are checked against the longest prefix that passed: the name answer is the
// prefix and the name on one line.
void readCharacters(const toml::table& table, const std::string& file, size_t longestPrefix, Refusals* refusals,
                    Texts& out) {
  const toml::array* characters = nullptr;
  check(refusals, [&] {
    const toml::node* node = table.get("characters");
    const toml::array* array = node ? node->as_array() : nullptr;
    // Requiring an array of tables here is what allows the loop below to use as_table() without a
    // null test.
    if (!array || !array->is_array_of_tables()) {
      throw PackError(file + ": no [[characters]] tables (35 of them, one per character number)");
    }
    if (array->size() != CharacterCount) {
      throw PackError(file + ": has " + std::to_string(array->size()) +
                      " [[characters]] tables, must have 35 (character numbers 0-34)");
    }
    characters = array;
  });
  // The order is also the index into each character's texts, and position 0, the name, is treated
  // differently below.
  static constexpr std::array<const char*, 3> Fields{"name", "job", "help"};
  for (size_t n = 0; characters != nullptr && n < CharacterCount; ++n) {
    const toml::table& character = *characters->get(n)->as_table();
    for (size_t f = 0; f < Fields.size(); ++f) {
      check(refusals, [&] {
        const std::string where = file + ": character " + std::to_string(n) + " " + Fields[f];
        const std::string source = stringOf(character.get(Fields[f]), where);
        // The job and the help text may have line breaks; the name has to stay on the line of its
        // prefix.
        std::vector<uint8_t> text = encode(source, where, f != 0);
        if (f == 0) {
          // Cannot wrap below zero, as the longest prefix has at most LineLength characters. A
          // prefix of 12 leaves 38 - 12 = 26 for the name; if no prefix passed, the full 38 are
          // allowed.
          checkLineLength(text, source, LineLength - longestPrefix, where,
                          " behind the longest name prefix (" + std::to_string(longestPrefix) + " characters) on one " +
                              std::to_string(LineLength) + "-character line");
        } else {
          checkBox(text, source, where);
        }
        out.characters[n][f] = std::move(text);
      });
    }
  }
}

}  // namespace

std::optional<Texts> readTexts(const std::filesystem::path& dir, const std::string& name, Refusals* refusals) {
  // The collector may already hold refusals from other files, so only growth from here on counts
  // against this one.
  const size_t before = refusals ? refusals->count() : 0;
  const std::string file = shownName(name);
  std::optional<toml::table> table;
  // Without a parsed table there is nothing left to check; this is the one refusal that ends the
  // read early.
  if (!check(refusals, [&] { table = parseToml(dir, name); })) return std::nullopt;
  Texts out;
  readItemNames(*table, file, refusals, out);
  // The menu's longest line is of no use to the other checks, so the returned length is dropped.
  readLines(*table, "menu", file, refusals, out.menu);
  const size_t longestPrefix = readLines(*table, "name_prefixes", file, refusals, out.prefixes);
  readCharacters(*table, file, longestPrefix, refusals, out);
  if (refusals != nullptr && refusals->count() != before) return std::nullopt;
  return out;
}

// With no collector the first refusal throws, so the optional always holds a value when it is
// dereferenced.
Texts readTexts(const std::filesystem::path& dir, const std::string& name) { return *readTexts(dir, name, nullptr); }

std::optional<std::array<uint8_t, SequenceTablesSize>> readSequences(const std::filesystem::path& dir,
                                                                     const std::string& name,
                                                                     const MapSource* worldArena,
                                                                     const MapSource* dungeonArena,
                                                                     Refusals* refusals) {
  const size_t before = refusals ? refusals->count() : 0;
  const std::string file = shownName(name);
  std::optional<toml::table> table;
  if (!check(refusals, [&] { table = parseToml(dir, name); })) return std::nullopt;
  // Zero-filled, because the regions and places do not cover the whole table.
  std::array<uint8_t, SequenceTablesSize> out{};
  for (const Region& r : ByteRegions) {
    const toml::array* values = nullptr;
    check(refusals, [&] { values = &arrayOf(*table, r.key, r.count, file); });
    // A region whose array was refused is skipped and the next ones are still checked.
    for (size_t i = 0; values != nullptr && i < r.count; ++i) {
      check(refusals, [&] {
        const std::string where = file + ": " + r.key + "[" + std::to_string(i) + "]";
        const int64_t v = integerOf(*values->get(i), where);
        if (v < r.lo || v > r.hi) {
          throw PackError(where + ": " + std::to_string(v) + " lies outside " + std::to_string(r.lo) + "-" +
                          std::to_string(r.hi));
        }
        out[r.offset + i] = static_cast<uint8_t>(v);
      });
    }
  }
  // The two place tables fill bytes 1776 to 1815, the gap between "monster_kinds" and "param_b".
  readPlaces(*table, "world_places", 1776, worldArena, out, file, refusals);
  readPlaces(*table, "dungeon_places", 1796, dungeonArena, out, file, refusals);
  if (refusals != nullptr && refusals->count() != before) return std::nullopt;
  return out;
}

std::array<uint8_t, SequenceTablesSize> readSequences(const std::filesystem::path& dir, const std::string& name,
                                                      const MapSource& worldArena, const MapSource& dungeonArena) {
  // Both arenas are given here, so places are checked against their tiles as well as the arena's
  // size.
  return *readSequences(dir, name, &worldArena, &dungeonArena, nullptr);
}

}  // namespace isles::pack
