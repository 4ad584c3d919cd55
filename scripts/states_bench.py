# SPDX-License-Identifier: MIT
"""The save states' figures of `make bench` (scripts/run-bench imports this):

  - F5 in the window, the game thread's part (the state taken, the picture and its
    thumbnail, the write handed to its own thread), at moments from the name entry to the
    end of the script, each 200 times: the slowest moment's median, target under 2 ms;
  - the rewind buffer the window keeps, over the whole script: the most it holds for the
    64 s it reaches back, target at most 16 MiB (and it must reach back 60 s);
  - loading a state, `isles --headless --load-state S --frames N` for a state of frame N (the
    run ends as soon as it is back at the state), in CPU time, against the start-up to the
    first frame, `isles --headless --frames 1`, for states taken at many moments: early and
    late in the script, in a conversation, in a dark dungeon, and after ten minutes in the
    name entry, in the pause, in the inventory and five in a battle; the worst, target 2x;
  - what keeping the running game costs a pass headless, for the record.
The in-process figures come from isles_states_bench (bench/states_bench.cpp).
"""

import json
import statistics
import subprocess
from pathlib import Path

SAVE_TARGET_MS = 2.0
REWIND_TARGET_MIB = 16.0
REWIND_REACH_FRAMES = 60 * 70
LOAD_TARGET = 2.0

# Scripts of their own, each with the frame its state is taken at.
LONG_STAYS = {
    "ten minutes in the name entry, then the name": ("42000 type HERO\n42020 tap Enter\n", 42100),
    "seven minutes into the pause": ("0 type AB\n10 tap Enter\n40 tap P\n42040 tap P\n", 30000),
    "ten minutes in the inventory": ("0 type AB\n10 tap Enter\n40 tap I\n", 42000),
    "five minutes in a battle": ("0 type AB\n10 tap Enter\n40 tap K\n100 tap Space\n", 21000),
}


def in_process(states_bench, script):
    out = subprocess.run([str(states_bench), str(script)], capture_output=True, text=True, check=True).stdout
    return {d["part"]: d for d in map(json.loads, out.splitlines())}


def states_rows(table, isles, states_bench, usage_tool, run_usage, env, script, repetitions, tmp):
    tmp = Path(tmp)
    figures = in_process(states_bench, script)
    save = figures["save"]
    table.add_check("F5 in the window: the game thread's part (median at the slowest of "
                    f"{save['moments']} moments)",
                    f"{save['median_us'] / 1000:.3f} ms (worst of all {save['worst_us'] / 1000:.3f} ms)",
                    f"< {SAVE_TARGET_MS:g} ms", save["median_us"] / 1000 < SAVE_TARGET_MS)
    rewind = figures["rewind"]
    mib = rewind["most_bytes"] / 2**20
    reach = rewind["reach_frames"] / 70.086
    table.add_check("the rewind buffer over the script: the most it held",
                    f"{mib:.1f} MiB, reaching back {reach:.0f} s", f"<= {REWIND_TARGET_MIB:g} MiB, >= 60 s",
                    mib <= REWIND_TARGET_MIB and rewind["reach_frames"] >= REWIND_REACH_FRAMES)
    keeping = figures["keeping"]
    table.note("headless: passes a second keeping the running game, and without",
               f"{keeping['keeping_passes_per_second']:,.0f} and {keeping['plain_passes_per_second']:,.0f}",
               ratio=keeping["plain_passes_per_second"] / keeping["keeping_passes_per_second"])

    # The states to load.
    states = []
    for name, frame in (("the script at frame 300", 300), ("the script in a conversation", 150),
                        ("the script in a dark dungeon", 6300), ("the script at frame 8000", 8000),
                        ("the script near its end", None)):
        states.append((name, Path(script), frame))
    for name, (text, frame) in LONG_STAYS.items():
        file = tmp / (name.replace(" ", "-").replace(",", "") + ".txt")
        file.write_text(text)
        states.append((name, file, frame))
    startups = []
    for _ in range(repetitions):
        _, _, code, _, cpu, _ = run_usage(usage_tool, [isles, "--headless", "--frames", "1"], env=env, cwd=tmp)
        if code == 0 and cpu is not None:
            startups.append(cpu)
    if not startups:
        table.add_check("loading a state", "failed", "runs", False)
        return
    startup = statistics.median(startups)
    worst = None
    for i, (name, input_file, frame) in enumerate(states):
        state = tmp / f"s{i}.state"
        args = [str(isles), "--headless", "--input", str(input_file), "--save-state", str(state)]
        if frame is not None:
            args += ["--frames", str(frame)]
        made = subprocess.run(args, env=env, cwd=tmp, capture_output=True, text=True)
        header = state.read_bytes().split(b"\n", 1)[0].decode() if state.is_file() else ""
        if made.returncode != 0 or "frame=" not in header:
            table.add_check(f"loading a state: {name}", "failed to make it", "runs", False)
            continue
        at = int(header.split("frame=")[1].split()[0])
        loads = []
        for _ in range(repetitions):
            _, _, code, _, cpu, _ = run_usage(
                usage_tool, [isles, "--headless", "--load-state", state, "--frames", str(at)], env=env, cwd=tmp)
            if code == 0 and cpu is not None:
                loads.append(cpu)
        if not loads:
            table.add_check(f"loading a state: {name}", "failed", "runs", False)
            continue
        load = statistics.median(loads)
        table.note(f"  loading a state: {name} (frame {at}, {state.stat().st_size // 1024} KiB)",
                   f"{load * 1000:.2f} ms CPU", "start to first frame", load / startup)
        if worst is None or load > worst[1]:
            worst = (name, load)
    if worst:
        table.add("loading a state, the slowest of those above (with the exit)",
                  f"{worst[1] * 1000:.2f} ms CPU: {worst[0]}",
                  f"start to first frame, {startup * 1000:.2f} ms CPU", worst[1] / startup, LOAD_TARGET)
