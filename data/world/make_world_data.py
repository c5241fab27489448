#!/usr/bin/env python3
"""Turns Natural Earth TopoJSON (the npm package world-atlas 2.0.2) and the lakes
of GSHHG (Debian's gmt-gshhg packages, dumped by GMT) into the compact files
Kovrim draws its map backgrounds from.

    npm pack world-atlas@2.0.2 && tar xzf world-atlas-2.0.2.tgz
    gmt coast -Rd -Di -A1000/2/3 -W -M > lakes/lakes-i.txt
    gmt coast -Rd -Dh -A100/2/3 -W -M > lakes/lakes-h.txt
    python3 make_world_data.py package/ lakes/ .

writes world-50m.bin (from countries-50m.json and lakes-i.txt) and world-10m.bin
(from countries-10m.json and lakes-h.txt). Run once by hand; the build only
embeds the results.

Each output holds the land outline (the "land" object: all countries merged) as
closed rings, and the borders between countries (arcs that two different
countries share). Coordinates stay on the source's integer grid, so nothing is
lost in the conversion. The country outlines run across inland lakes, so the
lakes follow as rings of their own, put on the same grid: water wherever an odd
number of them encloses a point, so an island in a lake (the next level of
GSHHG) stays land. GSHHG's shores are far finer than a map pixel, so they are
simplified to half a pixel of the smallest map that each file serves.

File layout, all integers little-endian:

    "KVWD" u8 version=2, three zero bytes
    f64 lonScale, lonOffset, latScale, latOffset   degrees = q * scale + offset
    u32 lonPeriod                                  grid units in 360 degrees
    u32 ringCount, then per land ring:
        points, then varint cutCount and the indices of the edges that are no
        coastline (cuts along the 180th meridian, the seam around the south
        pole), each as the difference from the previous index
    u32 lineCount, then per border line: points
    u32 lakeRingCount, then per lake ring: points (closed: last point = first)

where "points" is varint n, then n (lon, lat) pairs: the first absolute, the
rest as differences from the point before, each a zigzag varint. Longitudes are
unwrapped: consecutive points never differ by more than half a turn, so a ring
crossing the 180th meridian runs on past +-180 instead of jumping back, and a
ring round the south pole ends a whole turn away from where it began.
"""

import json
import math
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


# GSHHG has the Caspian Sea as a lake; the land of Natural Earth already leaves it
# out, and its second shoreline would run beside the first. No other lake comes
# near this size (the next, the Great Lakes that GSHHG joins into one: 208,000 km2).
LARGEST_LAKE_KM2 = 300_000


def read_gmt_segments(path):
    """The segments of `gmt coast -W -M`: (level, [(lon, lat), ...])."""
    segments = []
    for line in path.read_text().splitlines():
        if line.startswith(">"):
            segments.append((int(line.split()[-1]), []))
        elif line.strip():
            lon, lat = map(float, line.split())
            segments[-1][1].append((lon, lat))
    return [s for s in segments if len(s[1]) >= 2]


def chain_rings(segments):
    """GMT cuts each shoreline into pieces at the edges of its bins; the pieces
    meet end to end, each end at exactly one other, and make up closed rings."""
    def key(p):
        return (round(p[0], 6), round(p[1], 6))

    rings = []
    pieces = []
    for level, pts in segments:
        if key(pts[0]) == key(pts[-1]):
            rings.append((level, pts))
        else:
            pieces.append((level, pts))
    ends = {}
    for i, (_, pts) in enumerate(pieces):
        ends.setdefault(key(pts[0]), []).append((i, False))
        ends.setdefault(key(pts[-1]), []).append((i, True))
    assert all(len(v) == 2 for v in ends.values()), "a piece end meets no other or several"
    used = [False] * len(pieces)
    for start in range(len(pieces)):
        if used[start]:
            continue
        used[start] = True
        level, ring = pieces[start][0], list(pieces[start][1])
        while key(ring[-1]) != key(ring[0]):
            i, at_end = next((i, e) for i, e in ends[key(ring[-1])] if not used[i])
            used[i] = True
            assert pieces[i][0] == level, "pieces of different levels meet"
            pts = pieces[i][1][::-1] if at_end else pieces[i][1]
            ring.extend(pts[1:])
        rings.append((level, ring))
    return rings


