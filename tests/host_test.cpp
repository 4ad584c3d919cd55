// The hosts and the command line: input scripts and demos, the headless host, the state
// dump, the screenshot, the window's key table, the options, and the program's exit codes.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "game/build_config.h"
#include "host/common/host_headless.h"
#include "host/common/input_script.h"
#include "host/common/key_codes.h"
#include "host/common/screenshot.h"
#include "host/common/state_dump.h"
#include "host/native/command_line.h"
#include "host/native/png_screenshot.h"
#include "host/native/run.h"

namespace isles {
namespace {

using Events = std::vector<ScriptEvent>;

// A fresh directory per test, removed afterwards.
struct TempDir {
  std::filesystem::path path;
  // The directory name is made from the suite and test name, so tests do not share one; "Demo" and
  // "IsRefusedAgainstOtherData" give isles_host_Demo_IsRefusedAgainstOtherData. It has to be built
  // while a test is running, because googletest returns a null info pointer at other times.
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("isles_host_") + info->test_suite_name() + "_" + info->name();
    // Names of parameterized tests contain slashes, which would otherwise turn the one directory
    // into a nested path.
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path = std::filesystem::temp_directory_path() / name;
    // A run that was killed never reached its destructor, so leftovers under the same name are
    // cleared before the test starts.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    // The overload with an error code reports failure without throwing, which matters because an
    // exception leaving a destructor would end the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  // Writes the text in binary mode, so line ends reach the reader exactly as given. The unnamed
  // stream is destroyed at the end of its statement, so the file is flushed and closed before the
  // path is returned.
  std::filesystem::path file(const std::string& name, const std::string& text) const {
    const auto p = path / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
};

// Returns the bytes unchanged. A file that cannot be opened yields an empty string, so a caller
// that must tell missing from empty has to check for existence itself.
std::string readText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A ScriptError is not caught here, so a script that is refused by mistake fails the calling test
// with that exception.
Events parse(const std::string& text) { return parseInputScript(text, "s.txt").events; }

// Turns the exception into a string that can be compared. An accepted script returns "(accepted)",
// which matches no expected message and so shows up plainly in a failure.
std::string refusal(const std::string& text) {
  try {
    parseInputScript(text, "s.txt");
  } catch (const ScriptError& e) {
    return e.what();
  }
  return "(accepted)";
}

// ---------------------------------------------------------------- input scripts

struct ScriptCase {
  const char* text;
  // The whole event list in order, as pairs of frame and byte; order within one frame counts in
  // the comparison.
  Events expected;
};

class ScriptForms : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptForms, ExpandToTheBytesOfTheKeyboard) {
  EXPECT_EQ(parse(GetParam().text), GetParam().expected) << GetParam().text;
}

// A release code is the press code with the top bit set, so A is 0x1E down and 0x9E up, and a tap
// puts the release one frame after the press. In "5 type Hi" frame 5 gets Shift then H, frame 6
// releases H then Shift, and i follows at frames 7 and 8 without Shift. The lambda supplies the
// test names, which googletest requires to be unique within the suite and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    InputScript, ScriptForms,
    ::testing::Values(
        ScriptCase{"5 down A", {{5, 0x1E}}}, ScriptCase{"5 up A", {{5, 0x9E}}},
        ScriptCase{"5 tap Enter", {{5, 0x1C}, {6, 0x9C}}}, ScriptCase{"5 byte 0x2a", {{5, 0x2A}}},
        ScriptCase{"5 byte 0xE0", {{5, 0xE0}}}, ScriptCase{"5 byte 7", {{5, 0x07}}},
        // Key names in any case.
        ScriptCase{"5 DOWN esc", {{5, 0x01}}}, ScriptCase{"5 Tap sPaCe", {{5, 0x39}, {6, 0xB9}}},
        ScriptCase{"5 down f12", {{5, 0x58}}}, ScriptCase{"5 down kp8", {{5, 0x48}}},
        ScriptCase{"5 down Backquote", {{5, 0x29}}},
        // Extended keys: the prefix before make and break codes alike.
        ScriptCase{"5 down Up", {{5, 0xE0}, {5, 0x48}}}, ScriptCase{"5 up up", {{5, 0xE0}, {5, 0xC8}}},
        ScriptCase{"5 tap PageDown", {{5, 0xE0}, {5, 0x51}, {6, 0xE0}, {6, 0xD1}}},
        ScriptCase{"5 down RCtrl", {{5, 0xE0}, {5, 0x1D}}}, ScriptCase{"5 up RAlt", {{5, 0xE0}, {5, 0xB8}}},
        ScriptCase{"5 down KPEnter", {{5, 0xE0}, {5, 0x1C}}}, ScriptCase{"5 down Delete", {{5, 0xE0}, {5, 0x53}}},
        // Typing: one character every 2 frames; Shift held around capitals and symbols.
        ScriptCase{"5 type ab", {{5, 0x1E}, {6, 0x9E}, {7, 0x30}, {8, 0xB0}}},
        ScriptCase{"5 type Hi", {{5, 0x2A}, {5, 0x23}, {6, 0xA3}, {6, 0xAA}, {7, 0x17}, {8, 0x97}}},
        ScriptCase{"0 type a b", {{0, 0x1E}, {1, 0x9E}, {2, 0x39}, {3, 0xB9}, {4, 0x30}, {5, 0xB0}}},
        ScriptCase{"0 type 1!", {{0, 0x02}, {1, 0x82}, {2, 0x2A}, {2, 0x02}, {3, 0x82}, {3, 0xAA}}},
        ScriptCase{"0 type ;:", {{0, 0x27}, {1, 0xA7}, {2, 0x2A}, {2, 0x27}, {3, 0xA7}, {3, 0xAA}}},
        ScriptCase{"0 type ?/", {{0, 0x2A}, {0, 0x35}, {1, 0xB5}, {1, 0xAA}, {2, 0x35}, {3, 0xB5}}},
        // Comments, blank lines, CRLF line ends and the demo header are skipped.
        ScriptCase{"# a script\n\n  \r\n3 down A  # press\r\n#! isles-demo version=1 data=0000000000000000\n",
                   {{3, 0x1E}}},
        // Events of one frame in file order; a tap's release comes after what the file
        // already put in that frame, and before what it puts there later.
        ScriptCase{"3 down B\n3 down A", {{3, 0x30}, {3, 0x1E}}},
        ScriptCase{"10 tap A\n11 down B", {{10, 0x1E}, {11, 0x9E}, {11, 0x30}}},
        ScriptCase{"10 type AB\n11 down C\n11 up C",
                   {{10, 0x2A},
                    {10, 0x1E},
                    {11, 0x9E},
                    {11, 0xAA},
                    {11, 0x2E},
                    {11, 0xAE},
                    {12, 0x2A},
                    {12, 0x30},
                    {13, 0xB0},
                    {13, 0xAA}}},
        ScriptCase{"", {}}),
    [](const auto& tc) { return test::spelledName(tc.param.text); });

// Checks that the two lookups agree: the key that types a character must be the key the script
// names by that character. The set then proves that no two of the 36 characters share a make code.
TEST(InputScript, EveryLetterAndDigitTypesItsOwnKey) {
  const std::string chars = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::set<uint8_t> makes;
  for (const char c : chars) {
    const auto typed = keyForCharacter(c);
    // This must be an ASSERT, since the lines below dereference the optional.
    ASSERT_TRUE(typed) << c;
    EXPECT_FALSE(typed->shift) << c;
    makes.insert(typed->key.make);
    const std::string name(1, c);
    EXPECT_EQ(keyByName(name), typed->key) << c;  // the key named by the same letter
  }
  EXPECT_EQ(makes.size(), chars.size());
}

struct RefusalCase {
  const char* text;
  // The complete expected message, including the script name and the line number in front.
  const char* message;
};

class ScriptRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ScriptRefusals, NameTheLine) { EXPECT_EQ(refusal(GetParam().text), GetParam().message); }

