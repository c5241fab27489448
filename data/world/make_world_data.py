#!/usr/bin/env python3
"""Turns Natural Earth TopoJSON (the npm package world-atlas 2.0.2) into the
compact files Kovrim draws its map backgrounds from.

    npm pack world-atlas@2.0.2 && tar xzf world-atlas-2.0.2.tgz
    python3 make_world_data.py package/ .

writes world-50m.bin (from countries-50m.json) and world-10m.bin (from
countries-10m.json). Run once by hand; the build only embeds the results.

Each output holds the land outline (the "land" object: all countries merged) as
closed rings, and the borders between countries (arcs that two different
countries share). Coordinates stay on the source's integer grid, so nothing is
lost in the conversion.

File layout, all integers little-endian:

    "KVWD" u8 version=1, three zero bytes
    f64 lonScale, lonOffset, latScale, latOffset   degrees = q * scale + offset
    u32 lonPeriod                                  grid units in 360 degrees
    u32 ringCount, then per land ring:
        points, then varint cutCount and the indices of the edges that are no
        coastline (cuts along the 180th meridian, the seam around the south
        pole), each as the difference from the previous index
    u32 lineCount, then per border line: points

where "points" is varint n, then n (lon, lat) pairs: the first absolute, the
rest as differences from the point before, each a zigzag varint. Longitudes are
unwrapped: consecutive points never differ by more than half a turn, so a ring
crossing the 180th meridian runs on past +-180 instead of jumping back, and a
ring round the south pole ends a whole turn away from where it began.
"""

import json
import pathlib
import struct
import sys


def decode_arcs(topology):
    arcs = []
    for arc in topology["arcs"]:
        x = y = 0
        points = []
        for dx, dy in arc:
            x += dx
            y += dy
            points.append((x, y))
        arcs.append(points)
    return arcs


def join_ring(arcs, indices):
    """The points of a ring or line made of arcs; ~i is arc i reversed."""
    out = []
    for i in indices:
        part = arcs[i] if i >= 0 else arcs[~i][::-1]
        out.extend(part if not out else part[1:])
    return out


def unwrap(points, period):
    out = []
    shift = 0
    for k, (x, y) in enumerate(points):
        if k:
            step = x + shift - out[-1][0]
            if step > period / 2:
                shift -= period
            elif step < -period / 2:
                shift += period
        out.append((x + shift, y))
    return out


def polygons_of(geometry):
    if geometry["type"] == "Polygon":
        return [geometry["arcs"]]
    if geometry["type"] == "MultiPolygon":
        return geometry["arcs"]
    return []


def zigzag(v):
    return (v << 1) ^ (v >> 63)


def varint(v):
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        if v:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def encode_points(points):
    out = bytearray(varint(len(points)))
    px = py = 0
    for x, y in points:
        out += varint(zigzag(x - px)) + varint(zigzag(y - py))
        px, py = x, y
    return bytes(out)


def convert(source, target):
    topology = json.loads(source.read_text())
    scale_x, scale_y = topology["transform"]["scale"]
    offset_x, offset_y = topology["transform"]["translate"]
    period = round(360 / scale_x)
    assert abs(period * scale_x - 360) < 1e-9, "longitude grid does not divide the turn"
    arcs = decode_arcs(topology)

    def is_cut(a, b):
        # Natural Earth cuts shapes along the 180th meridian and closes
        # Antarctica along the south pole; those edges are no coastline.
        on_meridian = a[0] == b[0] and a[0] % period == 0
        at_pole = a[1] * scale_y + offset_y < -89.99 and b[1] * scale_y + offset_y < -89.99
        return on_meridian or at_pole

    rings = []
    for geometry in topology["objects"]["land"]["geometries"]:
        for polygon in polygons_of(geometry):
            for ring_arcs in polygon:
                ring = unwrap(join_ring(arcs, ring_arcs), period)
                cuts = [k for k in range(len(ring) - 1) if is_cut(ring[k], ring[k + 1])]
                rings.append((ring, cuts))

    users = {}
    for n, geometry in enumerate(topology["objects"]["countries"]["geometries"]):
        for polygon in polygons_of(geometry):
            for ring_arcs in polygon:
                for i in ring_arcs:
                    users.setdefault(i if i >= 0 else ~i, set()).add(n)
    borders = [unwrap(arcs[i], period) for i in sorted(users) if len(users[i]) >= 2]

    out = bytearray(b"KVWD" + bytes([1, 0, 0, 0]))
    out += struct.pack("<4d", scale_x, offset_x, scale_y, offset_y)
    out += struct.pack("<I", period)
    out += struct.pack("<I", len(rings))
    for ring, cuts in rings:
        out += encode_points(ring)
        out += varint(len(cuts))
        previous = 0
        for k in cuts:
            out += varint(k - previous)
            previous = k
    out += struct.pack("<I", len(borders))
    for line in borders:
        out += encode_points(line)
    target.write_bytes(out)
    points = sum(len(r) for r, _ in rings) + sum(len(b) for b in borders)
    print(f"{target.name}: {len(rings)} rings, {len(borders)} border lines, {points} points, {len(out)} bytes")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_world_data.py <world-atlas package folder> <output folder>")
    source = pathlib.Path(sys.argv[1])
    target = pathlib.Path(sys.argv[2])
    for scale in ("50m", "10m"):
        convert(source / f"countries-{scale}.json", target / f"world-{scale}.bin")


if __name__ == "__main__":
    main()