def area_km2(ring):
    """Area on the sphere of radius 6371 km, by the trapezoid rule in
    longitude and sin(latitude)."""
    total = 0.0
    for (x1, y1), (x2, y2) in zip(ring, ring[1:]):
        total += math.radians(x2 - x1) * (math.sin(math.radians(y1)) + math.sin(math.radians(y2))) / 2
    return abs(total) * 6371.0**2


KM_PER_DEGREE = 6371.0 * math.pi / 180


def simplify_ring(ring, tolerance_km, scale_x, scale_y, offset_y):
    """Douglas-Peucker on a closed ring of grid points, distances in km (longitude
    shrunk by the cosine of the ring's middle latitude): the indices of the points
    kept. Keeps the first point, the one farthest from it and the last, so the ring
    stays closed; the points kept are points of the ring, so they stay on the grid.
    Also gives `split(a, b)`: the farthest point between two kept ones."""
    lat0 = (min(p[1] for p in ring) + max(p[1] for p in ring)) / 2 * scale_y + offset_y
    kx = scale_x * KM_PER_DEGREE * math.cos(math.radians(lat0))
    ky = scale_y * KM_PER_DEGREE
    pts = [(x * kx, y * ky) for x, y in ring]

    def split(a, b):
        (ax, ay), (bx, by) = pts[a], pts[b]
        dx, dy = bx - ax, by - ay
        length = math.hypot(dx, dy)
        best, at = -1.0, -1
        for k in range(a + 1, b):
            px, py = pts[k]
            if length == 0:
                d = math.hypot(px - ax, py - ay)
            else:
                d = abs(dx * (py - ay) - dy * (px - ax)) / length
            if d > best:
                best, at = d, k
        return best, at

    far = max(range(len(ring)), key=lambda k: (pts[k][0] - pts[0][0]) ** 2 + (pts[k][1] - pts[0][1]) ** 2)
    keep = {0, far, len(ring) - 1}
    stack = [(0, far), (far, len(ring) - 1)]
    while stack:
        a, b = stack.pop()
        if b - a < 2:
            continue
        d, k = split(a, b)
        if d > tolerance_km:
            keep.add(k)
            stack += [(a, k), (k, b)]
    return keep, split


def orientation(a, b, c):
    v = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
    return (v > 0) - (v < 0)


def segments_meet(p1, p2, q1, q2):
    """Whether two segments of integer points touch or cross (exact)."""
    d1, d2 = orientation(q1, q2, p1), orientation(q1, q2, p2)
    d3, d4 = orientation(p1, p2, q1), orientation(p1, p2, q2)
    if d1 != d2 and d3 != d4 and 0 not in (d1, d2, d3, d4):
        return True

    def on(a, b, c):  # c on segment a-b, given that the three are collinear
        return min(a[0], b[0]) <= c[0] <= max(a[0], b[0]) and min(a[1], b[1]) <= c[1] <= max(a[1], b[1])

    return ((d1 == 0 and on(q1, q2, p1)) or (d2 == 0 and on(q1, q2, p2)) or
            (d3 == 0 and on(p1, p2, q1)) or (d4 == 0 and on(p1, p2, q2)))


