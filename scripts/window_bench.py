# SPDX-License-Identifier: MIT
"""The window's figures of `make bench` (scripts/run-bench imports this): what the window
costs the machine, the game and the X server together, set against the cheapest clients an
X server can have, measured in the same run on the same server (bench/x11_floor.cpp):

  - every frame changing, at --scale 3 (960x720) and in fullscreen (1600x1200): against a
    client that writes a picture of that size whole and puts it through MIT-SHM 70 times a
    second; target 1.05x;
  - a still picture at --scale 3: against a client that only wakes 70 times a second;
    target 1.5x;
  - the pace: passes a second, 70.086 within 1%, and the wake-ups a pass on the still
    picture, at most 1.1 (each retrace sleeps once; sleeping for the timer's ticks and the
    retrace's end as well would be 2.3);
  - what the window's overlay and filters add: the scale 3 route with the nearest filter and
    with F1's controls, for the record.

Runs take turns, game and floor, so that a busy moment of the machine falls on both; each
figure is the median of the ratios of the pairs. CPU is the scheduler's count of every
thread of each process (/proc/PID/task/*/schedstat), the X server's included, from
SETTLED_S after the start to the end of the run.
"""

import os
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

RETRACE_HZ = 25_175_000 / (800 * 449)
SETTLED_S = 1.0
SAMPLE_S = 0.25
RUN_S = 6.0
PAIRS = 3
CHANGING_TARGET = 1.05
STILL_TARGET = 1.5
WAKE_UPS_TARGET = 1.1


def voluntary_switches(pid):
    """The times the process (all its threads) went to sleep of itself."""
    total = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                for line in Path(f"/proc/{pid}/task/{task}/status").read_text().splitlines():
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
            except (OSError, ValueError):
                pass
    except OSError:
        return None
    return total


