#include "app/autopilot_roads.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace app::route {

namespace {

constexpr int kMaxClearance = 8;
constexpr int kSnapCells = 6;
constexpr int kWantedClearance = 2;
/// A raster larger than this (a broken surface kilometres wide) is not built.
constexpr long kMaxCells = 4'000'000;

float cross(glm::vec2 a, glm::vec2 b) {
    return a.x * b.y - a.y * b.x;
}

bool inside(const RoadMap::Triangle& t, glm::vec2 p) {
    const float d1 = cross(t[1] - t[0], p - t[0]);
    const float d2 = cross(t[2] - t[1], p - t[1]);
    const float d3 = cross(t[0] - t[2], p - t[2]);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

} // namespace

RoadMap::RoadMap(const std::vector<Triangle>& roads) {
    if (roads.empty()) {
        return;
    }
    glm::vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (const Triangle& t : roads) {
        for (const glm::vec2& p : t) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
                return;
            }
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    }
    // One ring of off-road cells around everything, so every road cell has a finite clearance.
    m_origin = lo - glm::vec2(kCellMetres);
    // Sized in floating point first: roads far apart must give an empty map, not an int overflow.
    const double width = std::ceil((static_cast<double>(hi.x) - lo.x) / kCellMetres) + 3;
    const double height = std::ceil((static_cast<double>(hi.y) - lo.y) / kCellMetres) + 3;
    if (!(width * height <= static_cast<double>(kMaxCells))) {
        return;
    }
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);
    m_clearance.assign(static_cast<size_t>(m_width) * m_height, 0);
    markRoadCells(roads);
    spreadClearance();
}

void RoadMap::markRoadCells(const std::vector<Triangle>& roads) {
    for (const Triangle& t : roads) {
        const glm::vec2 tlo = glm::min(t[0], glm::min(t[1], t[2]));
        const glm::vec2 thi = glm::max(t[0], glm::max(t[1], t[2]));
        const int x0 = std::max(0, static_cast<int>((tlo.x - m_origin.x) / kCellMetres));
        const int x1 = std::min(m_width - 1, static_cast<int>((thi.x - m_origin.x) / kCellMetres));
        const int y0 = std::max(0, static_cast<int>((tlo.y - m_origin.y) / kCellMetres));
        const int y1 = std::min(m_height - 1, static_cast<int>((thi.y - m_origin.y) / kCellMetres));
        for (int y = y0; y <= y1; ++y) {
            uint8_t* row = &m_clearance[static_cast<size_t>(y) * m_width];
            for (int x = x0; x <= x1; ++x) {
                // A cell already on a road stays on it: no need to test it again.
                if (row[x] == 0 && inside(t, cellCentre(x, y))) {
                    row[x] = kMaxClearance;
                }
            }
        }
    }
}

void RoadMap::spreadClearance() {
    // A road cell's clearance is its chessboard distance to the nearest cell off the road, capped:
    // one pass forwards and one backwards, each cell taking one more than the least of the four
    // neighbours that pass has already settled. Road cells start at the cap.
    const int w = m_width;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t& c = m_clearance[static_cast<size_t>(y) * w + x];
            if (c) {
                c = static_cast<uint8_t>(std::min<int>(c, leastNeighbour(x, y, -1) + 1));
            }
        }
    }
    for (int y = m_height - 1; y >= 0; --y) {
        for (int x = w - 1; x >= 0; --x) {
            uint8_t& c = m_clearance[static_cast<size_t>(y) * w + x];
            if (c) {
                c = static_cast<uint8_t>(std::min<int>(c, leastNeighbour(x, y, 1) + 1));
            }
        }
    }
}

int RoadMap::leastNeighbour(int x, int y, int side) const {
    // The neighbour in the row and the three of the next row towards `side` (-1 above, 1 below).
    int least = kMaxClearance;
    const auto at = [&](int cx, int cy) {
        if (cx >= 0 && cy >= 0 && cx < m_width && cy < m_height) {
            least = std::min<int>(least, m_clearance[static_cast<size_t>(cy) * m_width + cx]);
        }
    };
    at(x + side, y);
    at(x - 1, y + side);
    at(x, y + side);
    at(x + 1, y + side);
    return least;
}

int RoadMap::cellIndex(glm::vec2 p) const {
    // Compared before the cast, so a point far off the map (or not finite) cannot overflow an int.
    const float fx = std::floor((p.x - m_origin.x) / kCellMetres);
    const float fy = std::floor((p.y - m_origin.y) / kCellMetres);
    if (!(fx >= 0.0f && fy >= 0.0f && fx < static_cast<float>(m_width) &&
          fy < static_cast<float>(m_height))) {
        return -1;
    }
    return static_cast<int>(fy) * m_width + static_cast<int>(fx);
}

glm::vec2 RoadMap::cellCentre(int index) const {
    return cellCentre(index % m_width, index / m_width);
}

