#!/usr/bin/env python3
"""Times shell commands round-robin: a shared machine that slows down part-way
then weighs on every command alike. (Run back to back, as hyperfine runs them,
the same commands moved by 10% against each other from one try to the next.)

  time_interleaved.py OUT.json RUNS PREPARE NAME COMMAND [NAME COMMAND ...]

PREPARE runs, untimed, before every timed run; one untimed round comes first.
OUT.json gets {"results": [{"command": NAME, "median": seconds, "times": [...]}]}.
"""
import json
import statistics
import subprocess
import sys
import time


def run(command):
    subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL)


def main():
    out, runs, prepare = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    pairs = sys.argv[4:]
    names, commands = pairs[0::2], pairs[1::2]
    for name, command in zip(names, commands):
        print(f"    {name}: {command}", flush=True)
    times = {name: [] for name in names}
    last_line = time.monotonic()
    for round_number in range(runs + 1):
        # Each round starts one command later, so none always follows another.
        order = [(round_number + i) % len(names) for i in range(len(names))]
        for i in order:
            run(prepare)
            start = time.perf_counter()
            run(commands[i])
            elapsed = time.perf_counter() - start
            if round_number > 0:
                times[names[i]].append(elapsed)
            # A line every few seconds, so that a slow disk never looks like a hang.
            if time.monotonic() - last_line > 5:
                print(f"      round {round_number} of {runs}: {names[i]} {elapsed:.3f} s", flush=True)
                last_line = time.monotonic()
    results = []
    for name in names:
        median = statistics.median(times[name])
        print(f"    {name}: median {median:.3f} s, {min(times[name]):.3f} to {max(times[name]):.3f}", flush=True)
        results.append({"command": name, "median": median, "times": times[name]})
    with open(out, "w") as file:
        json.dump({"results": results}, file)


main()
