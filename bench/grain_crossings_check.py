#!/usr/bin/python3
"""An independent count of the boundary crossings P of the three-circle pattern.

Written apart from the engine (numpy, scipy and scikit-image only) to settle how many boundaries
a careful operator counts along each pattern element of a binary grain picture (black grains,
white boundary strips):

  * the white strips are thinned to a medial line (skimage skeletonize, two methods), the spurs
    shorter than the strip's width at their junction are pruned, and the line is turned into a
    graph of straight segments (junction clusters merged into one node, chains simplified by
    Douglas-Peucker);
  * view A, the expected count: each element is shifted and turned by less than half a pixel many
    times and its exact crossings with the segment graph are averaged, so a pass beside or
    through a junction counts 1 or 2 and on average what the junction rule scores;
  * view B, the scored count: the exact crossings of the element as laid out, with a pass through
    a junction's white blob scored b/2 for the b boundaries that meet there (two junctions a
    short branch apart score twice, so B runs a few per cent high);
  * the label changes: the changes of 4-connected labelled grain along the element, which lose
    the crossings of broken boundaries and half a crossing at each junction passed.

On drawn Voronoi pictures (known vector edges, strips 1, 2 and 3 px wide, closed and with gaps)
the true crossings are exact, and the engine's P and N (from velmora-cli grain) are compared
with them and with the views above.

Run:  /usr/bin/python3 bench/grain_crossings_check.py [--cli build/src/cli/velmora-cli]
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image
from scipy import ndimage
from scipy.spatial import cKDTree
from skimage import measure, morphology

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
STEEL = os.path.join(ROOT, "tests", "data", "micrographs", "steel_etched_grains_1bit.bmp")
STEEL_UM_PER_PX = 50.0 / 222.0

NAMES = ["horizontal", "vertical", "diagonal TL", "diagonal TR", "large circle",
         "middle circle", "small circle"]


# --- the pattern, transcribed from the engine's layout ------------------------------------------

def pattern(width, height):
    """Elements as ('line', x0, y0, x1, y1) or ('circle', cx, cy, r), picture coordinates in
    which pixel (i, j) covers [i, i + 1) x [j, j + 1)."""
    side = min(width, height)
    ox = float((width - side) // 2)
    oy = float((height - side) // 2)
    first, last = 0.5, side - 0.5
    offset = side - 1 - int(math.floor(0.95 * side))
    row = oy + (side - 1 - offset) + 0.5
    column = ox + offset + 0.5
    els = [("line", ox + first, row, ox + last, row),
           ("line", column, oy + first, column, oy + last),
           ("line", ox + first, oy + first, ox + last, oy + last),
           ("line", ox + last, oy + first, ox + first, oy + last)]
    for i in range(3):
        circumference = side * 2.5 * (3 - i) / 3.0
        els.append(("circle", ox + side / 2.0, oy + side / 2.0,
                    circumference / (2 * math.pi)))
    return els


def sample(el, step=0.05):
    """Points along the element every `step` pixels (a circle without repeating its start)."""
    if el[0] == "line":
        _, x0, y0, x1, y1 = el
        n = int(math.ceil(math.hypot(x1 - x0, y1 - y0) / step))
        t = np.linspace(0, 1, n + 1)
        return x0 + t * (x1 - x0), y0 + t * (y1 - y0)
    _, cx, cy, r = el
    n = int(math.ceil(2 * math.pi * r / step))
    a = 2 * math.pi * np.arange(n) / n
    return cx + r * np.cos(a), cy + r * np.sin(a)


# --- label changes -------------------------------------------------------------------------------

def label_changes(grains, el):
    """Changes of 4-connected grain along the element, boundary pixels skipped."""
    labels = measure.label(grains, connectivity=1)
    xs, ys = sample(el, 0.1)
    h, w = grains.shape
    ix = np.clip(np.floor(xs).astype(int), 0, w - 1)
    iy = np.clip(np.floor(ys).astype(int), 0, h - 1)
    seq = labels[iy, ix]
    seq = seq[seq > 0]
    if len(seq) == 0:
        return 0
    runs = seq[np.concatenate(([True], seq[1:] != seq[:-1]))]
    if el[0] == "circle":
        if len(runs) > 1 and runs[0] == runs[-1]:
            runs = runs[:-1]
        return len(runs) if len(runs) > 1 else 0
    return len(runs) - 1


# --- the medial line as a graph of straight segments --------------------------------------------

RING = [(-1, -1), (0, -1), (1, -1), (-1, 0), (1, 0), (-1, 1), (0, 1), (1, 1)]


class Graph:
    """Nodes (position, blob radius) and edges (pixel chains between two nodes)."""

    def __init__(self):
        self.pos = []     # node -> (x, y) in picture coordinates
        self.radius = []  # node -> distance of its pixels to the nearest grain pixel
        self.edges = []   # [a, b, [(x, y) pixel centres]]

    def degree(self):
        d = np.zeros(len(self.pos), int)
        for a, b, _ in self.edges:
            d[a] += 1
            d[b] += 1
        return d


def skeleton_graph(boundary, method, pad=12):
    """The pruned medial line of the boundary strips as a graph.

    Beyond the picture the strips go on: the mask is padded by repeating its edge before it is
    thinned, and the graph is kept in picture coordinates."""
    padded = np.pad(boundary, pad, mode="edge")
    skel = morphology.skeletonize(padded, method=method).astype(bool)
    dist = ndimage.distance_transform_edt(padded)  # 1 next to a grain, 0 in grains
    h, w = skel.shape
    ys, xs = np.nonzero(skel)
    on = set(zip(xs.tolist(), ys.tolist()))

    def nbrs(p):
        x, y = p
        return [(x + dx, y + dy) for dx, dy in RING if (x + dx, y + dy) in on]

    deg = {p: len(nbrs(p)) for p in on}
    # Node pixels (ends, forks, isolated dots), merged into clusters by 8-adjacency.
    node_px = {p for p in on if deg[p] != 2}
    cluster = {}
    g = Graph()
    for p in node_px:
        if p in cluster:
            continue
        k = len(g.pos)
        stack, members = [p], []
        cluster[p] = k
        while stack:
            q = stack.pop()
            members.append(q)
            for r in nbrs(q):
                if r in node_px and r not in cluster:
                    cluster[r] = k
                    stack.append(r)
        m = np.array(members, float)
        g.pos.append((m[:, 0].mean() + 0.5 - pad, m[:, 1].mean() + 0.5 - pad))
        g.radius.append(max(dist[y, x] for x, y in members))
    # Chains of degree-2 pixels between clusters.
    used = set()
    for p in node_px:
        for q in nbrs(p):
            if q in node_px or q in used:
                continue
            chain, prev, cur, end = [q], p, q, None
            used.add(q)
            while True:
                nxt = [r for r in nbrs(cur) if r != prev]
                nodes = [r for r in nxt if r in node_px]
                if nodes:
                    end = nodes[0]
                    break
                rest = [r for r in nxt if r not in used]
                if not rest:
                    break
                prev, cur = cur, rest[0]
                used.add(cur)
                chain.append(cur)
            if end is not None:
                g.edges.append([cluster[p], cluster[end],
                                [(x + 0.5 - pad, y + 0.5 - pad) for x, y in chain]])
    # Direct adjacency of two clusters is impossible (they would be one); loops of degree-2
    # pixels with no node at all are closed boundaries round a speck.
    for p in on:
        if p in used or p in node_px:
            continue
        loop, cur, prev = [p], p, None
        used.add(p)
        while True:
            nxt = [r for r in nbrs(cur) if r != prev and r not in used]
            if not nxt:
                break
            prev, cur = cur, nxt[0]
            used.add(cur)
            loop.append(cur)
        k = len(g.pos)
        x, y = loop[0]
        g.pos.append((x + 0.5 - pad, y + 0.5 - pad))
        g.radius.append(dist[y, x])
        g.edges.append([k, k, [(x + 0.5 - pad, y + 0.5 - pad) for x, y in loop[1:]]])
    prune(g)
    return g


def chain_length(g, e):
    a, b, px = e
    pts = [g.pos[a]] + px + [g.pos[b]]
    return sum(math.dist(pts[i], pts[i + 1]) for i in range(len(pts) - 1))


def prune(g):
    """Removes the spurs (free end to junction) shorter than the strip is wide at the junction,
    2 r - 1 for the distance r of its centre to the nearest grain, and the self-loops of a pixel
    or two that a junction cluster leaves; joins the two chains at a node of two (a corner of a
    staircase thins to such a cluster); repeats until nothing changes."""
    changed = True
    while changed:
        changed = False
        deg = g.degree()
        keep = []
        for e in g.edges:
            a, b, px = e
            if a == b and len(px) <= 2:
                changed = True
                continue
            if (deg[a] == 1) != (deg[b] == 1):
                junction = b if deg[a] == 1 else a
                if deg[junction] >= 3 and chain_length(g, e) < 2 * g.radius[junction] - 1:
                    changed = True
                    continue
            keep.append(e)
        g.edges = keep
        if changed:
            continue
        deg = g.degree()
        for n in np.nonzero(deg == 2)[0]:
            ends = [e for e in g.edges if n in (e[0], e[1])]
            if len(ends) != 2:
                continue  # a loop through the node alone
            e, f = ends
            pe = e[2] if e[1] == n else e[2][::-1]
            pf = f[2] if f[0] == n else f[2][::-1]
            start = e[0] if e[1] == n else e[1]
            stop = f[1] if f[0] == n else f[0]
            g.edges.remove(e)
            g.edges.remove(f)
            g.edges.append([start, stop, pe + [g.pos[n]] + pf])
            changed = True
            break


def segments(g, tolerance=0.7):
    """The graph as straight segments: each chain from node to node simplified by
    Douglas-Peucker (node positions kept). Returns an (n, 4) array x0, y0, x1, y1 and per segment
    the two nodes its chain joins."""
    segs, owners = [], []
    for a, b, px in g.edges:
        pts = np.array([g.pos[a]] + px + [g.pos[b]], float)
        if len(pts) > 2:
            pts = measure.approximate_polygon(pts, tolerance)
        for i in range(len(pts) - 1):
            if np.any(pts[i] != pts[i + 1]):
                segs.append((*pts[i], *pts[i + 1]))
                owners.append((a, b))
    return np.array(segs, float).reshape(-1, 4), owners


# --- exact crossings of an element with straight segments ---------------------------------------

def crossings_line(segs, x0, y0, x1, y1):
    """The points where the segment (x0, y0)-(x1, y1) properly crosses the segments."""
    qx0, qy0, qx1, qy1 = segs.T
    dx, dy = x1 - x0, y1 - y0
    ex, ey = qx1 - qx0, qy1 - qy0
    den = dx * ey - dy * ex
    with np.errstate(divide="ignore", invalid="ignore"):
        t = ((qx0 - x0) * ey - (qy0 - y0) * ex) / den
        u = ((qx0 - x0) * dy - (qy0 - y0) * dx) / den
    hit = (den != 0) & (t >= 0) & (t <= 1) & (u >= 0) & (u < 1)
    return np.nonzero(hit)[0], x0 + t[hit] * dx, y0 + t[hit] * dy


def crossings_circle(segs, cx, cy, r):
    qx0, qy0, qx1, qy1 = segs.T
    ex, ey = qx1 - qx0, qy1 - qy0
    fx, fy = qx0 - cx, qy0 - cy
    a = ex * ex + ey * ey
    b = 2 * (fx * ex + fy * ey)
    c = fx * fx + fy * fy - r * r
    disc = b * b - 4 * a * c
    idx, px, py = [], [], []
    ok = disc > 0
    sq = np.sqrt(np.where(ok, disc, 0))
    for sign in (-1, 1):
        u = (-b + sign * sq) / (2 * a)
        hit = ok & (u >= 0) & (u < 1)
        i = np.nonzero(hit)[0]
        idx.append(i)
        px.append(qx0[i] + u[i] * ex[i])
        py.append(qy0[i] + u[i] * ey[i])
    return np.concatenate(idx), np.concatenate(px), np.concatenate(py)


def crossings(segs, el):
    if el[0] == "line":
        return crossings_line(segs, *el[1:])
    return crossings_circle(segs, *el[1:])


def jittered(el, rng, k, reach=0.5):
    """k placements of the element moved by less than `reach` pixels: a line shifted across
    itself and turned about its middle so that its ends move less than `reach`; a circle's centre
    and radius moved."""
    out = []
    if el[0] == "line":
        _, x0, y0, x1, y1 = el
        length = math.hypot(x1 - x0, y1 - y0)
        mx, my = (x0 + x1) / 2, (y0 + y1) / 2
        ux, uy = (x1 - x0) / length, (y1 - y0) / length
        for _ in range(k):
            s = rng.uniform(-reach, reach)
            a = rng.uniform(-reach / 2, reach / 2) / (length / 2)
            c, sn = math.cos(a), math.sin(a)
            vx, vy = c * ux - sn * uy, sn * ux + c * uy
            cx, cy = mx - s * uy, my + s * ux
            h = length / 2
            out.append(("line", cx - h * vx, cy - h * vy, cx + h * vx, cy + h * vy))
    else:
        _, cx, cy, r = el
        for _ in range(k):
            m = 0.7 * reach
            out.append(("circle", cx + rng.uniform(-m, m), cy + rng.uniform(-m, m),
                        r + rng.uniform(-m, m)))
    return out


def expected_crossings(segs, el, rng, k=400, reach=0.5):
    return float(np.mean([len(crossings(segs, j)[0]) for j in jittered(el, rng, k, reach)]))


def scored_crossings(g, segs, owners, el):
    """The crossings of the element as laid out, a pass through a junction's blob (closer to the
    node than the distance of its centre to the nearest grain) scored b/2 for its b branches, the
    crossings of those branches near the node left out."""
    idx, px, py = crossings(segs, el)
    deg = g.degree()
    score = 0.0
    skip = np.zeros(len(idx), bool)
    for n in np.nonzero(deg >= 3)[0]:
        x, y = g.pos[n]
        r = max(1.0, g.radius[n])
        if el[0] == "line":
            _, x0, y0, x1, y1 = el
            dx, dy = x1 - x0, y1 - y0
            t = np.clip(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0, 1)
            d = math.hypot(x0 + t * dx - x, y0 + t * dy - y)
        else:
            _, cx, cy, rr = el
            d = abs(math.hypot(x - cx, y - cy) - rr)
        if d >= r:
            continue
        near = np.array([n in owners[i] for i in idx], bool) & \
            (np.hypot(px - x, py - y) < 2 * r + 1)
        if near.any():
            skip |= near
            score += deg[n] / 2.0
    return score + float((~skip).sum())


# --- drawn Voronoi pictures ---------------------------------------------------------------------

def voronoi_picture(width, height, spacing, seed, strip, gap_share=0.0, gap=0.0):
    """Cells of seeds scattered over a lattice; boundary where a pixel centre lies closer than
    strip / 2 to the edge between its two nearest seeds. With gap_share, that share of the edges
    (pairs of seeds) has a gap `gap` px long cut at the middle of its visible part. Returns the
    grain mask and a function giving the true crossings of an element with the drawn edges."""
    rng = np.random.default_rng(seed)
    pts = []
    y = -spacing / 2
    while y < height + spacing:
        x = -spacing / 2
        while x < width + spacing:
            pts.append((x + rng.uniform(-0.4, 0.4) * spacing, y + rng.uniform(-0.4, 0.4) * spacing))
            x += spacing
        y += spacing
    pts = np.array(pts)
    tree = cKDTree(pts)
    gapped = {}

    def edge_gapped(i, j):
        key = (min(i, j), max(i, j))
        if key not in gapped:
            gapped[key] = (np.random.default_rng(hash(key) % (2**32) + seed).uniform() < gap_share)
        return gapped[key]

    def along(i, j, qx, qy):
        """Position along the edge of seeds i, j (projection on the bisector's direction,
        measured from the seeds' midpoint)."""
        a, b = pts[i], pts[j]
        mx, my = (a + b) / 2
        dx, dy = b - a
        n = math.hypot(dx, dy)
        return ((qx - mx) * -dy + (qy - my) * dx) / n

    # The middle of each gapped edge: the middle of the edge's visible stretch, found from the
    # pixels drawn on it (so a gap is cut where the edge shows in the picture).
    ys, xs = np.mgrid[0:height, 0:width]
    cx, cy = xs.ravel() + 0.5, ys.ravel() + 0.5
    d, nn = tree.query(np.stack([cx, cy], 1), k=2)
    a, b = pts[nn[:, 0]], pts[nn[:, 1]]
    to_edge = (d[:, 1] ** 2 - d[:, 0] ** 2) / (2 * np.hypot(*(a - b).T))
    boundary = to_edge < strip / 2
    middles = {}
    if gap_share > 0:
        spans = {}
        for k in np.nonzero(boundary)[0]:
            i, j = int(nn[k, 0]), int(nn[k, 1])
            key = (min(i, j), max(i, j))
            if not edge_gapped(*key):
                continue
            s = along(key[0], key[1], cx[k], cy[k])
            lo, hi = spans.get(key, (s, s))
            spans[key] = (min(lo, s), max(hi, s))
        middles = {key: (lo + hi) / 2 for key, (lo, hi) in spans.items() if hi - lo > 3 * gap}
        for k in np.nonzero(boundary)[0]:
            i, j = int(nn[k, 0]), int(nn[k, 1])
            key = (min(i, j), max(i, j))
            if key in middles and abs(along(key[0], key[1], cx[k], cy[k]) - middles[key]) < gap / 2:
                boundary[k] = False
    grains = ~boundary.reshape(height, width)

    def truth(el):
        xs_, ys_ = sample(el, 0.02)
        _, owner = tree.query(np.stack([xs_, ys_], 1))
        if el[0] == "circle":
            prev = np.roll(owner, 1)
            px_, py_ = (xs_ + np.roll(xs_, 1)) / 2, (ys_ + np.roll(ys_, 1)) / 2
        else:
            prev = np.concatenate(([owner[0]], owner[:-1]))
            px_, py_ = xs_, ys_
        count = 0
        for k in np.nonzero(owner != prev)[0]:
            key = (min(owner[k], prev[k]), max(owner[k], prev[k]))
            if key in middles and abs(along(key[0], key[1], px_[k], py_[k]) - middles[key]) < gap / 2:
                continue
            count += 1
        return count

    return grains, truth


# --- the engine, through its command-line tool --------------------------------------------------

def engine_counts(cli, grains):
    """P and N of the whole pattern from velmora-cli grain on the picture."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "field.bmp")
        Image.fromarray(~grains).convert("1").save(path)
        out = subprocess.run([cli, "grain", path, "--pixel-size", "1", "--unit", "мкм",
                              "--method", "intercept"], capture_output=True, text=True, check=True)
    header, row = [l.split(";") for l in out.stdout.splitlines()[:2]]
    return float(row[header.index("Пересечений (P)")].replace(",", ".")), \
        float(row[header.index("Отрезков (N)")].replace(",", "."))


def views(grains, els, rng, method="zhang"):
    """View A with moves under half a pixel and under two pixels, and view B, per element."""
    g = skeleton_graph(~grains, method)
    segs, owners = segments(g)
    a = [expected_crossings(segs, el, rng) for el in els]
    a2 = [expected_crossings(segs, el, rng, reach=2.0) for el in els]
    b = [scored_crossings(g, segs, owners, el) for el in els]
    return a, a2, b


def grain_length(grains, el):
    """The length of the element lying in grains (pixels), by fine sampling."""
    xs, ys = sample(el, 0.05)
    h, w = grains.shape
    inside = grains[np.clip(np.floor(ys).astype(int), 0, h - 1),
                    np.clip(np.floor(xs).astype(int), 0, w - 1)]
    if el[0] == "line":
        length = math.hypot(el[3] - el[1], el[4] - el[2])
    else:
        length = 2 * math.pi * el[3]
    return length * inside.mean()


def astm_g(mean_intercept_mm):
    return -6.643856 * math.log10(mean_intercept_mm) - 3.288


def steel(cli):
    img = np.array(Image.open(STEEL).convert("L")) > 127
    grains = ~img
    h, w = grains.shape
    els = pattern(w, h)
    rng = np.random.default_rng(1)
    a_zhang, a2_zhang, b_zhang = views(grains, els, rng, "zhang")
    a_lee, a2_lee, b_lee = views(grains, els, rng, "lee")
    lc = [label_changes(grains, el) for el in els]
    cols = (a_zhang, a_lee, a2_zhang, a2_lee, b_zhang, b_lee, lc)
    print("steel segmentation %dx%d, %.4f um/px" % (w, h, STEEL_UM_PER_PX))
    print("A: expected crossings of the medial line (zhang / lee thinning), moves under 0.5 px and"
          " under 2 px;\nB: scored crossings as laid out; labels: changes of labelled grain")
    head = ("element", "A .5 zh", "A .5 lee", "A 2 zh", "A 2 lee", "B zh", "B lee", "labels")
    print("%-14s" % head[0] + "".join("%9s" % c for c in head[1:]))
    for i in range(len(els)):
        print("%-14s" % NAMES[i] + "".join("%9.2f" % c[i] for c in cols))
    totals = [sum(c) for c in cols]
    print("%-14s" % "total" + "".join("%9.2f" % t for t in totals))
    length = sum(grain_length(grains, el) for el in els)
    mm = STEEL_UM_PER_PX / 1000
    print("pattern in grains %.1f px; G = -6.643856 log10(L / P) - 3.288:" % length)
    for name, p in zip(head[1:], totals):
        print("  %-9s P %6.2f  G %.3f" % (name, p, astm_g(length / p * mm)))
    if cli:
        p, n = engine_counts(cli, grains)
        print("  engine    P %6.2f  G %.3f   (N %.1f)" % (p, astm_g(length / p * mm), n))
    return els


def drawn(cli):
    print("\ndrawn Voronoi pictures 600x600, cells about 40 px (totals over the seven elements)")
    print("%-22s %6s %8s %8s %8s %8s %8s" % ("picture", "truth", "A", "B", "labels", "eng P",
                                              "eng N"))
    sums = {}
    for strip in (1, 2, 3):
        for gaps in (0.0, 0.3):
            for seed in (1, 2, 3):
                grains, truth = voronoi_picture(600, 600, 40, seed, strip, gaps, 4 + strip)
                els = pattern(600, 600)
                rng = np.random.default_rng(seed)
                t = sum(truth(el) for el in els)
                a, _, b = views(grains, els, rng)
                lc = sum(label_changes(grains, el) for el in els)
                p, n = engine_counts(cli, grains) if cli else (float("nan"),) * 2
                name = "strip %d%s seed %d" % (strip, " gaps" if gaps else "", seed)
                row = (t, sum(a), sum(b), lc, p, n)
                print("%-22s %6d %8.2f %8.1f %8d %8.1f %8.1f" % (name, *row))
                key = (strip, gaps)
                sums[key] = [s + v for s, v in zip(sums.get(key, [0] * 6), row)]
    print("\nsums over the seeds, and each count's error against the truth")
    for (strip, gaps), (t, a, b, lc, p, n) in sums.items():
        print("strip %d%-5s truth %4d  A %+6.1f%%  B %+6.1f%%  labels %+6.1f%%  engine P %+6.1f%%"
              "  engine N %+6.1f%%" % (strip, " gaps" if gaps else "", t,
                                        100 * (a / t - 1), 100 * (b / t - 1), 100 * (lc / t - 1),
                                        100 * (p / t - 1), 100 * (n / t - 1)))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--cli", default=os.path.join(ROOT, "build", "src", "cli", "velmora-cli"))
    ap.add_argument("--skip-drawn", action="store_true")
    args = ap.parse_args()
    cli = args.cli if os.path.exists(args.cli) else None
    if not cli:
        print("velmora-cli not found: the engine's figures are left out", file=sys.stderr)
    steel(cli)
    if not args.skip_drawn:
        drawn(cli)


if __name__ == "__main__":
    main()
