// The medial line of a boundary network and the scoring of a test element's intersections with it.
#include "engine/measurement/grain_boundaries.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace velmora {
namespace {

// The eight neighbours clockwise from north, as the thinning reads them.
constexpr std::array<std::pair<int, int>, 8> kRing = {
    {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};

class Mask {
public:
    // `outside`: what lies beyond the picture.
    Mask(std::vector<std::uint8_t>& cells, int width, int height, bool outside = false)
        : cells_(cells), width_(width), height_(height), outside_(outside) {}
    bool at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) {
            return outside_;
        }
        return cells_[static_cast<std::size_t>(y) * width_ + x] != 0;
    }
    void clear(int x, int y) { cells_[static_cast<std::size_t>(y) * width_ + x] = 0; }

private:
    std::vector<std::uint8_t>& cells_;
    int width_;
    int height_;
    bool outside_;
};

// Thins the mask to 8-connected lines a pixel wide by the two-pass parallel thinning of Zhang
// and Suen (1984), which keeps the lines at the middle of the strips and keeps their ends. Beyond
// the picture the boundary goes on, so a strip that reaches the edge keeps its middle line to it.
void thin(std::vector<std::uint8_t>& cells, int width, int height) {
    Mask mask(cells, width, height, true);
    std::vector<std::pair<int, int>> doomed;
    for (bool changed = true; changed;) {
        changed = false;
        for (int pass = 0; pass < 2; ++pass) {
            doomed.clear();
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    if (!mask.at(x, y)) {
                        continue;
                    }
                    std::array<bool, 8> p{};
                    int neighbours = 0;
                    for (int k = 0; k < 8; ++k) {
                        p[k] = mask.at(x + kRing[k].first, y + kRing[k].second);
                        neighbours += p[k];
                    }
                    if (neighbours < 2 || neighbours > 6) {
                        continue;
                    }
                    int transitions = 0;
                    for (int k = 0; k < 8; ++k) {
                        transitions += !p[k] && p[(k + 1) % 8];
                    }
                    if (transitions != 1) {
                        continue;
                    }
                    // p[0] north, p[2] east, p[4] south, p[6] west.
                    const bool first = pass == 0
                                           ? !(p[0] && p[2] && p[4]) && !(p[2] && p[4] && p[6])
                                           : !(p[0] && p[2] && p[6]) && !(p[0] && p[4] && p[6]);
                    if (first) {
                        doomed.emplace_back(x, y);
                    }
                }
            }
            for (const auto& [x, y] : doomed) {
                mask.clear(x, y);
            }
            changed = changed || !doomed.empty();
        }
    }
}

// The distance of each boundary pixel to the nearest grain pixel by the 3-4 chamfer (steps of 3
// along a row or column and 4 along a diagonal, divided by 3); beyond the picture the boundary
// goes on, so a strip along the edge keeps its width.
std::vector<float> distanceToGrain(const std::vector<std::uint8_t>& boundary, int width,
                                   int height) {
    constexpr int kFar = 1 << 28;
    std::vector<int> d(boundary.size());
    for (std::size_t i = 0; i < boundary.size(); ++i) {
        d[i] = boundary[i] ? kFar : 0;
    }
    auto at = [&](int x, int y) -> int {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return kFar;
        }
        return d[static_cast<std::size_t>(y) * width + x];
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int& v = d[static_cast<std::size_t>(y) * width + x];
            if (v == 0) {
                continue;
            }
            v = std::min({v, at(x - 1, y) + 3, at(x, y - 1) + 3, at(x - 1, y - 1) + 4,
                          at(x + 1, y - 1) + 4});
        }
    }
    for (int y = height - 1; y >= 0; --y) {
        for (int x = width - 1; x >= 0; --x) {
            int& v = d[static_cast<std::size_t>(y) * width + x];
            if (v == 0) {
                continue;
            }
            v = std::min({v, at(x + 1, y) + 3, at(x, y + 1) + 3, at(x + 1, y + 1) + 4,
                          at(x - 1, y + 1) + 4});
        }
    }
    std::vector<float> half(boundary.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
        // A picture all boundary has no grain to measure from: call it a line a pixel wide.
        half[i] = d[i] >= kFar ? 1.0f : static_cast<float>(d[i]) / 3.0f;
    }
    return half;
}

