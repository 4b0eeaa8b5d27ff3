#!/usr/bin/python3
"""Times the earcut binding on the polygons in FILE, for bench_triangulate.

FILE holds one polygon after another: a line "NAME COUNT REPS", then COUNT
lines "X Y". For each polygon prints "NAME SECONDS TRIANGLES", where SECONDS is
the fastest of REPS runs of the triangulation alone (the coordinates are made
into the binding's arrays beforehand).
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
        name, count, reps = lines[at].split()
        count, reps = int(count), int(reps)
        coords = np.array([float(v) for line in lines[at + 1 : at + 1 + count] for v in line.split()],
                          dtype=np.float64).reshape(count, 2)
        at += 1 + count
        yield name, coords, reps


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: earcut_times.py FILE")
    for name, coords, reps in read_polygons(sys.argv[1]):
        rings = np.array([len(coords)], dtype=np.uint32)
        best = float("inf")
        triangles = 0
        for _ in range(reps):
            start = time.perf_counter()
            result = mapbox_earcut.triangulate_float64(coords, rings)
            best = min(best, time.perf_counter() - start)
            triangles = len(result) // 3
        print(f"{name} {best:.9f} {triangles}", flush=True)


if __name__ == "__main__":
    main()
