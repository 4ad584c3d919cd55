// SPDX-License-Identifier: MIT
// Timing a subject in alternation with its floor, iteration by iteration, so that both see
// the same machine: on a shared, noisy host two benchmarks run seconds apart can differ by
// a fifth, their ratio taken this way hardly at all.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>

#include "game/game.h"
#include "pc/pc.h"

namespace isles::bench {

// Counters: floor_ns and subject_ns, the mean time of each, and ratio, subject / floor.
// `Clock` is steady_clock for short subjects (it costs a few nanoseconds to read);
// ThreadCpuClock for long ones, where time the thread spends descheduled would count.
template <class Clock, class Subject, class Floor>
void alternate(benchmark::State& state, Subject&& subject, Floor&& floor) {
  typename Clock::duration subjectTime{}, floorTime{};
  for (auto _ : state) {
    const typename Clock::time_point t0 = Clock::now();
    floor();
    benchmark::ClobberMemory();
    const typename Clock::time_point t1 = Clock::now();
    subject();
    benchmark::ClobberMemory();
    const typename Clock::time_point t2 = Clock::now();
    floorTime += t1 - t0;
    subjectTime += t2 - t1;
  }
  const auto n = static_cast<double>(state.iterations());
  const double floorNs = std::chrono::duration<double, std::nano>(floorTime).count() / n;
  const double subjectNs = std::chrono::duration<double, std::nano>(subjectTime).count() / n;
  state.counters["floor_ns"] = floorNs;
  state.counters["subject_ns"] = subjectNs;
  state.counters["ratio"] = floorNs > 0 ? subjectNs / floorNs : 0.0;
}

// The CPU time of the calling thread.
struct ThreadCpuClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<ThreadCpuClock>;
  static constexpr bool is_steady = true;
  static time_point now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return time_point(duration(static_cast<rep>(t.tv_sec) * 1'000'000'000 + t.tv_nsec));
  }
};

// Bytes that start on a cache line: memset and memcpy at their best, so that the floor is
// the least the memory traffic can cost, whatever the buffers of the game are.
template <size_t Size>
struct alignas(64) LineAligned {
  std::array<uint8_t, Size> bytes{};
  uint8_t* data() { return bytes.data(); }
};
using AlignedFrame = LineAligned<FrameSize>;
using AlignedVideo = LineAligned<Pc::VideoMemorySize>;

// What a frame cannot avoid: a frame cleared (64000 bytes), the map's 61440 bytes written
// and the frame copied to video memory (64000 bytes).
class FrameFloor {
 public:
  static constexpr size_t MapViewBytes = size_t{ScreenWidth} * 192;

  void operator()() {
    benchmark::DoNotOptimize(frame_->data());
    benchmark::DoNotOptimize(video_->data());
    std::memset(frame_->data(), 0, FrameSize);
    benchmark::ClobberMemory();
    std::memset(frame_->data(), 1, MapViewBytes);
    benchmark::ClobberMemory();
    std::memcpy(video_->data(), frame_->data(), FrameSize);
  }

 private:
  std::unique_ptr<AlignedFrame> frame_ = std::make_unique<AlignedFrame>();
  std::unique_ptr<AlignedVideo> video_ = std::make_unique<AlignedVideo>();
};

}  // namespace isles::bench
