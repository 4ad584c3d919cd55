// SPDX-License-Identifier: MIT
// What the window shows over the picture, on an X server of the test's own: the controls
// (F1), with the game standing still while they show and neither F1 nor the Esc that
// closes them reaching it; a screenshot's line; the first run's hint; and the GPU's
// picture, which is the CPU's with the nearest filter, and the X server's at a whole
// multiple. What the window shows is held,
// pixel for pixel, to the game's picture laid out and the overlay's own painter.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/common/input_script.h"
#include "host/common/overlay_painter.h"
#include "support/screen_capture.h"
#include "support/xvfb.h"

namespace isles::test {
namespace {

namespace fs = std::filesystem;

// The name typed: the world, where walking right scrolls the view at every pass.
constexpr const char* NameTyped = "10 type AB\n20 tap Enter\n";
constexpr ScriptEvent NameEntered{21, 0x9C};  // Enter's release, on the disk from frame 70

// The window of `size` with `picture` (320x200) laid out as the nearest filter lays it
// out, and `overlay` painted over it by the overlay's painter.
Image expectedWindow(const Image& picture, const Rect& size, const Overlay& overlay) {
  const Rect rect = pictureRect(size.width, size.height);
  const Image laid = laidOut(picture, size.width, size.height, rect);
  std::vector<uint32_t> argb(static_cast<size_t>(size.width) * static_cast<size_t>(size.height));
  for (size_t i = 0; i < argb.size(); ++i) {
    argb[i] = 0xFF000000u | uint32_t{laid.rgb[3 * i]} << 16 | uint32_t{laid.rgb[3 * i + 1]} << 8 | laid.rgb[3 * i + 2];
  }
  const OverlayRect area{rect.x, rect.y, rect.width, rect.height};
  const OverlayLayout layout = layOutOverlay(overlay, area);
  paintOverlay(layout, {reinterpret_cast<uint8_t*>(argb.data()), size.width, size.height, size_t(size.width) * 4},
               {16, 8, 0}, area);
  Image out{size.width, size.height, {}};
  out.rgb.reserve(argb.size() * 3);
  for (const uint32_t p : argb) {
    for (const int shift : {16, 8, 0}) out.rgb.push_back(static_cast<uint8_t>(p >> shift));
  }
  return out;
}

Image cropped(const Image& screen, const Rect& r) {
  Image out{r.width, r.height, {}};
  for (int y = r.y; y < r.y + r.height; ++y) {
    const size_t from = (static_cast<size_t>(y) * static_cast<size_t>(screen.width) + static_cast<size_t>(r.x)) * 3;
    out.rgb.insert(out.rgb.end(), screen.rgb.begin() + static_cast<std::ptrdiff_t>(from),
                   screen.rgb.begin() + static_cast<std::ptrdiff_t>(from + static_cast<size_t>(r.width) * 3));
  }
  return out;
}

// The 320x200 picture in a screenshot of 5 x 6 screen pixels a pixel.
Image shrunk(const Image& shot) {
  Image out{320, 200, {}};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const auto c = shot.at(x * 5, y * 6);
      out.rgb.insert(out.rgb.end(), c.begin(), c.end());
    }
  }
  return out;
}

class WindowOverlay : public WindowPictures {
 protected:
  fs::path settingsFile() const { return config_ / "isles" / "isles.toml"; }
  // A player who has played before: a settings file of their own.
  void notTheFirstRun() { writeText(settingsFile(), "# mine\n"); }

  // The game's window at the first capture whose top half is `want`'s: drawn, and what
  // shows over its bottom then. nullopt (and why) if it is not drawn in time.
  std::optional<Image> windowOnceDrawn(const Image& want, std::string& why) {
    std::optional<Image> seen;
    waitUntil(
        [&] {
          const std::optional<Rect> window = windowRect();
          if (!window) return false;
          const std::optional<Image> shot = screen(why);
          if (!shot) return false;
          seen = cropped(*shot, *window);
          if (seen->width != want.width || seen->height != want.height) {
            why = "the window is " + text(*window);
            return false;
          }
          const Rect top{0, 0, want.width, want.height / 2};
          why = difference(cropped(*seen, top), cropped(want, top), {0, 0, top.width, top.height});
          return why.empty();
        },
        20s);
    return seen;
  }