// Removes the branches that run from a free end to a junction in fewer pixels than the strip is
// wide at that junction.
void pruneSpurs(BoundaryNetwork& network) {
    const int w = network.Width;
    const int h = network.Height;
    std::vector<std::uint8_t>& medial = network.Medial;
    Mask mask(medial, w, h);
    float widest = 1;
    for (std::size_t i = 0; i < medial.size(); ++i) {
        if (medial[i]) {
            widest = std::max(widest, network.HalfWidth[i]);
        }
    }
    // No spur worth removing is longer than the widest strip.
    const int longest = static_cast<int>(std::ceil(2 * widest));
    std::vector<std::pair<int, int>> path;
    auto neighboursOf = [&](int x, int y, std::vector<std::pair<int, int>>& out) {
        out.clear();
        for (const auto& [dx, dy] : kRing) {
            if (mask.at(x + dx, y + dy)) {
                out.emplace_back(x + dx, y + dy);
            }
        }
    };
    std::vector<std::pair<int, int>> next;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!mask.at(x, y)) {
                continue;
            }
            neighboursOf(x, y, next);
            if (next.size() != 1) {
                continue;  // not a free end
            }
            path.assign(1, {x, y});
            bool junction = false;
            while (static_cast<int>(path.size()) <= longest) {
                const auto [cx, cy] = path.back();
                neighboursOf(cx, cy, next);
                // The pixels ahead: neighbours off the path that touch no pixel of it before this
                // one, so the corner pixel of a staircase is taken for no fork.
                std::vector<std::pair<int, int>> ahead;
                for (const auto& p : next) {
                    const bool behind =
                        std::any_of(path.begin(), path.end() - 1, [&](const auto& q) {
                            return std::max(std::abs(q.first - p.first),
                                            std::abs(q.second - p.second)) <= 1;
                        });
                    if (!behind) {
                        ahead.push_back(p);
                    }
                }
                if (ahead.empty()) {
                    break;  // an isolated piece: no junction to hang from
                }
                // Several pixels ahead that do not touch each other are separate branches.
                bool fork = false;
                for (std::size_t i = 0; i < ahead.size() && !fork; ++i) {
                    for (std::size_t j = i + 1; j < ahead.size(); ++j) {
                        if (std::max(std::abs(ahead[i].first - ahead[j].first),
                                     std::abs(ahead[i].second - ahead[j].second)) > 1) {
                            fork = true;
                            break;
                        }
                    }
                }
                if (fork) {
                    junction = true;
                    break;
                }
                // Prefer the 4-neighbour, which the diagonal one touches too.
                auto step = ahead.front();
                for (const auto& p : ahead) {
                    if (p.first == cx || p.second == cy) {
                        step = p;
                    }
                }
                path.push_back(step);
            }
            if (!junction) {
                continue;
            }
            const auto [jx, jy] = path.back();
            const float stripWidth = 2 * network.halfWidth(jx, jy) - 1;
            const int spur = static_cast<int>(path.size()) - 1;  // without the junction pixel
            if (spur < stripWidth) {
                for (int i = 0; i < spur; ++i) {
                    mask.clear(path[i].first, path[i].second);
                }
            }
        }
    }
}

void appendStep(PixelWalk& walk, int x, int y) {
    if (!walk.Pixels.empty()) {
        const auto [px, py] = walk.Pixels.back();
        if (px == x && py == y) {
            return;
        }
        // A diagonal step goes through the pixel beside it, so the walk stays 4-connected.
        if (px != x && py != y) {
            walk.Pixels.emplace_back(x, py);
        }
    }
    walk.Pixels.emplace_back(x, y);
}

// How a place where a walk meets the medial line scores.
struct PlaceScore {
    double Score = 1;
    bool Junction = false;
};

