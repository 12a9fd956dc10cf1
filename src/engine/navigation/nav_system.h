#pragma once
#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace eng {

/// The kind of walkable surface a triangle belongs to. Each kind gets its own navmesh: pedestrians walk
/// the sidewalk mesh, vehicles drive the road mesh.
enum class NavArea : uint8_t { Sidewalk, Road };
inline constexpr size_t navAreaCount = 2;

const char* navAreaName(NavArea area);

/// One triangle of the walkable geometry. Either winding is accepted: a triangle is walkable when it is
/// flat enough, whichever side faces up.
struct NavTriangle {
    glm::vec3 a{0.0f};
    glm::vec3 b{0.0f};
    glm::vec3 c{0.0f};
    NavArea area = NavArea::Sidewalk;
};

/// Appends a horizontal rectangle (two triangles) spanning [minXZ, maxXZ] at height y.
void appendNavRect(std::vector<NavTriangle>& out, glm::vec2 minXZ, glm::vec2 maxXZ, float y, NavArea area);

/// How a navmesh is baked. Lengths are in metres. The agent sizes here shape the mesh (it keeps
/// agentRadius away from edges, needs agentHeight of headroom, steps up agentMaxClimb); agents added
/// later should not be much wider than agentRadius.
struct NavBakeSettings {
    float cellSize = 0.3f; ///< Horizontal voxel size; smaller is more precise and slower.
    /// Vertical voxel size. A surface of another area lying less than this above a walkable one
    /// cannot be told apart from it and counts as walkable.
    float cellHeight = 0.1f;
    float agentRadius = 0.4f;
    float agentHeight = 2.0f;
    float agentMaxClimb = 0.5f;
    float agentMaxSlopeDegrees = 45.0f;
    float tileSize = 48.0f;      ///< Edge length of one navmesh tile.
    float minRegionArea = 2.0f;  ///< Walkable islands smaller than this (m²) are dropped.
    float maxEdgeLength = 12.0f; ///< Longest polygon edge along the mesh border.
    /// Most agents the area's crowd takes. The crowd starts with room for fewer and grows as agents
    /// come, since its cost in every update follows its room, used or not.
    int maxAgents = 1024;
};

/// How an agent moves. Speeds in m/s, acceleration in m/s².
struct NavAgentParams {
    float radius = 0.4f;
    float height = 2.0f;
    float maxSpeed = 3.5f;
    float maxAcceleration = 8.0f;
    /// The agent counts as arrived once it is this close (horizontally) to its destination.
    float arrivalDistance = 0.3f;
    /// Half size of the box searched for a navmesh point when the agent is added or given a
    /// destination; tall enough to lift an agent placed far below the walkable surface.
    glm::vec3 searchHalfExtents{5.0f, 150.0f, 5.0f};
};

/// Identifies an agent. Ids are never reused, so a removed agent's id stays invalid. A back end may
/// pack a slot of its own into the value to find the agent without a search.
struct NavAgentId {
    uint64_t value = 0;
    bool isNull() const { return value == 0; }
    bool operator==(const NavAgentId&) const = default;
};

/// What an agent's last update left: where it is, how fast it goes, whether it has arrived.
struct NavAgentState {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    bool reachedDestination = false;
};

/// Navigation meshes (one per NavArea) and the crowds of agents walking them. Queries on an unknown
/// or removed agent are harmless: they return empty/zero/false.
class NavSystem {
public:
    virtual ~NavSystem() = default;

    /// Bakes the navmesh of `area` from the triangles marked with that area; triangles of other areas
    /// are solid but not walkable. Replaces any earlier mesh of the area and drops its agents. Returns
    /// false (with a logged error, leaving the area without a mesh) on empty or unusable geometry.
    virtual bool bake(NavArea area, std::span<const NavTriangle> triangles,
                      const NavBakeSettings& settings) = 0;
    /// Removes the area's navmesh and its agents.
    virtual void clear(NavArea area) = 0;
    virtual bool hasNavMesh(NavArea area) const = 0;

    /// Names the form of the data saveNavMesh writes and loadNavMesh reads (it changes whenever data
    /// of one form would not load into, or would not match a bake of, another). Empty when this back
    /// end cannot save its navmeshes; nothing is stored for it then.
    virtual std::string navMeshFormat() const { return {}; }
    /// The area's navmesh as bytes for loadNavMesh; empty when the area has none.
    virtual std::vector<uint8_t> saveNavMesh(NavArea area) const {
        (void)area;
        return {};
    }
    /// Replaces the area's navmesh (dropping its agents) by one saved with saveNavMesh, as if it had
    /// been baked with `settings`. Returns false, with a logged error and the area left without a
    /// mesh, when the data is damaged or of another form.
    virtual bool loadNavMesh(NavArea area, std::span<const uint8_t> data, const NavBakeSettings& settings) {
        (void)data;
        (void)settings;
        clear(area);
        return false;
    }

    /// The point of the area's navmesh nearest to `point` within the box point ± halfExtents. Navmesh
    /// points lie slightly above the baked surface (by at most NavBakeSettings::cellHeight).
    virtual std::optional<glm::vec3> findNearest(NavArea area, const glm::vec3& point,
                                                 const glm::vec3& halfExtents) const = 0;

    /// How far (metres, measured on the ground plane) the straight walk from `from` towards `to` stays
    /// on the area's navmesh: the whole distance when it gets there, less where it would leave the
    /// navmesh, 0 when `from` is not on it (searched within 0.5 m sideways and 2 m up or down).
    virtual float walkableDistance(NavArea area, const glm::vec3& from, const glm::vec3& to) const = 0;

    /// Adds an agent at the navmesh point nearest to `position` (searched within
    /// params.searchHalfExtents). Fails when the area has no navmesh point there or its crowd is full.
    virtual std::optional<NavAgentId> addAgent(NavArea area, const glm::vec3& position,
                                               const NavAgentParams& params) = 0;
    virtual void removeAgent(NavAgentId id) = 0;
    /// Sends the agent towards the navmesh point nearest to `point`. Returns false (and keeps the
    /// previous destination) when there is no navmesh point within the agent's search box.
    virtual bool setDestination(NavAgentId id, const glm::vec3& point) = 0;
    virtual void setMaxSpeed(NavAgentId id, float maxSpeed) = 0;
    /// An agent far from where anybody looks may steer with less care: a coarser search for a way
    /// round the others and no shortcuts of its path, which cost most of an update. New agents start
    /// with full detail. A back end without such a mode ignores this.
    virtual void setLowDetail(NavAgentId id, bool low) {
        (void)id;
        (void)low;
    }

    /// Advances every crowd by dtSeconds: path following, steering and avoidance of other agents.
    virtual void update(float dtSeconds) = 0;

    virtual std::optional<glm::vec3> agentPosition(NavAgentId id) const = 0;
    /// Current velocity; zero for an unknown agent.
    virtual glm::vec3 agentVelocity(NavAgentId id) const = 0;
    /// True once the agent is within its arrivalDistance of its destination; false without one.
    virtual bool hasReachedDestination(NavAgentId id) const = 0;
    /// Position, velocity and arrival at once (what a frame loop reads of every agent after an
    /// update); empty for an unknown agent.
    virtual std::optional<NavAgentState> agentState(NavAgentId id) const {
        const std::optional<glm::vec3> position = agentPosition(id);
        if (!position) {
            return std::nullopt;
        }
        return NavAgentState{*position, agentVelocity(id), hasReachedDestination(id)};
    }
    virtual size_t agentCount() const = 0;
};

} // namespace eng