INSTANTIATE_TEST_SUITE_P(
    InputScript, ScriptRefusals,
    ::testing::Values(
        RefusalCase{"# keys\n\n1 down A\n12 down Spcae", "s.txt:4: unknown key 'Spcae'"},
        RefusalCase{"1 tap Shift", "s.txt:1: unknown key 'Shift'"},
        RefusalCase{"x1 down A", "s.txt:1: bad frame number 'x1'"},
        RefusalCase{"-1 down A", "s.txt:1: bad frame number '-1'"},
        RefusalCase{"1.5 down A", "s.txt:1: bad frame number '1.5'"},
        RefusalCase{"99999999999999999999999 down A", "s.txt:1: bad frame number '99999999999999999999999'"},
        RefusalCase{"10 down A\n10 up A\n5 down B", "s.txt:3: frame 5 comes before frame 10 of an earlier line"},
        RefusalCase{"1 press A", "s.txt:1: unknown verb 'press'"},
        RefusalCase{"1", "s.txt:1: missing event after the frame number"},
        RefusalCase{"1 down", "s.txt:1: missing key"},
        RefusalCase{"1 down A B", "s.txt:1: unexpected 'B' at the end of the line"},
        RefusalCase{"1 byte", "s.txt:1: missing byte"}, RefusalCase{"1 byte 0x100", "s.txt:1: bad byte '0x100'"},
        RefusalCase{"1 byte 256", "s.txt:1: bad byte '256'"}, RefusalCase{"1 byte 0xg1", "s.txt:1: bad byte '0xg1'"},
        RefusalCase{"1 byte 0x", "s.txt:1: bad byte '0x'"}, RefusalCase{"1 type", "s.txt:1: missing text to type"},
        RefusalCase{"1 type caf\xc3\xa9", "s.txt:1: cannot type '\\xC3': no key types it"},
        RefusalCase{"1 type a\tb", "s.txt:1: cannot type '\\t': no key types it"},
        RefusalCase{"#! isles-demo version=1.0.0 data=xyz\n",
                    "s.txt:1: bad demo header: data 'xyz' is not 16 hex digits"},
        RefusalCase{"#! isles-demo version=1.0.0\n", "s.txt:1: bad demo header: it does not name the data (data=...)"}),
    [](const auto& tc) { return test::spelledName(tc.param.text); });

