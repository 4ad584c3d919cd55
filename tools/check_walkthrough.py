#!/usr/bin/env python3
"""Makes the walkthrough demo again from its route and compares it with the committed one,
so that a change to the world or the bot remakes the demo.

    check_walkthrough.py ISLES_BOT ROUTE COMMITTED
"""
import os
import subprocess
import sys
import tempfile


def main():
    bot, route, committed = sys.argv[1:4]
    remake = f"remake it: isles-bot {route} {committed}"
    with tempfile.TemporaryDirectory() as work:
        made = os.path.join(work, "walkthrough.txt")
        subprocess.run([bot, route, made], check=True)
        want = open(committed).read().splitlines()
        got = open(made).read().splitlines()
    for n, (w, g) in enumerate(zip(want, got), 1):
        if w != g:
            sys.exit(f"{committed}:{n}: {w!r}, the route now makes {g!r} ({remake})")
    if len(want) != len(got):
        sys.exit(f"{committed}: {len(want)} lines, the route now makes {len(got)} ({remake})")


if __name__ == "__main__":
    main()
