#!/usr/bin/python3
"""Times the earcut binding on the polygons in FILE, for bench_triangulate.

FILE holds one polygon after another: a line "NAME COUNT", then COUNT lines
"X Y". Once they are read (and made into the binding's arrays), prints
"ready"; then, for each line "INDEX REPS" read from standard input, runs the
triangulation of polygon INDEX (counted from 0) REPS times and prints
"SECONDS TRIANGLES", SECONDS being the fastest run. bench_triangulate asks
in turn with its own timings, so that both are taken at the same time.
"""

import sys
import time

import mapbox_earcut
import numpy as np


def read_polygons(path):
    with open(path) as f:
        lines = f.read().split("\n")
    at = 0
    while at < len(lines) and lines[at].strip():
        name, count = lines[at].split()
        count = int(count)
        coords = np.array([float(v) for line in lines[at + 1 : at + 1 + count] for v in line.split()],
                          dtype=np.float64).reshape(count, 2)
        at += 1 + count
        yield coords, np.array([count], dtype=np.uint32)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: earcut_times.py FILE")
    polygons = list(read_polygons(sys.argv[1]))
    triangulate = mapbox_earcut.triangulate_float64
    clock = time.perf_counter
    print("ready", flush=True)
    for line in sys.stdin:
        index, reps = (int(v) for v in line.split())
        coords, rings = polygons[index]
        best = float("inf")
        result = None
        for _ in range(reps):
            start = clock()
            result = triangulate(coords, rings)
            best = min(best, clock() - start)
        print(f"{best:.9e} {len(result) // 3}", flush=True)


if __name__ == "__main__":
    main()