TEST(InputScript, ReadsAFileAndNamesItInRefusals) {
  TempDir dir;
  const auto good = dir.file("good.txt", "1 tap A\n");
  EXPECT_EQ(readInputScript(good).events, (Events{{1, 0x1E}, {2, 0x9E}}));

  const auto bad = dir.file("bad.txt", "1 tap A\n2 tap Spcae\n");
  // The exception is caught by hand because its text is checked too, not only its type.
  try {
    readInputScript(bad);
    FAIL() << "accepted";
  } catch (const ScriptError& e) {
    // The message carries the path as it was passed in, not just the file name.
    EXPECT_EQ(std::string(e.what()), bad.string() + ":2: unknown key 'Spcae'");
  }
  // A file that cannot be read is reported with the same exception type as a bad line, so one
  // handler covers both.
  EXPECT_THROW(readInputScript(dir.path / "missing.txt"), ScriptError);
}

TEST(InputScript, DefaultFrameLimitIs70FramesAfterTheLastEvent) {
  // With no events the count starts from zero, so a run without input still gets 70 frames.
  EXPECT_EQ(defaultFrameLimit({}), 70u);
  EXPECT_EQ(defaultFrameLimit(parse("10 tap A\n20 down B")), 90u);
  // Typing takes two frames a character: A goes down at 20 and up at 21, B down at 22 and up at
  // 23, so the limit is 23 + 70 = 93.
  EXPECT_EQ(defaultFrameLimit(parse("20 type AB")), 93u);  // the last release, at 23
}

// ---------------------------------------------------------------- demos

TEST(Demo, ARecordingParsesBackToTheBytesRecorded) {
  // The sample has a press and release in one frame, an extended key with its prefix, and 0xFF, a
  // value that is not an ordinary press code. Each byte gets a line of its own, so all must come
  // back in the same order.
  const Events recorded{{0, 0x1E}, {0, 0x9E}, {7, 0xE0}, {7, 0x48}, {300, 0xFF}};
  std::string text = demoHeaderLine("1.0.0", 0x0123456789abcdefull) + "\n";
  for (const ScriptEvent& e : recorded) text += demoByteLine(e) + "\n";
  EXPECT_EQ(demoByteLine({7, 0x48}), "7 byte 0x48");

  const InputScript demo = parseInputScript(text, "demo.txt");
  EXPECT_EQ(demo.events, recorded);
  // The header is optional, so its presence is asserted before it is dereferenced.
  ASSERT_TRUE(demo.header);
  EXPECT_EQ(demo.header->version, "1.0.0");
  EXPECT_EQ(demo.header->dataHash, 0x0123456789abcdefull);
}

TEST(Demo, IsRefusedAgainstOtherData) {
  const InputScript demo =
      parseInputScript("#! isles-demo version=1.0.0 data=0123456789abcdef\n1 byte 0x1e\n", "d.txt");
  // The call returns nothing; a match is shown only by the absence of an exception.
  EXPECT_NO_THROW(checkDemoData(demo, 0x0123456789abcdefull, "d.txt"));
  try {
    checkDemoData(demo, 0xfedcba9876543210ull, "d.txt");
    FAIL() << "a demo of other data was accepted";
  } catch (const ScriptError& e) {
    const std::string message = e.what();
    // A search that starts at position 0 and gives 0 means the message begins with the file name.
    // The next two checks ask for both hashes, so a reader can see which data the demo wants and
    // which is there.
    EXPECT_EQ(message.rfind("d.txt: ", 0), 0u) << message;
    EXPECT_NE(message.find("0123456789abcdef"), std::string::npos) << message;
    EXPECT_NE(message.find("fedcba9876543210"), std::string::npos) << message;
  }
  // A plain script carries no data hash and plays on any data; so does a shebang-like
  // first line of something else.
  EXPECT_NO_THROW(checkDemoData(parseInputScript("1 tap A\n", "s.txt"), 42, "s.txt"));
  EXPECT_NO_THROW(checkDemoData(parseInputScript("#! other data=zz\n1 tap A\n", "s.txt"), 42, "s.txt"));
}

// ---------------------------------------------------------------- headless host

// Records which bytes arrive at port 0x60 in which frame.
struct KeyProbe {
  // Pairs of frame number and byte, in order of arrival.
  std::vector<std::pair<uint64_t, uint8_t>> seen;
};

