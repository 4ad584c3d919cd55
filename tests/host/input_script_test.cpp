// SPDX-License-Identifier: MIT
// Input scripts and recorded demos: the forms of an event, the refusals, the default frame
// limit, and a demo refused against other data.
#include "host/common/input_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/build_config.h"
#include "host/common/key_codes.h"
#include "support/fixture.h"
#include "support/temp_dir.h"
#include "support/text_file.h"

namespace isles {
namespace {

using Events = std::vector<ScriptEvent>;

using test::TempDir;

// Keeps the events and drops the header; a refusal is thrown on to the test that called.
Events parse(const std::string& text) { return parseInputScript(text, "s.txt").events; }

// The message a script is refused with. An accepted script gives "(accepted)", which equals no
// expected message, so a refusal that fails to come shows up as a plain mismatch.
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
  // The whole text of a script file, so a case may hold several lines, comments and a header.
  const char* text;
  Events expected;
};

// Goes through std::string so that line ends and other control characters are printed escaped, and
// a failing case stays on one line.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.text)); }

class ScriptForms : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptForms, ExpandToTheBytesOfTheKeyboard) {
  EXPECT_EQ(parse(GetParam().text), GetParam().expected) << GetParam().text;
}

// A break code is the make code plus 0x80: A goes down as 0x1E and comes up as 0x9E. In "5 type
// Hi", Shift (0x2A) goes down before H (0x23) in frame 5, and in frame 6 H comes up (0xA3) before
// Shift (0xAA), so H is never down without Shift. The i follows at frame 7, two frames after the
// H, and needs no Shift.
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

TEST(InputScript, EveryLetterAndDigitTypesItsOwnKey) {
  const std::string chars = "abcdefghijklmnopqrstuvwxyz0123456789";
  // A set keeps one of each make code, so its size falls below the 36 characters if two of them
  // share a key.
  std::set<uint8_t> makes;
  for (const char c : chars) {
    const auto typed = keyForCharacter(c);
    ASSERT_TRUE(typed) << c;
    EXPECT_FALSE(typed->shift) << c;
    // The break code needs no check of its own here; the make code tells the keys apart.
    makes.insert(typed->key.make);
    const std::string name(1, c);
    EXPECT_EQ(keyByName(name), typed->key) << c;  // the key named by the same letter
  }
  EXPECT_EQ(makes.size(), chars.size());
}

struct RefusalCase {
  const char* text;
  // The full message, compared exactly: the file's name, the line, and the offending word in
  // quotes.
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.text)); }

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
        // One frame back is already back.
        RefusalCase{"10 down A\n9 up A", "s.txt:2: frame 9 comes before frame 10 of an earlier line"},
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
  // The same expansion as for text given directly: the tap's release lands one frame after its
  // press.
  EXPECT_EQ(readInputScript(good).events, (Events{{1, 0x1E}, {2, 0x9E}}));

  const auto bad = dir.file("bad.txt", "1 tap A\n2 tap Spcae\n");
  try {
    readInputScript(bad);
    // FAIL records the failure and returns from the test, so a script wrongly accepted never gets
    // to the check of the message.
    FAIL() << "accepted";
  } catch (const ScriptError& e) {
    EXPECT_EQ(std::string(e.what()), bad.string() + ":2: unknown key 'Spcae'");
  }
  // A file that cannot be read throws the same type as a bad script, so a caller needs one handler
  // for both.
  EXPECT_THROW(readInputScript(dir.path / "missing.txt"), ScriptError);
}

TEST(InputScript, DefaultFrameLimitIs70FramesAfterTheLastEvent) {
  // Without events the limit counts from frame 0.
  EXPECT_EQ(defaultFrameLimit({}), 70u);
  // The last event is B at 20, not the release of A at 11, so the limit is 20 + 70 = 90.
  EXPECT_EQ(defaultFrameLimit(parse("10 tap A\n20 down B")), 90u);
  // A takes frames 20 and 21, B takes 22 and 23, and 23 + 70 = 93: the limit counts from the
  // expanded events, not from the frame written in the script.
  EXPECT_EQ(defaultFrameLimit(parse("20 type AB")), 93u);  // the last release, at 23
}

// ---------------------------------------------------------------- demos

TEST(Demo, ARecordingParsesBackToTheBytesRecorded) {
  // Bytes as a keyboard may deliver them: a press and release within one frame, which a tap cannot
  // express as it releases a frame later, and a prefix with its code in the same frame, where the
  // order matters.
  const Events recorded{{0, 0x1E}, {0, 0x9E}, {7, 0xE0}, {7, 0x48}, {300, 0xFF}};
  // The hash begins with a zero digit on purpose: the parser wants exactly 16 hex digits, so a
  // header written without leading zeros would be refused when it is read back.
  std::string text = demoHeaderLine("1.0.0", 0x0123456789abcdefull) + "\n";
  for (const ScriptEvent& e : recorded) text += demoByteLine(e) + "\n";
  EXPECT_EQ(demoByteLine({7, 0x48}), "7 byte 0x48");

  const InputScript demo = parseInputScript(text, "demo.txt");
  EXPECT_EQ(demo.events, recorded);
  // Has to stop the test when it fails, because the next lines read through the header.
  ASSERT_TRUE(demo.header);
  EXPECT_EQ(demo.header->version, "1.0.0");
  EXPECT_EQ(demo.header->dataHash, 0x0123456789abcdefull);
}

TEST(Demo, IsRefusedAgainstOtherData) {
  // The hash in the header is the same number as the first one checked below, and differs from the
  // second in every digit.
  const InputScript demo =
      parseInputScript("#! isles-demo version=1.0.0 data=0123456789abcdef\n1 byte 0x1e\n", "d.txt");
  EXPECT_NO_THROW(checkDemoData(demo, 0x0123456789abcdefull, "d.txt"));
  try {
    checkDemoData(demo, 0xfedcba9876543210ull, "d.txt");
    FAIL() << "a demo of other data was accepted";
  } catch (const ScriptError& e) {
    const std::string message = e.what();
    // A search backwards from position 0 can match only at the very start, so this asks whether
    // the message begins with the file's name.
    EXPECT_EQ(message.rfind("d.txt: ", 0), 0u) << message;
    // The refusal must give both hashes, the demo's and that of the data at hand, so that the user
    // can tell which data the demo wants.
    EXPECT_NE(message.find("0123456789abcdef"), std::string::npos) << message;
    EXPECT_NE(message.find("fedcba9876543210"), std::string::npos) << message;
  }
  // A plain script carries no data hash and plays on any data; so does a shebang-like
  // first line of something else.
  EXPECT_NO_THROW(checkDemoData(parseInputScript("1 tap A\n", "s.txt"), 42, "s.txt"));
  // In a demo header "zz" would be refused as not 16 hex digits; here the line is passed over as a
  // comment, since the word after "#!" is another.
  EXPECT_NO_THROW(checkDemoData(parseInputScript("#! other data=zz\n1 tap A\n", "s.txt"), 42, "s.txt"));
}

}  // namespace
}  // namespace isles
