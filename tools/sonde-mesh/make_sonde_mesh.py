#!/usr/bin/env python3
"""Writes kestrune-cpp/src/SondeMesh.generated.cpp: the two tables of the light probe.

The probe is a prism of its front outline (a round head of radius about
0.254 on a flat body hanging below it), its back flat, with a dome of radius
0.1 on the head's front. Topologically it is a box lattice of A x B x C cells
(A across the thickness, B across Y, C up Z) whose two large faces are laid
out on the outline by harmonic (Tutte) relaxation, so every edge is shared
by two faces and the surface has no holes. The coarse model collapses nine
edges of the centre line to keep its triangle count.

Run from the repository root: tools/sonde-mesh/make_sonde_mesh.py
"""

import math
import os
import sys

BODY_HALF_WIDTH = 0.195
FRONT_X = 0.004
DOME_RADIUS = 0.1

MODELS = {
    # name: cells, collapses, bounds
    "High": dict(A=2, B=10, C=20, body_rows=12, arc_low=4, back_collapse=[], front_collapse=[],
                 x_back=-0.136806936, x_apex=0.105044345, ry=0.253719264, rz=0.253735784, z_bottom=-0.746264216),
    "Low": dict(A=2, B=6, C=15, body_rows=9, arc_low=3, back_collapse=[0, 2, 4, 6, 8, 10, 12, 14],
                front_collapse=[0],
                x_back=-0.136806942, x_apex=0.102514152, ry=0.25154562, rz=0.25157457, z_bottom=-0.745197825),
}


def outline_point(m, j, k):
    """Position in the (y, z) plane of lattice boundary point (j, k)."""
    B, C = m["B"], m["C"]
    ry, rz, zb = m["ry"], m["rz"], m["z_bottom"]
    w = BODY_HALF_WIDTH
    junction = -math.acos(w / ry)

    def right_edge(k):
        nb, nl = m["body_rows"], m["arc_low"]
        if k <= nb:
            z_junction = rz * math.sin(junction)
            return (w, zb + (z_junction - zb) * k / nb)
        if k <= nb + nl:
            t = junction * (1.0 - (k - nb) / nl)
        else:
            t = (math.pi / 4) * (k - nb - nl) / (C - nb - nl)
        return (ry * math.cos(t), rz * math.sin(t))

    if k == 0:
        return (-w + 2 * w * j / B, zb)
    if j == B:
        return right_edge(k)
    if j == 0:
        y, z = right_edge(k)
        return (-y, z)
    if k == C:
        t = math.pi / 4 + (math.pi / 2) * (B - j) / B
        if 2 * j == B:
            return (0.0, rz)
        return (ry * math.cos(t), rz * math.sin(t))
    raise ValueError("not on the boundary")