// Scores one place of the network met by the walk: `at` the walk indices on the medial line there,
// `radius` how far around them the network is read.
//
// The middle lines of the strips cut the picture into faces, each a grain with its halves of the
// strips around it. Between the pixel where the walk leaves the grains and the pixel where it
// enters them again it crosses the boundaries between the face it left and the face it entered,
// and as few of them as the steps it took from face to face allow: a walk that runs along a strip
// whose middle line wavers from one side of it to the other crosses that strip once at most, and a
// walk that passes beside a junction crosses the branches on its side of the junction, one or
// two, and no more. Where the walk passes through a junction itself, on a pixel of the middle line
// that three or more faces touch, the faces that meet there tell how it scores.
PlaceScore scorePlace(const BoundaryNetwork& network, const PixelWalk& walk,
                      const std::vector<int>& at, int radius) {
    const int n = static_cast<int>(walk.Pixels.size());
    // The indices in walk order; a circle's place that runs through its first pixel starts after
    // the widest gap between its indices.
    std::vector<int> order = at;
    std::sort(order.begin(), order.end());
    if (walk.Closed && order.size() > 1) {
        std::size_t after = 0;
        int widest = order.front() + n - order.back();
        for (std::size_t k = 1; k < order.size(); ++k) {
            if (order[k] - order[k - 1] > widest) {
                widest = order[k] - order[k - 1];
                after = k;
            }
        }
        std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(after), order.end());
    }
    auto next = [&](int i) { return walk.Closed ? (i + 1) % n : i + 1; };
    auto previous = [&](int i) { return walk.Closed ? (i + n - 1) % n : i - 1; };
    auto inGrain = [&](int i) {
        const auto [x, y] = walk.Pixels[i];
        return x >= 0 && y >= 0 && x < network.Width && y < network.Height &&
               network.halfWidth(x, y) == 0;
    };
    // The contacts, and the passages: contacts joined while the walk between them stays off the
    // grains.
    std::vector<int> contactOf(order.size());
    std::vector<int> passageOf;  // per contact
    int contacts = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k == 0 || order[k] != next(order[k - 1])) {
            bool grainBetween = false;
            for (int i = k == 0 ? order[k] : next(order[k - 1]); k > 0 && i != order[k];
                 i = next(i)) {
                grainBetween = grainBetween || inGrain(i);
            }
            passageOf.push_back(k == 0 ? 0 : passageOf.back() + (grainBetween ? 1 : 0));
            ++contacts;
        }
        contactOf[k] = contacts - 1;
    }
    const int passages = passageOf.back() + 1;
    // The walk pixels just before and just after each passage.
    std::vector<int> before(static_cast<std::size_t>(passages), -1);
    std::vector<int> after(static_cast<std::size_t>(passages), -1);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const int p = passageOf[contactOf[k]];
        if (before[p] < 0) {
            before[p] = previous(order[k]);
        }
        after[p] = next(order[k]);
    }

    int x0 = network.Width;
    int y0 = network.Height;
    int x1 = -1;
    int y1 = -1;
    for (int i : at) {
        x0 = std::min(x0, walk.Pixels[i].first);
        x1 = std::max(x1, walk.Pixels[i].first);
        y0 = std::min(y0, walk.Pixels[i].second);
        y1 = std::max(y1, walk.Pixels[i].second);
    }
    x0 -= radius;
    y0 -= radius;
    x1 += radius;
    y1 += radius;
    const int bw = x1 - x0 + 1;
    const int bh = y1 - y0 + 1;
    const std::size_t cells = static_cast<std::size_t>(bw) * bh;
    auto index = [&](int x, int y) { return static_cast<std::size_t>(y) * bw + x; };
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < bw && y < bh; };
    // The contact of each pixel of the place, -1 elsewhere.
    std::vector<int> contact(cells, -1);
    for (std::size_t k = 0; k < order.size(); ++k) {
        contact[index(walk.Pixels[order[k]].first - x0, walk.Pixels[order[k]].second - y0)] =
            contactOf[k];
    }
    // Beyond the picture the boundaries go on as they reach its edge.
    std::vector<char> medial(cells, 0);
    for (int y = 0; y < bh; ++y) {
        for (int x = 0; x < bw; ++x) {
            medial[index(x, y)] = network.medial(std::clamp(x + x0, 0, network.Width - 1),
                                                 std::clamp(y + y0, 0, network.Height - 1));
        }
    }
    constexpr std::array<std::pair<int, int>, 4> kCross = {{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}};
    std::vector<std::pair<int, int>> stack;
    // Labels the pixels `accept` takes that connect to `seed` through the given neighbours.
    auto flood = [&](std::vector<int>& label, std::size_t seed, int value, const auto& steps,
                     const auto& accept) {
        label[seed] = value;
        stack.assign(1, {static_cast<int>(seed % bw), static_cast<int>(seed / bw)});
        while (!stack.empty()) {
            const auto [x, y] = stack.back();
            stack.pop_back();
            for (const auto& [dx, dy] : steps) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (inside(nx, ny) && label[index(nx, ny)] < 0 && accept(index(nx, ny))) {
                    label[index(nx, ny)] = value;
                    stack.emplace_back(nx, ny);
                }
            }
        }
    };
    // The faces: 4-connected pieces of the window off the medial line, neighbours where they meet
    // at a pixel of it.
    std::vector<int> face(cells, -1);
    int faces = 0;
    auto offMedial = [&](std::size_t k) { return !medial[k]; };
    for (std::size_t k = 0; k < cells; ++k) {
        if (face[k] < 0 && offMedial(k)) {
            flood(face, k, faces++, kCross, offMedial);
        }
    }
    // The faces that touch a pixel.
    auto facesAround = [&](std::size_t k, std::vector<int>& into) {
        into.clear();
        const int x = static_cast<int>(k % bw);
        const int y = static_cast<int>(k / bw);
        for (const auto& [dx, dy] : kRing) {
            if (!inside(x + dx, y + dy)) {
                continue;
            }
            const int f = face[index(x + dx, y + dy)];
            if (f >= 0 && std::find(into.begin(), into.end(), f) == into.end()) {
                into.push_back(f);
            }
        }
    };
    std::vector<std::vector<char>> neighbours(static_cast<std::size_t>(faces),
                                              std::vector<char>(static_cast<std::size_t>(faces)));
    std::vector<int> around;
    for (std::size_t k = 0; k < cells; ++k) {
        if (medial[k]) {
            facesAround(k, around);
            for (int f : around) {
                for (int g : around) {
                    neighbours[f][g] = 1;
                }
            }
        }
    }
    // The fewest middle lines between two faces.
    auto apart = [&](int from, int to) {
        std::vector<int> steps(static_cast<std::size_t>(faces), -1);
        std::vector<int> queue{from};
        steps[from] = 0;
        for (std::size_t q = 0; q < queue.size(); ++q) {
            const int f = queue[q];
            if (f == to) {
                return steps[f];
            }
            for (int g = 0; g < faces; ++g) {
                if (neighbours[f][g] && steps[g] < 0) {
                    steps[g] = steps[f] + 1;
                    queue.push_back(g);
                }
            }
        }
        return 1;  // cut off from each other within the window: one boundary at least
    };

    // Per contact, the faces around the junctions on it (pixels of the place that three or more
    // faces touch); none where it passes through no junction.
    std::vector<std::vector<int>> junctionFaces(static_cast<std::size_t>(contacts));
    for (std::size_t k = 0; k < cells; ++k) {
        if (contact[k] < 0) {
            continue;
        }
        facesAround(k, around);
        if (around.size() >= 3) {
            std::vector<int>& met = junctionFaces[contact[k]];
            for (int f : around) {
                if (std::find(met.begin(), met.end(), f) == met.end()) {
                    met.push_back(f);
                }
            }
        }
    }

    PlaceScore score;
    double crossed = 0;
    for (int p = 0; p < passages; ++p) {
        const auto faceOf = [&](int i) {
            const auto [x, y] = walk.Pixels[i];
            return inside(x - x0, y - y0) ? face[index(x - x0, y - y0)] : -1;
        };
        // A line that starts or ends on the place is scored by its end.
        if (before[p] < 0 || after[p] >= n || faceOf(before[p]) < 0 || faceOf(after[p]) < 0) {
            continue;
        }
        double junction = 0;
        for (int c = 0; c < contacts; ++c) {
            if (passageOf[c] == p && !junctionFaces[c].empty()) {
                junction += 0.5 * static_cast<double>(junctionFaces[c].size()) - 1;
            }
        }
        // Beside a junction the walk crosses the branches on its side: from one face through the
        // corner of a third, hidden in the strip, into the face beyond, which also meets the
        // first at the junction. So the boundaries crossed are the fewest between the two faces
        // along the steps the walk itself took from face to face, where wavering over the middle
        // line of a strip it runs along steps back and forth and adds nothing.
        int boundaries = 0;
        if (junction > 0) {
            boundaries = apart(faceOf(before[p]), faceOf(after[p]));
        } else {
            std::vector<int> visited;
            std::vector<std::array<int, 3>> steps;  // from, to, boundaries between them
            int last = faceOf(before[p]);
            visited.push_back(last);
            for (int i = next(before[p]);; i = next(i)) {
                const int f = faceOf(i);
                if (f >= 0 && f != last) {
                    steps.push_back({last, f, apart(last, f)});
                    if (std::find(visited.begin(), visited.end(), f) == visited.end()) {
                        visited.push_back(f);
                    }
                    last = f;
                }
                if (i == after[p]) {
                    break;
                }
            }
            // Bellman-Ford over the few faces the walk passed.
            std::vector<int> fewest(static_cast<std::size_t>(faces), 1 << 20);
            fewest[visited.front()] = 0;
            for (std::size_t round = 0; round < visited.size(); ++round) {
                for (const auto& [a, b, d] : steps) {
                    fewest[b] = std::min(fewest[b], fewest[a] + d);
                    fewest[a] = std::min(fewest[a], fewest[b] + d);
                }
            }
            boundaries = fewest[faceOf(after[p])];
        }
        // ASTM E112-13, section 13.3 (intersection counting along a test line): a crossing of
        // a boundary scores one, an intersection apparently at the junction of three grains
        // one and a half. A line through a junction crosses on average half of the boundaries
        // that meet there, which gives the standard's one and a half for three and two for the
        // four of a crossing of boundaries. The faces around a junction all touch it, so the
        // walk that passes through it is one boundary away from any of them there; the junction
        // adds the rest of the half.
        if (boundaries > 0) {
            crossed += boundaries + junction;
            score.Junction = score.Junction || junction > 0;
        }
    }
    // ASTM E112-13, section 13.3: a tangent hit scores one, and so does a touch of the free end
    // of a broken boundary, or a crossing beside the end of one, which leaves the walk in the
    // face it came from.
    score.Score = crossed > 0 ? crossed : 1.0;
    return score;
}
}  // namespace

