#!/usr/bin/env python3
"""Python's integers on the lengths that lsystem --length counts with GMP.

For each number of steps N given, the length of N steps of a to a[+a][-a]
(4 * 3^N - 3), by the method the command uses: powers of the step's matrix
[[3, 6], [0, 1]] by repeated squaring, then the decimal digits. Prints one
line per N: N, the digits, and the median seconds of the count and of the
decimal conversion over the repetitions.

usage: length_python.py [--repetitions R] N...
"""
import statistics
import sys
import time


def length(steps):
    power = [[3, 6], [0, 1]]
    row = [1, 0]  # one "a" in the branch, nothing around it
    while steps:
        if steps & 1:
            row = [row[0] * power[0][0] + row[1] * power[1][0],
                   row[0] * power[0][1] + row[1] * power[1][1]]
        steps >>= 1
        if steps:
            (a, b), (c, d) = power
            power = [[a * a + b * c, a * b + b * d],
                     [c * a + d * c, c * b + d * d]]
    return row[0] + row[1]


def main(args):
    repetitions = 3
    if args[:1] == ["--repetitions"]:
        repetitions = int(args[1])
        args = args[2:]
    if hasattr(sys, "set_int_max_str_digits"):
        sys.set_int_max_str_digits(0)
    for steps in map(int, args):
        counts, texts = [], []
        for _ in range(repetitions):
            start = time.perf_counter()
            value = length(steps)
            counted = time.perf_counter()
            text = str(value)
            texts.append(time.perf_counter() - counted)
            counts.append(counted - start)
        print(steps, len(text), statistics.median(counts),
              statistics.median(texts), flush=True)


if __name__ == "__main__":
    main(sys.argv[1:])