def build(m):
    A, B, C = m["A"], m["B"], m["C"]
    keys = []
    index = {}

    def key(i, j, k):
        kk = (i, j, k)
        if kk not in index:
            index[kk] = len(keys)
            keys.append(kk)
        return index[kk]

    faces = []  # lattice keys, outward in lattice space (i = x, j = y, k = z)
    for j in range(B):
        for k in range(C):
            faces.append([key(0, j, k), key(0, j, k + 1), key(0, j + 1, k + 1), key(0, j + 1, k)])  # -x
            faces.append([key(A, j, k), key(A, j + 1, k), key(A, j + 1, k + 1), key(A, j, k + 1)])  # +x
    for i in range(A):
        for k in range(C):
            faces.append([key(i, 0, k), key(i + 1, 0, k), key(i + 1, 0, k + 1), key(i, 0, k + 1)])  # -y
            faces.append([key(i, B, k), key(i, B, k + 1), key(i + 1, B, k + 1), key(i + 1, B, k)])  # +y
        for j in range(B):
            faces.append([key(i, j, 0), key(i, j + 1, 0), key(i + 1, j + 1, 0), key(i + 1, j, 0)])  # -z
            faces.append([key(i, j, C), key(i + 1, j, C), key(i + 1, j + 1, C), key(i, j + 1, C)])  # +z

    # Edge collapses on the centre column (y = 0): the upper vertex joins
    # the lower one, so each collapse turns its two quads into triangles.
    parent = list(range(len(keys)))

    def find(v):
        while parent[v] != v:
            v = parent[v]
        return v

    for i, rows in ((0, m["back_collapse"]), (A, m["front_collapse"])):
        for r in rows:
            lower, upper = index[(i, B // 2, r)], index[(i, B // 2, r + 1)]
            if r + 1 == C:
                lower, upper = upper, lower  # keep the outline point
            parent[find(upper)] = find(lower)

    # Layout of each large face: outline on the boundary, the rest relaxed.
    pos = {}
    for i in (0, A):
        verts = sorted({find(index[(i, j, k)]) for j in range(B + 1) for k in range(C + 1)})
        fixed = {}
        for j in range(B + 1):
            for k in range(C + 1):
                if j in (0, B) or k in (0, C):
                    fixed[find(index[(i, j, k)])] = outline_point(m, j, k)
        apex = find(index[(i, B // 2, apex_row(m))]) if i == A else None
        if apex is not None:
            fixed[apex] = (0.0, 0.0)
        neighbours = {v: set() for v in verts}
        for f in faces:
            if all(keys[v][0] == i for v in f):
                ring = [find(v) for v in f]
                for a, b in zip(ring, ring[1:] + ring[:1]):
                    if a != b:
                        neighbours[a].add(b)
                        neighbours[b].add(a)
        p = {v: fixed.get(v, (0.0, m["z_bottom"] / 2)) for v in verts}
        free = [v for v in verts if v not in fixed]
        for _ in range(20000):
            delta = 0.0
            for v in free:
                n = neighbours[v]
                y = sum(p[u][0] for u in n) / len(n)
                z = sum(p[u][1] for u in n) / len(n)
                delta = max(delta, abs(y - p[v][0]) + abs(z - p[v][1]))
                p[v] = (y, z)
            if delta < 1e-15:
                break
        pos[i] = p

    # Exact mirror symmetry: the half with y > 0 copies the other.
    out_index = {}
    vertices = []
    for v in range(len(keys)):
        r = find(v)
        if r in out_index:
            continue
        i, j, k = keys[r]
        if 0 < i < A:
            y, z = outline_point(m, j, k)
            x = m["x_back"] + (FRONT_X - m["x_back"]) * i / A
        else:
            y, z = pos[i][r]
            x = m["x_back"] if i == 0 else FRONT_X + dome(m, y, z)
        out_index[r] = len(vertices)
        vertices.append([x, y, z, (i, j, k)])
    by_key = {tuple(v[3]): n for n, v in enumerate(vertices)}
    for v in vertices:
        i, j, k = v[3]
        if 2 * j > B:
            mirror = by_key.get((i, B - j, k))
            if mirror is not None:
                v[1] = -vertices[mirror][1]
                v[2] = vertices[mirror][2]
                v[0] = vertices[mirror][0]
        elif 2 * j == B:
            v[1] = 0.0

    out_faces = []
    for f in faces:
        ring = []
        for v in f:
            n = out_index[find(v)]
            if not ring or ring[-1] != n:
                ring.append(n)
        if ring[0] == ring[-1]:
            ring.pop()
        if len(ring) == 3:
            ring.append(ring[2])
        out_faces.append(ring)
    return [v[:3] for v in vertices], out_faces


def apex_row(m):
    """The row of the front centre column laid on the head's centre."""
    # The centre column's outline ends are z_bottom and rz; rows are spread
    # evenly before relaxation pins the apex, so take the nearest.
    C, zb, rz = m["C"], m["z_bottom"], m["rz"]
    return round(C * (0.0 - zb) / (rz - zb))


def dome(m, y, z):
    r2 = y * y + z * z
    h = m["x_apex"] - FRONT_X
    radius = (DOME_RADIUS ** 2 + h * h) / (2 * h)
    if r2 >= DOME_RADIUS ** 2:
        return 0.0
    return math.sqrt(radius * radius - r2) - (radius - h)


def emit(name, vertices, faces, out):
    out.append(f"const std::array<Vector3D, {len(vertices)}> k{name}Vertices = {{{{")
    for x, y, z in vertices:
        out.append(f"    {{{x!r}, {y!r}, {z!r}}},")
    out.append("}};")
    out.append("")
    out.append(f"const std::array<std::array<std::int32_t, 4>, {len(faces)}> k{name}Quads = {{{{")
    for f in faces:
        out.append("    {{" + ", ".join(str(v) for v in f) + "}},")
    out.append("}};")
    out.append("")


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    out = [
        "// Generated by tools/sonde-mesh/make_sonde_mesh.py; edit the script, not this file.",
        "#include \"SondeMesh.h\"",
        "",
        "namespace kestrune::sonde_mesh {",
        "",
    ]
    for name in ("High", "Low"):
        vertices, faces = build(MODELS[name])
        print(name, len(vertices), "vertices", len(faces), "faces", file=sys.stderr)
        emit(name, vertices, faces, out)
    out.append("}  // namespace kestrune::sonde_mesh")
    with open(os.path.join(root, "kestrune-cpp", "src", "SondeMesh.generated.cpp"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