  // Waits until the game's window shows `want`; the last difference when it does not. A
  // line over the picture shows for seconds after its first showing, so that a capture
  // every second or two, as a busy machine takes them, sees it.
  std::string windowShows(const Image& want, std::chrono::milliseconds timeout = 20s) {
    std::string differs = "no capture";
    waitUntil(
        [&] {
          const std::optional<Rect> window = windowRect();
          if (!window) return false;
          const std::optional<Image> shot = screen(differs);
          if (!shot) return false;
          differs = difference(cropped(*shot, *window), want, {0, 0, want.width, want.height});
          return differs.empty();
        },
        timeout);
    return differs;
  }

  // The screenshots the game has reported on standard output, in order.
  std::vector<fs::path> shotsReported() const {
    std::vector<fs::path> shots;
    const std::string out = output(), said = "isles: screenshot ";
    for (size_t at = out.find(said); at != std::string::npos; at = out.find(said, at + 1)) {
      const size_t end = out.find('\n', at);
      if (end == std::string::npos) break;
      shots.emplace_back(out.substr(at + said.size(), end - at - said.size()));
    }
    return shots;
  }
  std::optional<fs::path> screenshot(size_t number) {
    if (shell("xdotool key F12") != 0) return std::nullopt;
    if (!waitUntil([&] { return shotsReported().size() >= number; }, 10s)) return std::nullopt;
    return shotsReported()[number - 1];
  }
};

// F1 holds the game still under its controls: two screenshots taken while they show are
// the same picture though the hero was walking; Esc closes them and the walk goes on.
// Neither F1 nor that Esc reaches the game: the one Esc it sees is the quit's.
TEST_F(WindowOverlay, TheControlsHoldTheGameStillAndTheirKeysNeverReachIt) {
  notTheFirstRun();
  const Child game =
      startIsles({"--input", script("name.txt", NameTyped).string(), "--record", "demo.txt", "--filter", "nearest"});
  ASSERT_TRUE(focusWindow(game)) << "the window did not appear: " << errors();
  ASSERT_TRUE(demoReaches("demo.txt", NameEntered)) << "the game did not reach the world";
  ASSERT_EQ(shell("xdotool keydown Right; sleep 0.5; xdotool key F1"), 0);
  const std::optional<fs::path> first = screenshot(1);
  ASSERT_TRUE(first) << output() << errors();
  ASSERT_EQ(shell("sleep 0.7"), 0);
  const std::optional<fs::path> second = screenshot(2);
  ASSERT_TRUE(second);

  // The controls over the middle of the picture; the picture around them as it stands.
  const std::optional<Rect> window = windowRect();
  ASSERT_TRUE(window);
  const std::optional<Png> still = readPng(*second);
  ASSERT_TRUE(still);
  std::string why;
  const std::optional<Image> shown = screen(why);
  ASSERT_TRUE(shown) << why;
  const Image bare =
      laidOut(shrunk(still->image), window->width, window->height, pictureRect(window->width, window->height));
  const Image seen = cropped(*shown, *window);
  int middle = 0, top = 0;
  for (int y = 0; y < seen.height; ++y) {
    for (int x = 0; x < seen.width; ++x) {
      if (seen.at(x, y) == bare.at(x, y)) continue;
      if (x > seen.width / 4 && x < seen.width * 3 / 4 && y > seen.height / 4 && y < seen.height * 3 / 4) ++middle;
      if (y < 16) ++top;
    }
  }
  EXPECT_GT(middle, seen.width * seen.height / 8) << "no controls over the picture";
  EXPECT_EQ(top, 0) << "the picture above the controls is not the one the screenshot holds";

  ASSERT_EQ(shell("xdotool key Escape; sleep 0.7"), 0);
  const std::optional<fs::path> third = screenshot(3);
  ASSERT_TRUE(third);
  ASSERT_EQ(shell("xdotool keyup Right; sleep 0.3; xdotool key Escape; sleep 0.3; xdotool key z"), 0);
  ASSERT_EQ(finish(game, KeyedRunTimeout), 0) << "the game did not quit: " << errors();

  const std::optional<Png> a = readPng(*first), b = readPng(*second), c = readPng(*third);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->image.rgb, b->image.rgb) << "the game went on while the controls showed";
  EXPECT_NE(b->image.rgb, c->image.rgb) << "the walk did not go on once they closed";
  const std::vector<ScriptEvent> demo = demoOnDisk(run_ / "demo.txt");
  const auto count = [&](uint8_t byte) {
    return std::count_if(demo.begin(), demo.end(), [&](const ScriptEvent& e) { return e.byte == byte; });
  };
  EXPECT_EQ(count(0x01), 1) << "the Esc that closed the controls reached the game";
  EXPECT_EQ(count(0x3B) + count(0xBB), 0) << "F1 reached the game";
  EXPECT_EQ(count(0x2C), 1) << "the quit's Z";
}

