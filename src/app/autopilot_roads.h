#pragma once
#include <glm/vec2.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace app::route {

/// The drivable roads of a level on a raster of square cells, for the autopilot to find its way
/// between two route points along the streets instead of through the buildings on the corners.
/// Built from the road triangles of the scene's navigation surfaces, as (world x, world z).
class RoadMap {
public:
    static constexpr float kCellMetres = 2.0f;

    using Triangle = std::array<glm::vec2, 3>;

    /// Marks every cell whose centre lies in one of the triangles.
    explicit RoadMap(const std::vector<Triangle>& roads);

    bool empty() const { return m_width == 0; }
    /// True when a cell centre at this point is on a road.
    bool onRoad(glm::vec2 p) const;
    /// Cells from the point to the nearest cell off the road (0 off the road).
    int clearance(glm::vec2 p) const;

    /// Corners of a way from `from` to `to` along the roads, keeping to the middle of the road and
    /// cutting no corners over the kerbs; the result ends with `to` and does not include `from`.
    /// Where the straight line stays on the road, or there is no road way (no roads, or a point
    /// further than a few cells from any road), it is just {to}.
    std::vector<glm::vec2> findWay(glm::vec2 from, glm::vec2 to) const;

    /// True when the straight line stays on cells at least `minClearance` from the road's edge
    /// (one cell near its ends).
    bool clearLine(glm::vec2 a, glm::vec2 b, int minClearance) const;

private:
    int cellIndex(glm::vec2 p) const;
    glm::vec2 cellCentre(int index) const;
    glm::vec2 cellCentre(int x, int y) const;
    /// Sets every cell whose centre lies in one of the triangles to the largest clearance.
    void markRoadCells(const std::vector<Triangle>& roads);
    /// Turns the marks into each road cell's distance to the nearest cell off the road.
    void spreadClearance();
    /// Least clearance of the cell beside (x, y) towards `side` and of the three cells in the row
    /// towards `side`; the cap where there are none.
    int leastNeighbour(int x, int y, int side) const;
    int nearestRoadCell(glm::vec2 p) const;

    glm::vec2 m_origin{0.0f};
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_clearance; // 0 off the road, else cells to the nearest cell off it (capped)
};

} // namespace app::route