glm::vec2 RoadMap::cellCentre(int x, int y) const {
    return m_origin + (glm::vec2(x, y) + 0.5f) * kCellMetres;
}

bool RoadMap::onRoad(glm::vec2 p) const {
    return clearance(p) > 0;
}

int RoadMap::clearance(glm::vec2 p) const {
    const int i = empty() ? -1 : cellIndex(p);
    return i < 0 ? 0 : m_clearance[static_cast<size_t>(i)];
}

int RoadMap::nearestRoadCell(glm::vec2 p) const {
    const int c = cellIndex(p);
    if (c < 0) {
        return -1;
    }
    int best = -1;
    float bestDistance = std::numeric_limits<float>::max();
    const int cx = c % m_width, cy = c / m_width;
    for (int dy = -kSnapCells; dy <= kSnapCells; ++dy) {
        for (int dx = -kSnapCells; dx <= kSnapCells; ++dx) {
            const int x = cx + dx, y = cy + dy;
            if (x < 0 || y < 0 || x >= m_width || y >= m_height ||
                !m_clearance[static_cast<size_t>(y * m_width + x)]) {
                continue;
            }
            const float d = glm::distance(cellCentre(y * m_width + x), p);
            if (d < bestDistance) {
                bestDistance = d;
                best = y * m_width + x;
            }
        }
    }
    return best;
}

bool RoadMap::clearLine(glm::vec2 a, glm::vec2 b, int minClearance) const {
    const float length = glm::distance(a, b);
    // An end off the map fails at its first sample, so a line longer than the map needs no more.
    const float wanted = std::min(length / (kCellMetres * 0.25f), static_cast<float>(kMaxCells));
    const int samples = std::isfinite(wanted) ? std::max(1, static_cast<int>(wanted)) : 1;
    for (int s = 0; s <= samples; ++s) {
        const float t = static_cast<float>(s) / static_cast<float>(samples);
        const float fromEnd = std::min(t, 1.0f - t) * length;
        const int needed = fromEnd < 2.0f * kCellMetres ? 1 : minClearance;
        if (clearance(a + (b - a) * t) < needed) {
            return false;
        }
    }
    return true;
}

std::vector<glm::vec2> RoadMap::findWay(glm::vec2 from, glm::vec2 to) const {
    if (empty() || clearLine(from, to, kWantedClearance)) {
        return {to};
    }
    const int start = nearestRoadCell(from);
    const int goal = nearestRoadCell(to);
    if (start < 0 || goal < 0) {
        return {to};
    }
    // A* over 8 neighbours; cells near the road's edge cost more, so the way keeps to the middle.
    const size_t n = m_clearance.size();
    std::vector<float> cost(n, std::numeric_limits<float>::max());
    std::vector<int> cameFrom(n, -1);
    using Entry = std::pair<float, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    const glm::vec2 goalCentre = cellCentre(goal);
    cost[static_cast<size_t>(start)] = 0;
    open.push({0.0f, start});
    while (!open.empty()) {
        const auto [f, i] = open.top();
        open.pop();
        if (i == goal) {
            break;
        }
        const int x = i % m_width, y = i / m_width;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= m_width || ny >= m_height) {
                    continue;
                }
                const int j = ny * m_width + nx;
                const int clear = m_clearance[static_cast<size_t>(j)];
                if (!clear) {
                    continue;
                }
                const float step = (dx && dy ? 1.4142f : 1.0f) * (1.0f + 3.0f / static_cast<float>(clear));
                const float g = cost[static_cast<size_t>(i)] + step;
                if (g < cost[static_cast<size_t>(j)]) {
                    cost[static_cast<size_t>(j)] = g;
                    cameFrom[static_cast<size_t>(j)] = i;
                    open.push({g + glm::distance(cellCentre(j), goalCentre) / kCellMetres, j});
                }
            }
        }
    }
    if (cameFrom[static_cast<size_t>(goal)] < 0 && goal != start) {
        return {to};
    }
    std::vector<glm::vec2> cells;
    for (int i = goal; i >= 0; i = cameFrom[static_cast<size_t>(i)]) {
        cells.push_back(cellCentre(i));
        if (i == start) {
            break;
        }
    }
    std::reverse(cells.begin(), cells.end());
    cells.push_back(to);
    // Pull the string: from each corner, straight on to the farthest cell still in clear view.
    std::vector<glm::vec2> way;
    glm::vec2 anchor = from;
    size_t k = 0;
    while (k < cells.size()) {
        size_t far = k;
        for (size_t m = k + 1; m < cells.size(); ++m) {
            if (clearLine(anchor, cells[m], kWantedClearance)) {
                far = m;
            }
        }
        anchor = cells[far];
        way.push_back(anchor);
        k = far + 1;
    }
    if (way.empty() || way.back() != to) {
        way.push_back(to);
    }
    return way;
}

} // namespace app::route
