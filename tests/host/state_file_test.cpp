// SPDX-License-Identifier: MIT
// The save state file: what it holds comes back as it was, and a file that is not a whole,
// undamaged state of this program and world is refused with the reason, whatever part of
// it is wrong.
#include "host/common/state_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/fnv1a.h"
#include "game/build_config.h"
#include "host/common/input_script.h"
#include "host/native/run.h"
#include "support/temp_dir.h"

namespace isles {
namespace {

// Encodes one state from a real run, then gives decodeState altered copies of it and compares the
// start of each refusal. The file is a single text line, ended by a newline, with the binary
// record after it. The helpers build their altered bytes as new vectors and leave the good ones
// alone, so the cases can run in any order. Encoding and decoding get the same owner (version,
// world data and its hash), so a refusal comes from the altered bytes.
StateOwner owner() { return StateOwner{ProgramVersion, builtInData(), builtInData().hash()}; }

// A state from the middle of a conversation of the walkthrough (a few snapshots deep).
const std::vector<uint8_t>& stateBytes() {
  // Made on the first call and kept until the program ends: almost every case asks for these
  // bytes, and without the static each would play the walkthrough again.
  static const std::vector<uint8_t> bytes = [] {
    const InputScript script = readInputScript(std::string(ISLES_SOURCE_DIR) + "/tests/walkthrough.txt");
    const test::TempDir dir("isles-state-file");
    // The 150 is tied to other tests: GivesBackWhatItHolds expects that frame, the handmade header
    // further down writes frame=150, and AnotherFrame needs a different number. Change them
    // together.
    const RunResult r = runHeadless(script.events, 150, builtInData(), dir.path, {}, StateRun{nullptr, true});
    return encodeState(*r.saved, owner());
  }();
  return bytes;
}

size_t headerEnd(const std::vector<uint8_t>& b) {
  // Counts the newline in, so the result is also the index of the record's first byte: a newline
  // at 99 gives 100. The bytes must contain a newline.
  return static_cast<size_t>(std::find(b.begin(), b.end(), uint8_t{'\n'}) - b.begin()) + 1;
}

std::string header(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.begin() + headerEnd(b)); }

// The state with its header line replaced by `edit` of it.
std::vector<uint8_t> withHeader(const std::function<std::string(std::string)>& edit) {
  const std::vector<uint8_t>& b = stateBytes();
  const std::string line = edit(header(b));
  std::vector<uint8_t> out(line.begin(), line.end());
  // The record follows unchanged, so the size and checksum in the header still fit it unless the
  // edit touches them.
  out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(headerEnd(b)), b.end());
  return out;
}

// One field's value in the header replaced.
std::vector<uint8_t> withField(const std::string& key, const std::string& value) {
  return withHeader([&](std::string line) {
    // The space before the key keeps it from matching the tail of a longer word. Space and "=" are
    // the 2 added to the key's length: " size=" found at 60 puts the value at 66. The key must be
    // in the header.
    const size_t at = line.find(" " + key + "=") + key.size() + 2;
    // A value ends at the next space, or at the newline for the last field.
    const size_t end = line.find_first_of(" \n", at);
    return line.replace(at, end - at, value);
  });
}

std::vector<uint8_t> cutTo(size_t n) {
  const std::vector<uint8_t>& b = stateBytes();
  return std::vector<uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(n, b.size())));
}