def edges_in_conflict(rings):
    """The edges (ring, index of its first point) that touch an edge of another
    ring, or of their own ring other than their neighbours. Edges are bucketed in
    cells of a coarse grid, so only near edges are compared."""
    cell = 64
    buckets = {}
    for r, ring in enumerate(rings):
        for k in range(len(ring) - 1):
            (x1, y1), (x2, y2) = ring[k], ring[k + 1]
            for cx in range(min(x1, x2) // cell, max(x1, x2) // cell + 1):
                for cy in range(min(y1, y2) // cell, max(y1, y2) // cell + 1):
                    buckets.setdefault((cx, cy), []).append((r, k))
    bad = set()
    for edges in buckets.values():
        for i in range(len(edges)):
            r, k = edges[i]
            a1, a2 = rings[r][k], rings[r][k + 1]
            for j in range(i + 1, len(edges)):
                s, m = edges[j]
                if r == s:
                    n = len(rings[r]) - 1
                    if abs(k - m) <= 1 or abs(k - m) == n - 1:
                        continue  # neighbours share their end point
                if segments_meet(a1, a2, rings[s][m], rings[s][m + 1]):
                    bad.update(((r, k), (s, m)))
    return bad


def lake_rings(path, scale_x, offset_x, scale_y, offset_y, period, tolerance_km):
    """The lake rings on the land's grid, simplified to within `tolerance_km`.
    Where a simplified edge touches another edge (a narrow strait, an island near
    the shore), it takes back the point of the shore farthest from it, until no
    edge that stands for several of the shore does; a ring left with fewer than
    three corners is dropped (it is far below a pixel)."""
    gridded = []
    for level, ring in chain_rings(read_gmt_segments(path)):
        if level == 2 and area_km2(ring) > LARGEST_LAKE_KM2:
            continue
        grid = []
        for lon, lat in ring:
            q = (round((lon - offset_x) / scale_x), round((lat - offset_y) / scale_y))
            if not grid or q != grid[-1]:
                grid.append(q)
        grid[-1] = grid[0]
        if len(grid) >= 4:
            gridded.append(unwrap(grid, period))
    simplified = [simplify_ring(r, tolerance_km, scale_x, scale_y, offset_y) for r in gridded]
    while True:
        kept = [k for k, (keep, _) in enumerate(simplified) if len(keep) >= 4]
        order = {k: sorted(simplified[k][0]) for k in kept}
        rings = [[gridded[k][i] for i in order[k]] for k in kept]
        grown = False
        twisted = set()
        for r, e in edges_in_conflict(rings):
            keep, split = simplified[kept[r]]
            a, b = order[kept[r]][e], order[kept[r]][e + 1]
            if b - a >= 2:
                keep.add(split(a, b)[1])
                grown = True
            else:
                twisted.add(kept[r])
        if not grown:
            # Putting the points on the grid alone twists a few rings by a step of
            # it (GSHHG itself is clean): those edges are the source's own.
            print(f"  lakes: {len(gridded)} rings, {sum(map(len, gridded))} points on the grid; "
                  f"{len(gridded) - len(kept)} dropped, {len(twisted)} twisted by the grid alone")
            return rings


def convert(source, lakes_source, smallest_map_km, target):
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

    # A map is 540 full-size pixels from its centre to its rim; the lake shores
    # stay within half a pixel of the smallest map that the file serves.
    tolerance_km = smallest_map_km / 540 / 2
    lakes = lake_rings(lakes_source, scale_x, offset_x, scale_y, offset_y, period, tolerance_km)

    out = bytearray(b"KVWD" + bytes([2, 0, 0, 0]))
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
    out += struct.pack("<I", len(lakes))
    for ring in lakes:
        out += encode_points(ring)
    target.write_bytes(out)
    points = sum(len(r) for r, _ in rings) + sum(len(b) for b in borders) + sum(len(r) for r in lakes)
    print(f"{target.name}: {len(rings)} rings, {len(borders)} border lines, {len(lakes)} lake rings, "
          f"{points} points, {len(out)} bytes")


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: make_world_data.py <world-atlas package folder> <lakes folder> <output folder>")
    source = pathlib.Path(sys.argv[1])
    lakes = pathlib.Path(sys.argv[2])
    target = pathlib.Path(sys.argv[3])
    for scale, gshhg, smallest_map_km in (("50m", "i", 10000), ("10m", "h", 1000)):
        convert(source / f"countries-{scale}.json", lakes / f"lakes-{gshhg}.txt", smallest_map_km,
                target / f"world-{scale}.bin")


if __name__ == "__main__":
    main()
