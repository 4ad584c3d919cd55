#!/usr/bin/env python3
"""Plays the walkthrough's route again on the built-in world (data/, as packed into the
bot) and compares the keys it presses with the committed demo.

    check_walkthrough.py ISLES_BOT ROUTE COMMITTED

The demo is a plain input script without a data header, so it plays on any world; only
its event lines are compared (the comments are for people). Three outcomes:
- the route plays and presses the same keys: the demo is still the walkthrough of data/;
- the route no longer plays: data/ broke the way, and the bot's message names the route
  line, its part of the route and the map and tile where the hero got stuck;
- the route plays another way: data/ changed the way on purpose or by accident; the first
  differing event is named with its route step, and the commands that remake the demo and
  its trace are printed.
"""
import os
import subprocess
import sys
import tempfile


def events(path):
    """(line number, event, the route step it belongs to) for every event line."""
    out = []
    step = "the start"
    with open(path) as f:
        for n, line in enumerate(f, 1):
            text = line.strip()
            if text.startswith("#"):
                # The bot writes each step as a comment before the keys it pressed for it.
                if n > 1:
                    step = text[1:].strip()
                continue
            if text:
                out.append((n, text, step))
    return out


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    bot, route, committed = sys.argv[1:4]
    bot_path, route_path = os.path.abspath(bot), os.path.abspath(route)
    build = os.path.dirname(bot_path)
    remake = ("If the new way is meant, remake the demo and its trace:\n"
              f"  {bot} {route} {committed}\n"
              f"  ISLES_UPDATE_TRACES=1 {os.path.join(build, 'isles_tests')} --gtest_filter='Determinism.*'")
    with tempfile.TemporaryDirectory() as work:
        made = os.path.join(work, "walkthrough.txt")
        run = subprocess.run([bot_path, route_path, made], capture_output=True, text=True, cwd=work)
        if run.returncode != 0:
            sys.exit("check_walkthrough: the walkthrough no longer plays on data/:\n  "
                     + (run.stderr.strip() or f"isles-bot exited with {run.returncode}") + "\n"
                     "A change to data/ broke the way there; if the way is meant to change, change "
                     f"{route} to follow it.")
        got = events(made)
    want = events(committed)
    for (n, w, step), (_, g, new_step) in zip(want, got):
        if w != g:
            sys.exit(f"check_walkthrough: {committed}:{n}: the demo presses '{w}' in step '{step}', "
                     f"the route now presses '{g}' in step '{new_step}'.\n{remake}")
    if len(want) != len(got):
        sys.exit(f"check_walkthrough: {committed} has {len(want)} events, the route now makes {len(got)}.\n{remake}")
    print(f"check_walkthrough: {committed} is the route's run on data/ ({len(got)} events)")


if __name__ == "__main__":
    main()
