// SPDX-License-Identifier: MIT
#include "support/bad_data_folders.h"

#include <sys/stat.h>

#include <cctype>
#include <stdexcept>

#include "data/pack/packer.h"
#include "support/png_craft.h"
#include "support/text_file.h"

namespace isles::test {

namespace fs = std::filesystem;
using pack::ImageLimit;
using pack::TextFileLimit;
using pack::TiledFileLimit;

// Holds a table of ways to spoil a data folder, each with pieces of the message expected in
// answer, and the helpers that do the damage. A case's function gets the path of a folder and
// changes it in place, so the folder must already hold the files that the case removes, resizes or
// edits. The helpers throw when a change cannot be made, so a case does not go on with an
// unspoiled folder. Many expected texts are fragments, which leaves the rest of a message free to
// vary.
std::string pngClaiming(uint32_t width, uint32_t height, size_t texts) {
  std::string header;
  putBig(header, width);
  putBig(header, height);
  // Bit depth 8 and colour type 3 (palette), then the default compression, filter and interlace
  // methods. The braces make a string of these five bytes.
  header += std::string{8, 3, 0, 0, 0};
  // The palette is 256 entries of three bytes, all black.
  std::string png = "\x89PNG\r\n\x1A\n" + chunk("IHDR", header) + chunk("PLTE", std::string(768, '\0'));
  // One mebibyte of zeros deflates to very little, so 900 such chunks make a small file that would
  // inflate to 900 MiB.
  const std::string text = deflated(std::string(size_t{1} << 20, '\0'));
  // The two zero bytes end the keyword and name compression method 0, as zTXt requires.
  for (size_t i = 0; i < texts; ++i) png += chunk("zTXt", "note" + std::to_string(i) + std::string(2, '\0') + text);
  std::string rows;
  // Ten rows of a filter byte and 12 pixels: the data is that of a 12x10 image whatever size the
  // header claims.
  for (int y = 0; y < 10; ++y) rows += std::string(13, '\0');
  return png + chunk("IDAT", deflated(rows)) + chunk("IEND", "");
}

// mkfifo fails on a path that exists, so the file goes first. Opening a FIFO to read blocks until
// a writer comes, so a reader that does not look at the file type first would hang.
void replaceByFifo(const fs::path& p) {
  fs::remove(p);
  if (mkfifo(p.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
}

void replaceByFolder(const fs::path& p) {
  fs::remove(p);
  fs::create_directory(p);
}

// The target need not exist, which is how a link to nowhere is made. Note that create_symlink
// takes the target before the link.
void replaceByLink(const fs::path& p, const fs::path& target) {
  fs::remove(p);
  fs::create_symlink(target, p);
}

// Replaces the value of the n-th line, counted from 0, that starts with the key and a quoted
// string. The new value goes in unescaped, so it must already be valid inside TOML quotes.
void setTomlString(const fs::path& p, const std::string& key, size_t n, const std::string& value) {
  std::string s = readText(p);
  size_t at = 0;
  for (size_t i = 0; i <= n; ++i) {
    // The line break in the pattern keeps "name" from matching inside a longer key, but also means
    // that a key on the file's very first line is not found. Searching from at + 1 steps past the
    // match before.
    at = s.find("\n" + key + " = \"", at + 1);
    if (at == std::string::npos) throw std::runtime_error(p.string() + " has too few " + key);
  }
  // Skips the line break, the key and the four characters up to the opening quote: for "name"
  // found at 100, the value starts at 109.
  const size_t open = at + key.size() + 5;
  // The old value ends at the next quote, so it must not contain an escaped one.
  const size_t close = s.find('"', open);
  s.replace(open, close - open, value);
  writeText(p, s);
}

// GoogleTest finds this by its name and prints the case's name in place of its raw bytes.
void PrintTo(const BadFolderCase& c, std::ostream* os) { *os << c.name; }

// GoogleTest takes only letters, digits and underscores in a parameter's name, so "maps is a file"
// becomes "maps_is_a_file". Two case names that differ only in punctuation would collide.
std::string testName(const BadFolderCase& c) {
  std::string n = c.name;
  // The cast matters because isalnum is undefined for negative char values.
  for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return n;
}

namespace {

// Growing a file fills it with zeros, which file systems with sparse files need not store, so a
// gigabyte costs little. The file must exist already.
void resize(const fs::path& p, size_t bytes) { fs::resize_file(p, bytes); }

}  // namespace

// The table is built on the first call and lives until the program ends, so references to its
// cases stay valid.
const std::vector<BadFolderCase>& badFolderCases() {
  // clang-format off
  static const std::vector<BadFolderCase> cases{
      {"text file one byte over its limit",
       [](const fs::path& d) { resize(d / "texts.toml", TextFileLimit.bytes + 1); },
       {"texts.toml: is 1048577 bytes; a text file may have at most 1048576 (1 MiB)"}},
      {"texts of a gigabyte",
       [](const fs::path& d) { resize(d / "texts.toml", size_t{1} << 30); },
       {"texts.toml: is 1073741824 bytes"}},
      {"sequences of a gigabyte",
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
         // The folder has files in it, so a plain remove would fail.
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
         // The raw escape byte would act on a terminal, so the message must show it as the four
         // characters \x1B.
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
      // The largest files the limits let through, made of what costs a reader the most.
      {"map of a million nested elements",
       [](const fs::path& d) {
         std::string s = "<?xml version=\"1.0\"?>\n";
         while (s.size() + 8 < (size_t{4} << 20)) s += "<a>";
         // The loop stops at 4194298 bytes, six under the limit, with 1398092 elements opened and
         // none closed.
         writeText(d / "maps/area06.tmx", s);
       },
       {"maps/area06.tmx: line"}},
      {"texts of half a million numbers",
       [](const fs::path& d) {
         std::string s = "item_names = [";
         while (s.size() + 4 < (size_t{1} << 20)) s += "1,";
         // Comes to 1048575 bytes, one under the limit, with 524280 entries; hence the 5 that the
         // expected count starts with.
         writeText(d / "texts.toml", s + "1]\n");
       },
       {"texts.toml: item_names has 5", " entries, must have 21", "texts.toml: no menu"},
       "world", true},
      {"line break in the folder's name",
       [](const fs::path& d) {
         // Two files are removed so that one refusal has to list both problems, under a folder
         // name whose line break is shown as \n.
         fs::remove(d / "texts.toml");
         fs::remove(d / "sequences.toml");
       },
       {"my\\nworld': 2 problems", "texts.toml: missing", "sequences.toml: missing"},
       "my\nworld", true},
  };
  // clang-format on
  return cases;
}

}  // namespace isles::test
