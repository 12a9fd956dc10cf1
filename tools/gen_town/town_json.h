#pragma once
// Small helpers that build the town's scene objects as JSON, with every number rounded so the
// written file is the same on every run and every machine.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace gentown {

using Json = nlohmann::ordered_json;

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

/// Millimetre precision: enough for placing boxes, and short, stable numbers in the file.
inline double rounded(double v) {
    const double r = std::round(v * 1000.0) / 1000.0;
    return r == 0.0 ? 0.0 : r; // no "-0.0"
}

inline Json vec(const Vec3& v) {
    return Json::array({rounded(v.x), rounded(v.y), rounded(v.z)});
}
inline Json vec2(double a, double b) {
    return Json::array({rounded(a), rounded(b)});
}

/// Render layer bits as the engine defines them.
inline constexpr int kLayerDefault = 1;
inline constexpr int kLayerMiniMap = 2;
inline constexpr int kLayerGround = 4;

/// An object with a name, a local position and (when not zero) a yaw about +Y in degrees.
inline Json object(const std::string& name, const Vec3& position = {}, double yawDegrees = 0.0) {
    Json o = Json::object();
    o["name"] = name;
    if (position.x != 0 || position.y != 0 || position.z != 0) {
        o["position"] = vec(position);
    }
    if (yawDegrees != 0.0) {
        o["rotation"] = vec({0, yawDegrees, 0});
    }
    return o;
}

inline void setRotation(Json& o, const Vec3& eulerDegrees) {
    o["rotation"] = vec(eulerDegrees);
}

inline void addComponent(Json& o, Json component) {
    if (!o.contains("components")) {
        o["components"] = Json::array();
    }
    o["components"].push_back(std::move(component));
}

/// Appends `child` to `parent`'s children and returns the stored copy for further children.
inline Json& addChild(Json& parent, Json child) {
    if (!parent.contains("children")) {
        parent["children"] = Json::array();
    }
    parent["children"].push_back(std::move(child));
    return parent["children"].back();
}

inline Json meshRenderer(const std::string& mesh, const Vec3& size, const std::string& color,
                         int layer = kLayerDefault) {
    Json c = {{"type", "MeshRenderer"}, {"mesh", mesh}, {"size", vec(size)}, {"color", color}};
    if (layer != kLayerDefault) {
        c["layer"] = layer;
    }
    return c;
}

inline Json boxCollider(const Vec3& size, const Vec3& center = {}) {
    Json c = {{"type", "BoxCollider"}, {"size", vec(size)}};
    if (center.x != 0 || center.y != 0 || center.z != 0) {
        c["center"] = vec(center);
    }
    return c;
}

/// Navigation areas as the engine numbers them.
inline constexpr int kNavSidewalk = 0;
inline constexpr int kNavRoad = 1;

inline Json navSurface(int area, double width, double depth, double height) {
    return {
        {"type", "NavSurface"}, {"area", area}, {"size", vec2(width, depth)}, {"height", rounded(height)}};
}

/// A named object drawing one mesh.
inline Json shape(const std::string& name, const std::string& mesh, const Vec3& position, const Vec3& size,
                  const std::string& color, int layer = kLayerDefault) {
    Json o = object(name, position);
    addComponent(o, meshRenderer(mesh, size, color, layer));
    return o;
}

inline Json box(const std::string& name, const Vec3& position, const Vec3& size, const std::string& color,
                int layer = kLayerDefault) {
    return shape(name, "box", position, size, color, layer);
}

/// Seeded random numbers whose sequence is fixed by the standard (mt19937), mapped to ranges by
/// hand so no library-specific distribution changes the output.
class Rng {
public:
    explicit Rng(uint32_t seed) : m_engine(seed) {}
    /// Uniform in [lo, hi).
    double range(double lo, double hi) { return lo + (hi - lo) * (double(m_engine()) / 4294967296.0); }
    /// Uniform integer in [0, count).
    int index(int count) { return count <= 1 ? 0 : int(m_engine() % uint32_t(count)); }
    bool chance(double p) { return range(0.0, 1.0) < p; }
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[size_t(index(int(items.size())))];
    }

private:
    std::mt19937 m_engine;
};

} // namespace gentown
