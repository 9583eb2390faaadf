#!/usr/bin/env python3
"""The reference a user would write: the match's loop in plain Python.

    floor_loop.py GAMES MOVES ENGINE [ARG...]

Two subprocesses per game, the same commands as bench/peers/floor_loop.cc
(set-up, time_left, genmove, play, quit), one at a time, blocking.
"""
import subprocess
import sys


def exchange(engine, command):
    engine.stdin.write(command + "\n")
    engine.stdin.flush()
    lines = []
    while True:
        line = engine.stdout.readline()
        if not line:
            raise SystemExit("engine ended")
        line = line.rstrip("\n")
        if not line:
            if lines:
                break
            continue
        lines.append(line)
    first = lines[0]
    if not first.startswith("="):
        raise SystemExit("engine refused " + command)
    return first.split(" ", 1)[1] if " " in first else ""


def game(command, moves):
    engines = [subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True) for _ in range(2)]
    for e in engines:
        for c in ("boardsize 19", "clear_board", "komi 7.5", "time_settings 600 0 0"):
            exchange(e, c)
    for m in range(moves):
        mover = m % 2
        colour = "B" if mover == 0 else "W"
        exchange(engines[mover], "time_left %s 600 0" % colour)
        vertex = exchange(engines[mover], "genmove " + colour)
        exchange(engines[1 - mover], "play %s %s" % (colour, vertex))
    for e in engines:
        exchange(e, "quit")
        e.stdin.close()
        e.wait()


def main():
    games, moves, command = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
    for _ in range(games):
        game(command, moves)


if __name__ == "__main__":
    main()