BoundaryNetwork boundaryNetwork(const std::vector<std::uint8_t>& boundary, int width, int height) {
    BoundaryNetwork network;
    network.Width = width;
    network.Height = height;
    network.HalfWidth = distanceToGrain(boundary, width, height);
    network.Medial = boundary;
    thin(network.Medial, width, height);
    pruneSpurs(network);
    return network;
}

PixelWalk walkLine(double x0, double y0, double x1, double y1) {
    PixelWalk walk;
    const double length = std::hypot(x1 - x0, y1 - y0);
    // Steps of a fifth of a pixel miss no pixel the line passes through more than grazingly.
    const int n = std::max(1, static_cast<int>(std::ceil(length * 5)));
    for (int k = 0; k <= n; ++k) {
        const double t = static_cast<double>(k) / n;
        appendStep(walk, static_cast<int>(std::floor(x0 + t * (x1 - x0))),
                   static_cast<int>(std::floor(y0 + t * (y1 - y0))));
    }
    return walk;
}

PixelWalk walkCircle(double cx, double cy, double r) {
    PixelWalk walk;
    walk.Closed = true;
    const int n = std::max(8, static_cast<int>(std::ceil(2 * std::numbers::pi * r * 5)));
    for (int k = 0; k < n; ++k) {
        const double angle = 2 * std::numbers::pi * k / n;
        appendStep(walk, static_cast<int>(std::floor(cx + r * std::cos(angle))),
                   static_cast<int>(std::floor(cy + r * std::sin(angle))));
    }
    // Close the loop the same way, then drop the repeated first pixel.
    if (walk.Pixels.size() > 1) {
        const auto first = walk.Pixels.front();
        appendStep(walk, first.first, first.second);
        if (walk.Pixels.back() == first) {
            walk.Pixels.pop_back();
        }
    }
    return walk;
}

