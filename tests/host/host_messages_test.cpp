// SPDX-License-Identifier: MIT
// The lines a host shows over the picture: how long each shows (from when it is first
// shown), how many at once, the line that replaces itself, and what a line may hold.
#include "host/common/host_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace isles {
namespace {

using Clock = HostMessages::Clock;
using Lines = std::vector<std::string>;

const Clock::time_point T0{};

// Shown at every retrace (as by a window that keeps up): offered at enough of them.
std::vector<std::string> showAtRetraces(HostMessages& m, Clock::time_point now) {
  std::vector<std::string> lines;
  for (int i = 0; i < HostMessages::ShownForRetraces; ++i) lines = m.show(now, true);
  return lines;
}

TEST(HostMessages, ShowEachLineForItsTimeFromWhenItIsFirstShown) {
  HostMessages m;
  m.post("first");
  // Posted while nothing is shown: its time has not begun.
  const Clock::time_point shown = T0 + std::chrono::seconds(30);
  EXPECT_EQ(m.nextExpiry(), std::nullopt);
  EXPECT_EQ(showAtRetraces(m, shown), Lines{"first"});
  EXPECT_EQ(m.nextExpiry(), shown + HostMessages::ShownFor);
  m.post("second");
  const Clock::time_point later = shown + std::chrono::seconds(1);
  EXPECT_EQ(showAtRetraces(m, later), (Lines{"first", "second"}));
  EXPECT_EQ(m.show(shown + HostMessages::ShownFor - std::chrono::milliseconds(1)), (Lines{"first", "second"}));
  EXPECT_EQ(m.show(shown + HostMessages::ShownFor), Lines{"second"});
  EXPECT_EQ(m.show(later + HostMessages::ShownFor), Lines{});
  EXPECT_EQ(m.nextExpiry(), std::nullopt);
}

// A window too busy to draw at every retrace shows a line as many retraces as one that
// keeps up: the line stays past its seconds until it was offered at that many.
TEST(HostMessages, StayUntilOfferedAtAsManyRetracesAsTheirSeconds) {
  HostMessages m;
  m.post("slow");
  const Clock::time_point shown = T0 + std::chrono::seconds(1);
  EXPECT_EQ(m.show(shown, true), Lines{"slow"});
  for (int i = 1; i < HostMessages::ShownForRetraces - 1; ++i) m.show(shown + std::chrono::milliseconds(i), true);
  const Clock::time_point late = shown + HostMessages::ShownFor * 3;
  EXPECT_EQ(m.show(late, false), Lines{"slow"}) << "gone before it was offered at enough retraces";
  EXPECT_EQ(m.show(late, true), Lines{"slow"});
  EXPECT_EQ(m.show(late, true), Lines{}) << "offered at enough retraces, and past its time";
}

TEST(HostMessages, KeepTheNewestFewTheNewestLast) {
  HostMessages m;
  for (size_t i = 0; i < HostMessages::MostShown + 3; ++i) m.post("line " + std::to_string(i));
  const Lines shown = m.show(T0);
  ASSERT_EQ(shown.size(), HostMessages::MostShown);
  EXPECT_EQ(shown.front(), "line 3");
  EXPECT_EQ(shown.back(), "line " + std::to_string(HostMessages::MostShown + 2));
}

// The picked letter is one line that changes in place, and goes when the picking ends.
TEST(HostMessages, ALineOfATagReplacesTheOneBefore) {
  HostMessages m;
  m.post("your name: A", "picker");
  m.post("screenshot");
  m.post("your name: B", "picker");
  EXPECT_EQ(m.show(T0), (Lines{"screenshot", "your name: B"}));
  EXPECT_TRUE(m.withdraw("picker"));
  EXPECT_FALSE(m.withdraw("picker"));
  EXPECT_FALSE(m.withdraw(""));
  EXPECT_EQ(m.show(T0), Lines{"screenshot"});
}

struct PlainCase {
  std::string name;
  std::string posted;
  std::string shown;
};
void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

class HostMessageText : public ::testing::TestWithParam<PlainCase> {};

// What the font cannot show is shown as something it can, one character for one.
TEST_P(HostMessageText, HoldsOnlyWhatTheFontShows) {
  HostMessages m;
  m.post(GetParam().posted);
  EXPECT_EQ(m.show(T0), Lines{GetParam().shown});
}

INSTANTIATE_TEST_SUITE_P(Lines, HostMessageText,
                         ::testing::Values(PlainCase{"Plain", "Screenshot isles-1.png", "Screenshot isles-1.png"},
                                           PlainCase{"ControlCharacters",
                                                     "a\nb\tc\x7F"
                                                     "d\re",
                                                     "a b c d e"},
                                           PlainCase{"Utf8", "caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x8E\xAE!", "caf? ? ?!"},
                                           PlainCase{"StrayContinuationBytes", "\x80\x80x", "x"},
                                           PlainCase{"TooLong", std::string(1000, 'w'),
                                                     std::string(HostMessages::LongestLine, 'w')}),
                         [](const auto& tc) { return tc.param.name; });

TEST(HostMessages, ShowAHostLineWithoutTheProgramsName) {
  EXPECT_EQ(withoutProgramName("isles: screenshot a.png"), "screenshot a.png");
  EXPECT_EQ(withoutProgramName("isles.toml:3: no such key"), "isles.toml:3: no such key");
  EXPECT_EQ(withoutProgramName("isles: "), "");
}

}  // namespace
}  // namespace isles