def sampled(bench, args, env, cwd, xvfb):
    """Runs args; the game's and the X server's CPU (share of a core) and the game's
    voluntary switches a second, from SETTLED_S to the end, and what it printed."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.monotonic()
        proc = subprocess.Popen(args, stdout=out, stderr=err, env=env, cwd=cwd)
        samples = []
        while proc.poll() is None:
            t = time.monotonic() - start
            game, x, switches = bench.cpu_ns(proc.pid), bench.cpu_ns(xvfb.pid), voluntary_switches(proc.pid)
            if t >= SETTLED_S and None not in (game, x, switches):
                samples.append((t, game, x, switches))
            time.sleep(SAMPLE_S)
        out.seek(0)
        err.seek(0)
        text = out.read().decode(errors="replace")
        problems = err.read().decode(errors="replace").strip()
    if proc.returncode != 0 or len(samples) < 2:
        print(f"window bench: {' '.join(map(str, args))} failed (exit {proc.returncode}): {problems[-300:]}")
        return None
    (t0, g0, x0, s0), (t1, g1, x1, s1) = samples[0], samples[-1]
    span = t1 - t0
    return {"game": (g1 - g0) / 1e9 / span, "x": (x1 - x0) / 1e9 / span, "wakes": (s1 - s0) / span,
            "span": span, "out": text}


def game_run(bench, isles, xvfb, route, extra, tmp):
    home = Path(tempfile.mkdtemp(dir=tmp))
    # A settings file of the run's own: no first run's hint over the picture.
    (home / "config" / "isles").mkdir(parents=True)
    (home / "config" / "isles" / "isles.toml").write_text("# the benchmark's\n")
    frames = int(RUN_S * RETRACE_HZ)
    args = [str(isles), "--input", str(route), "--frames", str(frames), "--stats", *extra]
    run = sampled(bench, args, bench.game_env(home, xvfb.display), home, xvfb)
    if run:
        m = bench.STATS_LINE.search(run["out"])
        if not m:
            return None
        passes, seconds = int(m.group(1)), float(m.group(2))
        run.update(passes=passes, presented=int(m.group(4) or 0),
                   rate=(passes - 1) / seconds if seconds > 0 else 0.0)
    return run


def floor_run(bench, floor, xvfb, args, tmp):
    return sampled(bench, [str(floor), *args, str(RUN_S)], bench.game_env(tmp, xvfb.display), tmp, xvfb)


def pct(share):
    return f"{100 * share:.2f}%"


def paired(bench, isles, floor, xvfb, route, extra, floor_args, tmp):
    """PAIRS runs of the game and of the floor client, taking turns: the runs and the median
    of the ratios of (game + X) to (floor + X)."""
    games, floors, ratios = [], [], []
    for _ in range(PAIRS):
        g = game_run(bench, isles, xvfb, route, extra, tmp)
        f = floor_run(bench, floor, xvfb, floor_args, tmp)
        if not g or not f:
            return None
        games.append(g)
        floors.append(f)
        ratios.append((g["game"] + g["x"]) / (f["game"] + f["x"]))
    return games, floors, statistics.median(ratios)


def median_of(runs, key):
    return statistics.median(r[key] for r in runs)


def window_rows(table, bench, isles, floor, route, tmp):
    xvfb = bench.Xvfb(bench.XVFB_SCREEN)
    if not xvfb.display:
        table.note("window under Xvfb", "not measured: Xvfb is not available")
        return
    still = Path(tmp) / "still.txt"
    still.write_text("# Enter for the name, then nothing: the picture stands still.\n1 tap Enter\n")
    try:
        cases = [
            ("--scale 3 (960x720), every frame changing", route, [], ["shm", "960", "720"], CHANGING_TARGET),
            ("--fullscreen (1600x1200), every frame changing", route, ["--fullscreen"], ["shm", "1600", "1200"],
             CHANGING_TARGET),
            ("--scale 3, a still picture", still, [], ["idle"], STILL_TARGET),
        ]
        results = {}
        for name, script, extra, floor_args, target in cases:
            results[name] = paired(bench, isles, floor, xvfb, script, extra, floor_args, tmp)
        extras = {}
        for name, extra in [("the nearest filter", ["--filter", "nearest"]), ("the sharp filter", ["--filter", "sharp"]),
                            ("the crt filter", ["--filter", "crt"])]:
            extras[name] = game_run(bench, isles, xvfb, route, extra, tmp)
    finally:
        xvfb.close()

    for name, script, extra, floor_args, target in cases:
        r = results[name]
        if not r:
            table.add_check(f"window {name}", "failed", f"<= {target}x", False)
            continue
        games, floors, ratio = r
        g, x = median_of(games, "game"), median_of(games, "x")
        fg, fx = median_of(floors, "game"), median_of(floors, "x")
        what = "a client putting the picture through MIT-SHM" if floor_args[0] == "shm" else "a client waking 70 times a second"
        table.add(f"window {name}: game + X server",
                  f"{pct(g + x)} of a core (game {pct(g)}, Xvfb {pct(x)})",
                  f"{what}, {pct(fg + fx)} ({pct(fg)} + {pct(fx)})", ratio, target)
        if floor_args[0] == "shm":
            changed = median_of(games, "presented") / median_of(games, "passes")
            table.add_check(f"  {name}: frames that change", f"{changed:.1%}", ">= 95%", changed >= 0.95)
        else:
            wakes = median_of(games, "wakes") / RETRACE_HZ
            table.add_check("window, a still picture: wake-ups a pass", f"{wakes:.2f} (voluntary switches)",
                            f"<= {WAKE_UPS_TARGET}", wakes <= WAKE_UPS_TARGET)
    first = results[cases[0][0]]
    if first:
        rate = median_of(first[0], "rate")
        off = 100 * (rate / RETRACE_HZ - 1)
        table.add_check("window: passes per second", f"{rate:.3f} ({off:+.3f}%)", f"{RETRACE_HZ:.3f} +- 1%",
                        abs(off) <= 1)
    for name, run in extras.items():
        if run:
            table.note(f"window --scale 3 with {name}, every frame changing: game",
                       f"{pct(run['game'])} of a core (Xvfb {pct(run['x'])})")
    print(f"window figures: {PAIRS} pairs of runs of {RUN_S:.0f} s, CPU from {SETTLED_S:.0f} s to the end, "
          f"sampled every {SAMPLE_S} s")