// F12's line shows over the picture, in the overlay's font, and goes after a few seconds;
// the screenshot itself is the game's picture alone.
TEST_F(WindowOverlay, AScreenshotIsSaidOverThePictureForAFewSeconds) {
  notTheFirstRun();
  // All that takes time is done before the line's seconds start.
  const Image picture = headlessPicture(NoSaveMessage, MessageFrame);
  const Child game = startIsles(
      {"--input", script("message.txt", NoSaveMessage).string(), "--record", "demo.txt", "--filter", "nearest"});
  ASSERT_TRUE(focusWindow(game)) << "the window did not appear: " << errors();
  ASSERT_TRUE(demoReaches("demo.txt", MessageShown)) << "the game did not reach its message";
  const std::optional<Rect> window = windowRect();
  ASSERT_TRUE(window);
  const std::optional<fs::path> shot = screenshot(1);
  ASSERT_TRUE(shot) << output() << errors();
  Overlay said;
  said.messages = {"Screenshot " + shot->filename().string()};
  EXPECT_EQ(windowShows(expectedWindow(picture, *window, said)), "") << "the line over the picture";
  // Gone after its seconds and as many retraces: on a busy machine, later.
  EXPECT_EQ(windowShows(expectedWindow(picture, *window, Overlay{}), 60s), "") << "the line did not go";
  const std::optional<Png> png = readPng(*shot);
  ASSERT_TRUE(png);
  EXPECT_EQ(shrunk(png->image).rgb, picture.rgb) << "the screenshot holds more than the game's picture";
  ASSERT_EQ(closeWindow(game), 0);
}

// The first time the window opens (no settings file yet), a line says how to see the
// controls; the next time, it does not.
TEST_F(WindowOverlay, TheFirstRunSaysHowToSeeTheControls) {
  const Image prompt = headlessPicture("", 35);
  Overlay hint;
  hint.messages = {"F1: keys"};
  for (const bool first : {true, false}) {
    const Child game = startIsles({"--filter", "nearest"});
    ASSERT_TRUE(focusWindow(game)) << "the window did not appear: " << errors();
    const std::optional<Rect> window = windowRect();
    ASSERT_TRUE(window);
    if (first) {
      EXPECT_EQ(windowShows(expectedWindow(prompt, *window, hint)), "") << "no hint the first time";
    } else {
      // The first capture of the prompt drawn: a hint would be over it then.
      const Image bare = expectedWindow(prompt, *window, Overlay{});
      std::string why;
      const std::optional<Image> seen = windowOnceDrawn(bare, why);
      ASSERT_TRUE(seen) << why;
      EXPECT_EQ(difference(*seen, bare, {0, 0, bare.width, bare.height}), "") << "a hint the second time";
    }
    ASSERT_EQ(closeWindow(game), 0);
    EXPECT_EQ(errors(), "");
  }
}