IntersectionCount countIntersections(const BoundaryNetwork& network, const PixelWalk& walk) {
    IntersectionCount count;
    const int n = static_cast<int>(walk.Pixels.size());
    std::vector<char> on(static_cast<std::size_t>(n));
    int firstOff = -1;
    for (int i = 0; i < n; ++i) {
        on[i] = network.medial(walk.Pixels[i].first, walk.Pixels[i].second);
        if (!on[i] && firstOff < 0) {
            firstOff = i;
        }
    }
    if (firstOff < 0) {
        // The element runs wholly on a boundary: it meets no grain, so it crosses nothing.
        return count;
    }
    // A circle is read from a pixel off the network, so no meeting is split by the start.
    const int start = walk.Closed ? firstOff : 0;
    auto reach = [&](int i) {
        const auto [x, y] = walk.Pixels[i];
        return std::max(1, static_cast<int>(std::lround(network.halfWidth(x, y))));
    };

    // The meetings: runs of the walk on the medial line, a run and the next joined while the walk
    // between them stays in the boundary strip. Until the walk enters a grain it has passed one
    // place of the network, however often it touched the middle line of a strip it runs along.
    auto inGrain = [&](int i) {
        const auto [x, y] = walk.Pixels[i];
        return x >= 0 && y >= 0 && x < network.Width && y < network.Height &&
               network.halfWidth(x, y) == 0;
    };
    struct Meeting {
        std::vector<int> at;  // walk indices on the medial line
        int reach = 1;
    };
    std::vector<Meeting> meetings;
    bool grainSince = true;
    for (int s = 0; s < n; ++s) {
        const int i = (start + s) % n;
        if (!on[i]) {
            grainSince = grainSince || inGrain(i);
            continue;
        }
        if (meetings.empty() || grainSince) {
            meetings.push_back({});
        }
        meetings.back().at.push_back(i);
        meetings.back().reach = std::max(meetings.back().reach, reach(i));
        grainSince = false;
    }
    // Meetings joined by the medial line within reach of each other are one place of the network
    // met twice: a walk that passes beside a junction touches two of its branches, and a walk
    // that wavers along a boundary touches it again and again. The place sums the boundaries its
    // passages cross, and touches that cross none make a single tangent hit.
    auto joined = [&](const Meeting& a, const Meeting& b) {
        const int radius = std::max(a.reach, b.reach) + 1;
        std::vector<std::pair<int, int>> seen;
        std::vector<std::pair<int, int>> todo;
        for (int i : a.at) {
            todo.push_back(walk.Pixels[i]);
            seen.push_back(walk.Pixels[i]);
        }
        auto nearA = [&](int x, int y) {
            return std::any_of(a.at.begin(), a.at.end(), [&](int i) {
                return std::max(std::abs(walk.Pixels[i].first - x),
                                std::abs(walk.Pixels[i].second - y)) <= radius;
            });
        };
        while (!todo.empty()) {
            const auto [x, y] = todo.back();
            todo.pop_back();
            for (int i : b.at) {
                if (std::max(std::abs(walk.Pixels[i].first - x),
                             std::abs(walk.Pixels[i].second - y)) <= 1) {
                    return true;
                }
            }
            for (const auto& [dx, dy] : kRing) {
                const std::pair<int, int> p{x + dx, y + dy};
                if (network.medial(p.first, p.second) && nearA(p.first, p.second) &&
                    std::find(seen.begin(), seen.end(), p) == seen.end()) {
                    seen.push_back(p);
                    todo.push_back(p);
                }
            }
        }
        return false;
    };
    std::vector<Meeting> places;
    for (Meeting& m : meetings) {
        if (!places.empty() && joined(places.back(), m)) {
            places.back().at.insert(places.back().at.end(), m.at.begin(), m.at.end());
            places.back().reach = std::max(places.back().reach, m.reach);
        } else {
            places.push_back(std::move(m));
        }
    }
    if (walk.Closed && places.size() > 1 && joined(places.back(), places.front())) {
        places.front().at.insert(places.front().at.end(), places.back().at.begin(),
                                 places.back().at.end());
        places.front().reach = std::max(places.front().reach, places.back().reach);
        places.pop_back();
    }

    for (const Meeting& m : places) {
        ++count.Contacts;
        const PlaceScore place = scorePlace(network, walk, m.at, m.reach + 1);
        double score = place.Score;
        if (place.Junction) {
            ++count.Junctions;
        }
        // ASTM E112-13, section 13.3: the end of a test line is no intersection unless it
        // appears to touch a boundary exactly, and then it scores a half.
        if (!walk.Closed &&
            std::any_of(m.at.begin(), m.at.end(), [&](int i) { return i == 0 || i == n - 1; })) {
            score = 0.5;
            ++count.LineEnds;
        }
        count.Score += score;
    }
    return count;
}

}  // namespace velmora