TEST(HeadlessHost, PushesEachFramesBytesAtItsRetraceAndEndsAtTheLimit) {
  // The two bytes of frame 2 check that several bytes in one frame each cause their own interrupt
  // and are not merged. The limit of 8 lies beyond the last event, so every byte is delivered
  // before the run ends.
  HeadlessHost host({{2, 0x1E}, {2, 0x9E}, {5, 0x39}}, 8);
  Pc pc(host, std::filesystem::temp_directory_path());
  KeyProbe probe;
  // The handler stands in for the game's keyboard routine. If an interrupt came before the first
  // frame, the frame would be recorded as 999 and the comparison at the end would fail.
  const FarPtr routine = pc.registerRoutine([&] {
    probe.seen.emplace_back(pc.frame().value_or(999), pc.in(0x60));
    // Tells the interrupt controller that the interrupt is finished. On a PC it holds back further
    // keyboard interrupts until this is sent, so the later bytes depend on it.
    pc.out(0x20, 0x20);
  });
  pc.dosSetVector(Pc::KeyboardVector, routine);

  bool ended = false;
  try {
    // Polling the display status port is what moves time on here, and the host ends the run by
    // throwing out of one of these reads. The loop is bounded so that a host that never stops
    // fails the test and does not hang it.
    for (int i = 0; i < 100000; ++i) pc.in(0x3DA);
  } catch (const RunEnded& e) {
    // RunEnded can carry other reasons, so catching it is not enough; the reason must be the frame
    // limit.
    ended = e.why == RunEnded::Why::FrameLimit;
  }
  EXPECT_TRUE(ended);
  // The limit is the number of the last frame reached, not a count: a limit of 8 runs through
  // frames 0 to 8.
  EXPECT_EQ(pc.frame(), std::optional<uint64_t>(8));
  const std::vector<std::pair<uint64_t, uint8_t>> expected{{2, 0x1E}, {2, 0x9E}, {5, 0x39}};
  EXPECT_EQ(probe.seen, expected);
}

TEST(HeadlessHost, ReportsEveryRetraceToItsObserverAndForwardsConsoleText) {
  std::vector<uint64_t> frames;
  std::string console;
  HeadlessHost host(
      {}, 3, [&](const Pc&, uint64_t f) { frames.push_back(f); }, [&](std::string_view t) { console += t; });
  Pc pc(host, std::filesystem::temp_directory_path());
  // The text follows the DOS convention of ending at a dollar sign, which is a terminator and must
  // not reach the console.
  static const uint8_t text[] = "HELLO$";
  pc.dosPrint(text);
  // The loop has no end of its own; only the exception at the limit leaves it. Limit 3 gives four
  // observer calls, for frames 0, 1, 2 and 3.
  EXPECT_THROW(
      {
        for (;;) pc.in(0x3DA);
      },
      RunEnded);
  EXPECT_EQ(frames, (std::vector<uint64_t>{0, 1, 2, 3}));
  EXPECT_EQ(console, "HELLO");
}

// ---------------------------------------------------------------- state dump

struct NoInputHost : Host {
  // Does nothing at a retrace, so it neither sends keys nor ends a run. It suits tests that set up
  // the machine directly and then look at it.
  void retrace(Pc&, uint64_t) override {}
};

struct DumpFixture : ::testing::Test {
  TempDir dir;
  // The data blocks come from the test fixture and not from the built-in data, so the expected
  // values below belong to that small world.
  DataBlocks data = test::FixtureWorld().build();
};

TEST_F(DumpFixture, HoldsEveryFieldAndTheMachine) {
  // Stopped during the name entry: "HI" typed, no Enter.
  const RunResult r = runHeadless(parse("10 type HI"), 40, data, dir.path);
  // A reference into the result, so r has to outlive it. Typing "HI" from frame 10 ends with a
  // release at frame 13, well before the stop at 40.
  const auto& d = r.dump;

  // Walks the fields of the state itself, so a field that the walk visits but the dump leaves out
  // fails here under its own name, without a list to maintain in the test.
  forEachField(r.state, [&](const char* name, const auto&) { EXPECT_TRUE(d.contains(name)) << name; });
  // These describe the machine and the run and do not come from the walk over the game state, so
  // they are listed by hand.
  for (const char* name : {"frame", "videoMode", "dac", "startAddress", "console", "exitCode"}) {
    EXPECT_TRUE(d.contains(name)) << name;
  }

  EXPECT_EQ(d["playerName"], "HI");
  EXPECT_TRUE(d["foundText"].is_string());
  EXPECT_TRUE(d["answerBuffer"].is_string());
  EXPECT_EQ(d["nameLength"], 2);
  EXPECT_EQ(d["viewX"], 101);
  EXPECT_EQ(d["lastScancode"], 255);

  ASSERT_TRUE(d["inventory"].is_array());
  EXPECT_EQ(d["inventory"].size(), 21u);
  // The size is asserted first because the next line indexes the first element.
  ASSERT_EQ(d["monsterList"].size(), MonsterCapacity);
  EXPECT_TRUE(d["monsterList"][0].contains("frameOffset"));
  ASSERT_EQ(d["exitList"].size(), ListCapacity);
  EXPECT_TRUE(d["exitList"][0].contains("arrivalX"));
  EXPECT_TRUE(d["currentMap"].contains("bank"));
  EXPECT_EQ(d["currentMap"]["offset"], r.state.currentMap.offset);
  EXPECT_TRUE(d["oldTimerVector"].contains("segment"));

  ASSERT_EQ(d["paletteWork"].size(), 256u);
  EXPECT_EQ(d["paletteWork"][5].size(), 3u);
  // The state keeps the palette as one flat run of bytes, while the dump groups it in threes.
  // Component 1 of colour 5 is therefore byte 5 * 3 + 1 = 16.
  EXPECT_EQ(d["paletteWork"][5][1], r.state.paletteWork[16]);
  ASSERT_EQ(d["dac"].size(), 256u);
  // The dump shows the 6-bit values held by the DAC, not the 8-bit ones of a screenshot, where 57
  // would become 231.
  EXPECT_EQ(d["dac"][129], nlohmann::ordered_json({0, 14, 57}));

  EXPECT_EQ(d["frame"], 40);
  EXPECT_EQ(d["videoMode"], 0x13);
  // The run was stopped by the frame limit, so the game has not exited and there is no code to
  // report.
  EXPECT_TRUE(d["exitCode"].is_null());
  EXPECT_EQ(d["console"], "");
}

