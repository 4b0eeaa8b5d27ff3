#!/usr/bin/python3
"""Writes real-world outlines for bench_triangulate to OUT.

The outlines are the rings of two shapefiles that Debian's python3-geopandas
ships, read with python3-pyshp: the countries of naturalearth_lowres and the
New York boroughs of nybb_16a.zip. Every ring of MIN points or more (100 by
default) becomes one polygon, without the closing repeat of its first point,
moved so that its box is centred on the origin (the bench works in floats, as
the game does, and the borough rings sit about a million feet from theirs).

OUT holds one polygon after another: a line "NAME COUNT", then COUNT lines
"X Y", as bench_triangulate reads them.
"""

import io
import os
import re
import sys
import zipfile

import shapefile

DATASETS = "/usr/lib/python3/dist-packages/geopandas/datasets"


def rings(reader, name_field):
    """Yields (name, points) for every ring of every shape."""
    for record in reader.iterShapeRecords():
        shape = record.shape
        name = re.sub(r"[^A-Za-z0-9]+", "-", str(record.record[name_field])).strip("-").lower()
        ends = list(shape.parts) + [len(shape.points)]
        for part in range(len(ends) - 1):
            yield f"{name}-{part}", shape.points[ends[part] : ends[part + 1]]


def countries():
    path = os.path.join(DATASETS, "naturalearth_lowres", "naturalearth_lowres.shp")
    return shapefile.Reader(path, encoding="latin-1"), "name"


def boroughs():
    archive = zipfile.ZipFile(os.path.join(DATASETS, "nybb_16a.zip"))
    files = {ext: io.BytesIO(archive.read(f"nybb.{ext}")) for ext in ("shp", "shx", "dbf")}
    return shapefile.Reader(shp=files["shp"], shx=files["shx"], dbf=files["dbf"]), "BoroName"


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: real_shapes.py OUT [MIN]")
    smallest = int(sys.argv[2]) if len(sys.argv) == 3 else 100
    written = 0
    with open(sys.argv[1] + ".tmp", "w") as out:
        for prefix, (reader, field) in (("country", countries()), ("borough", boroughs())):
            for name, points in rings(reader, field):
                if len(points) > 1 and points[0] == points[-1]:
                    points = points[:-1]
                if len(points) < smallest:
                    continue
                xs = [p[0] for p in points]
                ys = [p[1] for p in points]
                cx = (min(xs) + max(xs)) / 2
                cy = (min(ys) + max(ys)) / 2
                out.write(f"{prefix}-{name} {len(points)}\n")
                for x, y in points:
                    out.write(f"{x - cx:.9g} {y - cy:.9g}\n")
                written += 1
    os.replace(sys.argv[1] + ".tmp", sys.argv[1])
    print(f"{written} outlines written to {sys.argv[1]}", file=sys.stderr)


if __name__ == "__main__":
    main()