// With the GPU drawing (Mesa's llvmpipe here) and the nearest filter, the window shows what
// the CPU's path shows: the game's picture laid out pixel for pixel, in a window and over
// the whole screen.
TEST_F(WindowOverlay, TheGpuDrawsWhatTheCpuDrawsWithTheNearestFilter) {
  notTheFirstRun();
  const Image picture = headlessPicture(NoSaveMessage, MessageFrame);
  for (const bool fullscreen : {false, true}) {
    std::vector<std::string> args{"--input",    script("message.txt", NoSaveMessage).string(),
                                  "--record",   "demo.txt",
                                  "--renderer", "gpu",
                                  "--filter",   "nearest"};
    if (fullscreen) args.push_back("--fullscreen");
    const Child game = startIsles(args);
    ASSERT_TRUE(focusWindow(game)) << "the window did not appear: " << errors();
    if (errors().find("no GPU renderer") != std::string::npos) GTEST_SKIP() << errors();
    ASSERT_TRUE(demoReaches("demo.txt", MessageShown)) << "the game did not reach its message";
    const std::optional<Rect> window = windowRect();
    ASSERT_TRUE(window);
    EXPECT_EQ(windowShows(expectedWindow(picture, *window, Overlay{})), "") << (fullscreen ? "fullscreen" : "window");
    ASSERT_EQ(closeWindow(game), 0);
    EXPECT_EQ(errors(), "");
  }
}

// Over a whole screen of 1600x1200 the picture is 5 x 6 screen pixels a pixel: the X
// server enlarges it there (x11_render.h), and what it shows is the CPU's nearest, pixel
// for pixel; so is sharp's, which has no edge to mix across at a whole multiple. The
// server composites the overlay over it, and takes it away.
TEST_F(WindowOverlay, TheServerEnlargesAWholeMultipleAsTheCpuDoes) {
  notTheFirstRun();
  startServer("1600x1200x24");
  const Image picture = headlessPicture(NoSaveMessage, MessageFrame);
  for (const char* filter : {"nearest", "sharp"}) {
    const Child game = startIsles({"--input", script("message.txt", NoSaveMessage).string(), "--record", "demo.txt",
                                   "--fullscreen", "--filter", filter});
    ASSERT_TRUE(focusWindow(game)) << "the window did not appear: " << errors();
    ASSERT_TRUE(demoReaches("demo.txt", MessageShown)) << "the game did not reach its message";
    const std::optional<Rect> window = windowRect();
    ASSERT_TRUE(window);
    ASSERT_EQ(*window, (Rect{0, 0, 1600, 1200}));
    EXPECT_EQ(windowShows(expectedWindow(picture, *window, Overlay{})), "") << filter;
    // The controls over it, composited by the server too: the picture around them as it
    // stands; and once they close, the picture alone again.
    ASSERT_EQ(shell("xdotool key F1"), 0);
    const Image bare = expectedWindow(picture, *window, Overlay{});
    std::string why;
    bool covered = false;
    waitUntil(
        [&] {
          const std::optional<Image> shot = screen(why);
          if (!shot) return false;
          const Image seen = cropped(*shot, *window);
          int middle = 0, top = 0;
          for (int y = 0; y < seen.height; y += 2) {
            for (int x = 0; x < seen.width; x += 2) {
              if (seen.at(x, y) == bare.at(x, y)) continue;
              if (y < 16) ++top;
              if (x > seen.width / 4 && x < seen.width * 3 / 4 && y > seen.height / 4 && y < seen.height * 3 / 4) {
                ++middle;
              }
            }
          }
          covered = top == 0 && middle > seen.width * seen.height / 32;
          return covered;
        },
        20s);
    EXPECT_TRUE(covered) << filter << ": no controls over the picture, or the picture around them changed";
    ASSERT_EQ(shell("xdotool key Escape"), 0);
    EXPECT_EQ(windowShows(bare), "") << filter << ", the controls closed";
    ASSERT_EQ(closeWindow(game), 0);
    EXPECT_EQ(errors(), "");
    fs::remove(run_ / "output.txt");
  }
}

}  // namespace
}  // namespace isles::test