TEST(StateDump, TextsStopAtTheirDollarAndStayValidText) {
  GameState s;
  const std::string name = "AB$CD";
  std::copy(name.begin(), name.end(), s.playerName.begin());
  s.foundText.fill('Q');  // no "$" at all: the whole buffer
  // A byte above 0x7F is not valid UTF-8 alone. The dump treats its value as a code point, so 0xE9
  // becomes the two bytes C3 A9.
  s.answerBuffer[0] = 0xE9;
  s.answerBuffer[1] = '$';
  NoInputHost host;
  const Pc pc(host, std::filesystem::temp_directory_path());
  const auto d = stateDump(s, pc);
  EXPECT_EQ(d["playerName"], "AB");
  EXPECT_EQ(d["foundText"], std::string(40, 'Q'));
  EXPECT_EQ(d["answerBuffer"], "\xc3\xa9");
  // The JSON library throws when it serializes a string that is not valid UTF-8, so this proves
  // that the texts were converted.
  EXPECT_NO_THROW((void)d.dump());
}

TEST(StateDump, HashFollowsEveryFieldAndByte) {
  const GameState base;
  const uint64_t h = stateHash(base);
  // A separately built state must hash the same, so the hash depends on the contents and not on
  // the object.
  EXPECT_EQ(stateHash(GameState{}), h);

  // Each copy differs from the base in one place only: the low byte and the high byte of one word,
  // another single field, a member of a record inside an array, and a byte inside a text.
  GameState low = base, high = base, last = base, record = base, text = base;
  low.viewX = 1;
  high.viewX = 256;  // the high byte of a word counts as well
  last.paramCCursor = 1;
  record.monsterList[4].frameOffset = 1;
  text.playerName[19] = 1;
  std::set<uint64_t> hashes{h};
  for (const GameState* s : {&low, &high, &last, &record, &text}) hashes.insert(stateHash(*s));
  // The base and five variants make six. A smaller set would mean that a change went unnoticed or
  // that two different changes gave the same hash.
  EXPECT_EQ(hashes.size(), 6u);
}

// ---------------------------------------------------------------- screenshot