// The bytes are a function, not a vector, so listing the cases does not run the walkthrough; a
// case makes its bytes when its test runs.
struct RefusalCase {
  const char* name;
  std::function<std::vector<uint8_t>()> bytes;
  std::string reason;  // what the refusal begins with
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// The reasons also fix which check speaks first. A file one byte short has a wrong checksum as
// well, yet it must be reported as cut short, which tells the player more.
std::vector<RefusalCase> refusalCases() {
  return {
      {"Empty", [] { return std::vector<uint8_t>{}; }, "it is empty"},
      {"OneByte", [] { return cutTo(1); }, "it is not a save state of Isles"},
      {"CutInTheMagic", [] { return cutTo(6); }, "it is not a save state of Isles"},
      {"CutInTheHeader", [] { return cutTo(40); }, "its header is cut short or damaged"},
      {"CutBeforeTheNewline", [] { return cutTo(headerEnd(stateBytes()) - 1); }, "its header is cut short or damaged"},
      {"HeaderAlone", [] { return cutTo(headerEnd(stateBytes())); }, "it is cut short (0 of its"},
      {"CutInTheFirstSnapshot", [] { return cutTo(headerEnd(stateBytes()) + 100); }, "it is cut short (100 of its"},
      {"CutInTheMiddle", [] { return cutTo(stateBytes().size() / 2); }, "it is cut short ("},
      {"OneByteShort", [] { return cutTo(stateBytes().size() - 1); }, "it is cut short ("},
      {"OneByteMore",
       [] {
         std::vector<uint8_t> b = stateBytes();
         b.push_back(0);
         return b;
       },
       "it is damaged (bytes after its end)"},
      {"NotAState", [] { return std::vector<uint8_t>{'#', '!', ' ', 'i', 's', 'l', 'e', 's', '\n'}; },
       "it is not a save state of Isles"},
      {"AnotherMagic", [] { return withHeader([](std::string l) { return l.replace(0, 11, "isles-statf"); }); },
       "it is not a save state of Isles"},
      {"AnotherFormat", [] { return withField("format", "2"); }, "it is in state format 2; this Isles reads format 1"},
      {"FormatNotANumber", [] { return withField("format", "one"); }, "its header is damaged"},
      {"AnotherVersion", [] { return withField("version", "0.9.0"); },
       std::string("it was saved by Isles 0.9.0; this is Isles ") + ProgramVersion},
      {"NoVersion", [] { return withField("version", ""); }, "its header is damaged"},
      {"AnotherWorld", [] { return withField("data", "0123456789abcdef"); },
       "it was saved in another world (data 0123456789abcdef; this one is " + hashText(builtInData().hash()) + ")"},
      {"DataHashCut", [] { return withField("data", "0123"); }, "its header is damaged"},
      {"AnotherFrame", [] { return withField("frame", "151"); },
       "it is damaged (its header's frame is not its record's)"},
      {"FrameNotANumber", [] { return withField("frame", "-1"); }, "its header is damaged"},
      {"SizeOneMore",
       [] {
         const std::string h = header(stateBytes());
         const size_t at = h.find(" size=") + 6;
         // stoull stops at the space after the digits, so the rest of the header does no harm.
         const uint64_t size = std::stoull(h.substr(at));
         return withField("size", std::to_string(size + 1));
       },
       "it is cut short ("},
      {"SizeOneLess",
       [] {
         const std::string h = header(stateBytes());
         const uint64_t size = std::stoull(h.substr(h.find(" size=") + 6));
         return withField("size", std::to_string(size - 1));
       },
       "it is damaged (bytes after its end)"},
      {"AnotherChecksum", [] { return withField("checksum", "0000000000000000"); },
       "it is damaged (its checksum does not match)"},
      {"AFieldMore", [] { return withHeader([](std::string l) { return l.insert(l.size() - 1, " extra=1"); }); },
       "its header is damaged"},
      {"FieldsInAnotherOrder",
       [] {
         return withHeader([](std::string l) {
           const size_t f = l.find(" format="), v = l.find(" version=");
           // Moves version in front of format and keeps every field and value whole, so the order
           // is the only thing left to refuse.
           return l.substr(0, f) + l.substr(v, l.find(" data=") - v) + l.substr(f, v - f) + l.substr(l.find(" data="));
         });
       },
       "its header is damaged"},
      {"AByteOfTheRecordChanged",
       [] {
         std::vector<uint8_t> b = stateBytes();
         // Flipping a bit always changes the byte and keeps the length, so the size still fits and
         // the checksum has to catch it.
         b[b.size() / 2] ^= 0x40;
         return b;
       },
       "it is damaged (its checksum does not match)"},
  };
}

class StateFileRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(StateFileRefusal, SaysWhyInOneShortLine) {
  const RefusalCase& c = GetParam();
  try {
    decodeState(c.bytes(), owner());
    FAIL() << "taken";
  } catch (const StateRefused& e) {
    const std::string why = e.what();
    // Only the start is compared, as some reasons go on with byte counts. substr stops at the end
    // of a shorter text, which then simply compares unequal.
    EXPECT_EQ(why.substr(0, c.reason.size()), c.reason) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos);
    EXPECT_LE(why.size(), 120u);
  }
}

// Each case's name becomes part of its test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(StateFile, StateFileRefusal, ::testing::ValuesIn(refusalCases()),
                         [](const ::testing::TestParamInfo<RefusalCase>& tc) { return std::string(tc.param.name); });

TEST(StateFile, GivesBackWhatItHolds) {
  const SavedState state = decodeState(stateBytes(), owner());
  EXPECT_EQ(state.frame, 150u);
  // Encoding the decoded state again must give the same bytes, which covers the whole record
  // without comparing it field by field.
  EXPECT_EQ(encodeState(state, owner()), stateBytes());
  ASSERT_GE(state.record.segments.size(), 2u);
  // The parts the snapshots had in common are shared again.
  const auto& segments = state.record.segments;
  EXPECT_EQ(segments[1].snapshot->tileBank, segments.back().snapshot->tileBank);
  EXPECT_TRUE(readStateHeader(stateBytes()).has_value());
  EXPECT_EQ(readStateHeader(stateBytes())->frame, 150u);
}

// A record whose checksum holds but whose parts do not fit together is still refused.
TEST(StateFile, RefusesARecordThatDoesNotHoldTogether) {
  const std::vector<uint8_t>& b = stateBytes();
  const size_t start = headerEnd(b);
  for (const size_t cut : {size_t{0}, size_t{1}, size_t{9}, size_t{300}, (b.size() - start) / 2}) {
    SCOPED_TRACE("the record cut to " + std::to_string(cut) + " bytes, its header made to fit");
    std::vector<uint8_t> body(b.begin() + static_cast<std::ptrdiff_t>(start),
                              b.begin() + static_cast<std::ptrdiff_t>(start + cut));
    // Size and checksum are worked out from the cut body: for the cut to 9 bytes, size=9 and the
    // hash of those nine. The checks on the header therefore pass, and the refusal has to come
    // from reading the record.
    const std::string line = "isles-state format=1 version=" + std::string(ProgramVersion) +
                             " data=" + hashText(builtInData().hash()) + " frame=150 size=" + std::to_string(cut) +
                             " checksum=" + hashText(fnv1a(body)) + "\n";
    std::vector<uint8_t> file(line.begin(), line.end());
    file.insert(file.end(), body.begin(), body.end());
    try {
      decodeState(file, owner());
      // Does not leave the test, so the remaining cuts are still tried.
      ADD_FAILURE() << "taken";
    } catch (const StateRefused& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, 15), "it is damaged (") << e.what();
    }
  }
}

}  // namespace
}  // namespace isles