// Reads an 8-bit palette PNG; false when it is anything else.
bool readIndexedPng(const std::string& file, std::vector<uint8_t>& pixels, std::vector<uint8_t>& palette) {
  FILE* fp = std::fopen(file.c_str(), "rb");
  if (fp == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // It is changed after setjmp and read after a possible longjmp. Without volatile its value would
  // then be indeterminate.
  volatile bool ok = false;
  std::vector<png_bytep> rows(ScreenHeight);
  pixels.assign(64000, 0);
  // The row pointers lead straight into the caller's buffer, so libpng decodes in place and no
  // copy is needed.
  for (size_t y = 0; y < ScreenHeight; ++y) rows[y] = pixels.data() + y * ScreenWidth;
  // libpng reports errors by jumping back here with a nonzero value. The block is then skipped, ok
  // stays false, and control still reaches the cleanup below. The vectors are set up before this
  // point, so the jump does not pass over their destructors.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, fp);
    png_read_info(png, info);
    png_colorp plte = nullptr;
    int entries = 0;
    // The format is checked before any row is read, because the rows have room for exactly one
    // byte per pixel at this width.
    if (png_get_image_width(png, info) == ScreenWidth && png_get_image_height(png, info) == ScreenHeight &&
        png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8 &&
        png_get_PLTE(png, info, &plte, &entries) != 0 && entries == 256) {
      palette.clear();
      for (int i = 0; i < entries; ++i) {
        palette.push_back(plte[i].red);
        palette.push_back(plte[i].green);
        palette.push_back(plte[i].blue);
      }
      png_read_image(png, rows.data());
      // Set only once the image has been read, so a file that is cut short counts as a failure.
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(fp);
  return ok;
}

TEST(Screenshot, ShowsThePictureFromTheStartAddressThroughTheDac) {
  TempDir dir;
  NoInputHost host;
  Pc pc(host, dir.path);
  pc.biosSetMode(0x13);
  auto vram = pc.videoMemory();
  // The first term repeats every 256 bytes; the second shifts the pattern by one for each such
  // block. Bytes 0 and 256 hold 0 and 1, so a picture taken from an address wrong by 256 would
  // still be noticed.
  for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  // Start address 0x0150: the picture begins 4 * 0x150 bytes in.
  pc.out(0x3D4, 0x0C);
  // The display controller takes a register number at 0x3D4 and its value at 0x3D5. Register 0x0C
  // holds the high byte of the start address and 0x0D the low byte, so 0x01 and 0x50 make 0x150.
  pc.out(0x3D5, 0x01);
  pc.out(0x3D4, 0x0D);
  pc.out(0x3D5, 0x50);
  // Selects colour 0 for writing. The data port then steps by itself through red, green and blue
  // and on to the next colour, so 768 writes fill all 256. The remainder keeps each value within 6
  // bits.
  pc.out(0x3C8, 0);
  for (int i = 0; i < 768; ++i) pc.out(0x3C9, static_cast<uint8_t>(i % 64));

  const Screenshot shot = captureScreen(pc);
  const size_t start = 4 * 0x150;
  // The first two pixels, both sides of the first row break at 319 and 320, and the last pixel, so
  // a wrong row length shows. The last one reads byte 1344 + 63999 = 65343, just short of 65536,
  // so the picture does not wrap.
  for (const size_t i : {size_t{0}, size_t{1}, size_t{319}, size_t{320}, size_t{63999}}) {
    EXPECT_EQ(shot.pixels[i], vram[start + i]) << i;
  }
  for (size_t i = 0; i < 768; ++i) {
    const auto c = static_cast<uint8_t>(i % 64);
    // The two top bits are repeated at the bottom, so full brightness stays full: 63 gives 252 + 3
    // = 255, where a plain shift would stop at 252. In the same way 32 gives 128 + 2 = 130.
    EXPECT_EQ(shot.palette[i], static_cast<uint8_t>((c << 2) | (c >> 4))) << i;
  }
  EXPECT_EQ(expandComponent(63), 255);
  EXPECT_EQ(expandComponent(1), 4);
  EXPECT_EQ(expandComponent(32), 130);

  const auto file = dir.path / "shot.png";
  writePng(shot, file);
  std::vector<uint8_t> pixels, palette;
  ASSERT_TRUE(readIndexedPng(file.string(), pixels, palette)) << "not an 8-bit indexed 320x200 PNG";
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), shot.pixels.begin()));
  EXPECT_TRUE(std::equal(palette.begin(), palette.end(), shot.palette.begin()));

  // Missing parent directories are not created; the write fails with an exception.
  EXPECT_THROW(writePng(shot, dir.path / "no" / "such" / "dir.png"), ScreenshotError);
}

// ---------------------------------------------------------------- the command line

CommandLine parseArgs(std::vector<std::string_view> args) { return parseCommandLine(args); }

// Works like refusal above, but for the command line: the message of the UsageError, or a text
// that equals no message.
std::string usageRefusal(std::vector<std::string_view> args) {
  try {
    parseCommandLine(args);
  } catch (const UsageError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(CommandLine, ReadsTheOptions) {
  const CommandLine none = parseArgs({});
  EXPECT_EQ(none.action, CommandLine::Action::Run);
  EXPECT_EQ(none.options.mode, RunOptions::Mode::Window);
  EXPECT_FALSE(none.options.window.scale) << "unset: the settings file or the default decides";
  EXPECT_FALSE(none.options.frames);
  EXPECT_FALSE(none.options.saveDir);

  // Values are accepted both as the next argument and after an equals sign; this call mixes the
  // two forms.
  const CommandLine headless = parseArgs({"--headless", "--input", "s.txt", "--frames=400", "--dump-state", "d.json",
                                          "--screenshot", "p.png", "--trace", "t.txt", "--data", "w"});
  EXPECT_EQ(headless.options.mode, RunOptions::Mode::Headless);
  EXPECT_EQ(headless.options.input, std::filesystem::path("s.txt"));
  EXPECT_EQ(headless.options.frames, std::optional<uint64_t>(400));
  EXPECT_EQ(headless.options.dumpState, std::filesystem::path("d.json"));
  EXPECT_EQ(headless.options.screenshot, std::filesystem::path("p.png"));
  EXPECT_EQ(headless.options.trace, std::filesystem::path("t.txt"));
  EXPECT_EQ(headless.options.data, std::filesystem::path("w"));

  // Zero is a real limit and must stay distinct from an option that was not given, which is why
  // the field is optional.
  EXPECT_EQ(parseArgs({"--headless", "--frames", "0"}).options.frames, std::optional<uint64_t>(0));

  const CommandLine window =
      parseArgs({"--scale", "5", "--fullscreen", "--integer-scaling", "--record", "r.txt", "--stats", "--input",
                 "demo.txt", "--config", "my.toml", "--save-dir", "saves", "--controller-script", "pad.txt"});
  EXPECT_EQ(window.options.mode, RunOptions::Mode::Window);
  EXPECT_EQ(window.options.window.scale, std::optional<int>(5));
  EXPECT_EQ(window.options.window.settings, std::filesystem::path("my.toml"));
  EXPECT_EQ(window.options.saveDir, std::filesystem::path("saves"));
  EXPECT_EQ(window.options.controllerScript, std::filesystem::path("pad.txt"));
  EXPECT_TRUE(window.options.window.fullscreen);
  EXPECT_TRUE(window.options.window.integerScaling);
  EXPECT_TRUE(window.options.stats);
  EXPECT_EQ(window.options.record, std::filesystem::path("r.txt"));

  const CommandLine timedemo = parseArgs({"--timedemo", "demo.txt"});
  // The option sets the mode and also supplies the demo file, which ends up in the same input
  // field that --input fills.
  EXPECT_EQ(timedemo.options.mode, RunOptions::Mode::TimeDemo);
  EXPECT_EQ(timedemo.options.input, std::filesystem::path("demo.txt"));

  EXPECT_EQ(parseArgs({"--help"}).action, CommandLine::Action::Help);
  // A request for the version takes over even when it follows an option that belongs to a run.
  EXPECT_EQ(parseArgs({"--frames", "3", "--version"}).action, CommandLine::Action::Version);
}

struct UsageCase {
  // The views point at string literals, which live for the whole program, so the cases can be
  // stored and copied freely.
  std::vector<std::string_view> args;
  const char* message;
};

class CommandLineRefusals : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CommandLineRefusals, NameTheOption) { EXPECT_EQ(usageRefusal(GetParam().args), GetParam().message); }

// The scale is tried at 0 and 17, just outside its range of 1 to 16. In "--frames -5" the second
// argument is taken as the value and refused as a number, not as an unknown option. A value that
// is absent and one that is empty get different messages. The last cases are valid options that do
// not go together.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, CommandLineRefusals,
    ::testing::Values(
        UsageCase{{"--bogus"}, "isles: unknown option '--bogus' (see --help)"},
        UsageCase{{"stray"}, "isles: unexpected argument 'stray' (see --help)"},
        UsageCase{{"--scale"}, "isles: --scale needs a value (see --help)"},
        UsageCase{{"--scale", "0"}, "isles: --scale needs a whole number from 1 to 16, not '0' (see --help)"},
        UsageCase{{"--scale", "17"}, "isles: --scale needs a whole number from 1 to 16, not '17' (see --help)"},
        UsageCase{{"--scale=x"}, "isles: --scale needs a whole number from 1 to 16, not 'x' (see --help)"},
        UsageCase{{"--frames", "-5"}, "isles: --frames needs a whole number of frames, not '-5' (see --help)"},
        UsageCase{{"--frames", "12abc"}, "isles: --frames needs a whole number of frames, not '12abc' (see --help)"},
        UsageCase{{"--frames", "1", "--frames", "2"}, "isles: --frames is given twice (see --help)"},
        UsageCase{{"--input"}, "isles: --input needs a value (see --help)"},
        UsageCase{{"--input="}, "isles: --input needs a file name (see --help)"},
        UsageCase{{"--fullscreen=yes"}, "isles: --fullscreen takes no value (see --help)"},
        UsageCase{{"--headless"}, "isles: --headless needs --input FILE or --frames N (see --help)"},
        UsageCase{{"--headless", "--frames", "9", "--record", "r.txt"},
                  "isles: --record works only in the window, not with --headless (see --help)"},
        UsageCase{{"--timedemo", "d.txt", "--input", "s.txt"},
                  "isles: --timedemo plays the demo it names; it takes no --input (see --help)"}),
    [](const auto& tc) {
      // The arguments are joined with spaces so that the value is part of the test name too;
      // otherwise the cases for --scale 0 and --scale 17 would clash.
      std::string line;
      for (const std::string_view arg : tc.param.args) line += std::string(arg) + " ";
      return test::spelledName(line);
    });

// ---------------------------------------------------------------- the program

struct Outcome {
  // Keeps -1 when the command did not end normally. A real exit code lies between 0 and 255, so
  // the two cannot be confused.
  int exitCode = -1;
  std::string out, err;
};

// Runs the real program through the shell inside the test's directory, so plain file names in args
// refer to files made there. The shell splits args into words, and env stands in front of the
// program as a prefix command. Both output streams go to files that are read back afterwards.
Outcome runBinary(const TempDir& dir, const std::string& args, const std::string& env = "") {
  const auto out = dir.path / "stdout.txt";
  const auto err = dir.path / "stderr.txt";
  const std::string command = "cd '" + dir.path.string() + "' && " + env + " '" + ISLES_BINARY + "' " + args + " >'" +
                              out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  Outcome o;
  // The result of system is a wait status, not an exit code, so the code has to be extracted, and
  // only if the shell ended by exiting.
  if (status != -1 && WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
  o.out = readText(out);
  o.err = readText(err);
  return o;
}

TEST(Program, RefusesABadScriptWithExitCode2) {
  TempDir dir;
  dir.file("s.txt", "10 type HI\n12 down Spcae\n");
  const Outcome o = runBinary(dir, "--headless --input s.txt");
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.err, "isles: s.txt:2: unknown key 'Spcae'\n");
  EXPECT_EQ(o.out, "");
}

TEST(Program, RefusesABadOptionWithExitCode2) {
  TempDir dir;
  for (const char* args : {"--bogus", "--headless", "--scale 0", "--frames"}) {
    const Outcome o = runBinary(dir, args);
    EXPECT_EQ(o.exitCode, 2) << args;
    // Exactly one line end means exactly one line of message, with no usage text after it.
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << args << ": " << o.err;
  }
}

TEST(Program, PlaysADemoOfItsOwnDataAndRefusesOneOfOtherData) {
  TempDir dir;
  // The hash is computed from the built-in data at run time, so this demo stays valid when that
  // data changes.
  dir.file("own.txt", demoHeaderLine("1.0.0", builtInData().hash()) + "\n5 byte 0x1e\n");
  // No frame limit is given, so exit code 0 also shows that a headless run ends by itself once the
  // demo is over.
  const Outcome own = runBinary(dir, "--headless --input own.txt");
  EXPECT_EQ(own.exitCode, 0) << own.err;

  dir.file("other.txt", "#! isles-demo version=1.0.0 data=0000000000000001\n5 byte 0x1e\n");
  const Outcome other = runBinary(dir, "--headless --input other.txt");
  EXPECT_EQ(other.exitCode, 2);
  EXPECT_NE(other.err.find("0000000000000001"), std::string::npos) << other.err;
}

TEST(Program, RefusesDataThatDoesNotPackWithExitCode2) {
  TempDir dir;
  // The directory exists but holds nothing, so the refusal concerns its contents and not a wrong
  // path.
  std::filesystem::create_directories(dir.path / "empty");
  const Outcome o = runBinary(dir, "--headless --frames 10 --data empty --dump-state d.json");
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  // A dump was asked for, and its absence shows that the run was refused before any output was
  // written.
  EXPECT_FALSE(std::filesystem::exists(dir.path / "d.json"));
}

// A window run refused for want of a display leaves nothing behind in the player's home.
TEST(Program, WithoutADisplaySaysSoInOneSentence) {
  TempDir dir;
  const std::string home = (dir.path / "home").string();
  std::filesystem::create_directories(home);
  // Both display variables are removed, so neither X11 nor Wayland can be found. With the XDG
  // variables gone too, their default folders lie under HOME, which points at an empty directory,
  // so the last check would see any file made there.
  const Outcome o = runBinary(dir, "",
                              "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME -u XDG_CONFIG_HOME "
                              "-u XDG_STATE_HOME HOME=" +
                                  home);
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_EQ(o.err, "isles: no display is available; run with --headless --input FILE (see --help).\n");
  EXPECT_TRUE(std::filesystem::is_empty(home)) << "files were made in the home folder";
}

TEST(Program, VersionAndHelp) {
  TempDir dir;
  const Outcome version = runBinary(dir, "--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "isles " + std::string(ProgramVersion) + "\n");
  const Outcome help = runBinary(dir, "--help");
  EXPECT_EQ(help.exitCode, 0);
  // The version is compared in full, but the help text is only searched for one option, so its
  // wording can change freely.
  EXPECT_NE(help.out.find("--dump-state FILE"), std::string::npos);
}

TEST(Program, HeadlessRunWritesItsDumpScreenshotAndTrace) {
  TempDir dir;
  dir.file("s.txt", "10 type HI\n");
  // The typing is over at frame 13, so by frame 30 both letters have been handled and the name in
  // the dump is settled.
  const Outcome o =
      runBinary(dir, "--headless --input s.txt --frames 30 --dump-state d.json --screenshot p.png --trace t.txt");
  EXPECT_EQ(o.exitCode, 0) << o.err;
  const auto dump = nlohmann::json::parse(readText(dir.path / "d.json"));
  EXPECT_EQ(dump["frame"], 30);
  EXPECT_EQ(dump["playerName"], "HI");
  EXPECT_TRUE(dump["exitCode"].is_null());
  std::vector<uint8_t> pixels, palette;
  EXPECT_TRUE(readIndexedPng((dir.path / "p.png").string(), pixels, palette));

  // One line per retrace, frames 0 to 30, each with 16 hex digits.
  std::istringstream trace(readText(dir.path / "t.txt"));
  std::string line;
  // Serves as the next frame number expected and as the count of lines read.
  uint64_t expected = 0;
  while (std::getline(trace, line)) {
    const std::string prefix = std::to_string(expected) + " ";
    // Stops at the first line out of sequence; otherwise one missing frame would make every later
    // line fail as well.
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    // The prefix grows with the frame number, so frame 9 gives a line of 18 characters and frame
    // 10 one of 19.
    EXPECT_EQ(line.size(), prefix.size() + 16) << line;
    ++expected;
  }
  // Also catches an empty or missing trace, for which the loop body would never run and nothing
  // above would fail.
  EXPECT_EQ(expected, 31u);
}

}  // namespace
}  // namespace isles
