// A level's route as the autopilot reads it from the level: the start, the checkpoint and bus-stop
// chains and the road triangles of the navigation surfaces, as (world x, world z) points. Input:
// {"start": [x, z], "checkpoints": [[x, z], ...], "stops": [[x, z], ...],
//  "roads": [[x0, z0, x1, z1, x2, z2], ...]}. The route is ordered, the way along the roads found
// from leg to leg, and the steering and speed of a drive along it worked out.
#include "fuzz_support.h"

#include "app/autopilot_roads.h"
#include "app/autopilot_route.h"
#include "engine/core/json_number.h"

#include <vector>

namespace {

std::optional<glm::vec2> point(const nlohmann::json& j) {
    if (!j.is_array() || j.size() != 2) {
        return std::nullopt;
    }
    auto x = eng::json_number::as<float>(j[0]);
    auto z = eng::json_number::as<float>(j[1]);
    return x && z ? std::optional<glm::vec2>({*x, *z}) : std::nullopt;
}

std::vector<glm::vec2> points(const nlohmann::json& doc, const char* key) {
    std::vector<glm::vec2> out;
    if (auto it = doc.find(key); it != doc.end() && it->is_array()) {
        for (const auto& p : *it) {
            if (auto v = point(p)) {
                out.push_back(*v);
            }
        }
    }
    return out;
}

std::vector<app::route::RoadMap::Triangle> roads(const nlohmann::json& doc) {
    std::vector<app::route::RoadMap::Triangle> out;
    auto it = doc.find("roads");
    if (it == doc.end() || !it->is_array()) {
        return out;
    }
    for (const auto& t : *it) {
        if (!t.is_array() || t.size() != 6) {
            continue;
        }
        app::route::RoadMap::Triangle tri;
        bool ok = true;
        for (size_t i = 0; i < 3 && ok; ++i) {
            const auto corner = point(nlohmann::json::array({t[2 * i], t[2 * i + 1]}));
            ok = corner.has_value();
            tri[i] = corner.value_or(glm::vec2(0.0f));
        }
        if (ok) {
            out.push_back(tri);
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<nlohmann::json> doc = fuzz::parseJson(data, size);
    if (!doc || !doc->is_object()) {
        return 0;
    }
    using namespace app::route;
    const glm::vec2 start =
        doc->contains("start") ? point((*doc)["start"]).value_or(glm::vec2(0.0f)) : glm::vec2(0.0f);
    const std::vector<Target> plan = mergeChains(start, points(*doc, "checkpoints"), points(*doc, "stops"));
    const RoadMap map(roads(*doc));
    glm::vec2 from = start;
    glm::vec2 heading(0.0f, 1.0f);
    std::vector<SpeedPoint> speeds;
    float along = 0.0f;
    for (const Target& target : plan) {
        const std::vector<glm::vec2> way = map.findWay(from, target.position);
        map.onRoad(target.position);
        map.clearance(target.position);
        std::vector<glm::vec2> path = {from};
        path.insert(path.end(), way.begin(), way.end());
        for (float d : {0.0f, 6.0f, 13.0f, 1e6f}) {
            const glm::vec2 goal = pointAlong(path, d);
            pursuitSteer(from, heading, goal, 6.0f, 35.0f);
        }
        for (size_t i = 1; i + 1 < path.size(); ++i) {
            const float angle = turnAngle(path[i - 1], path[i], path[i + 1]);
            along += glm::distance(path[i - 1], path[i]);
            speeds.push_back({along, cornerSpeedKmh(angle, 36.0f, 12.0f)});
        }
        speedPedals(governedSpeedKmh(speeds, 36.0f, 1.5f), 20.0f);
        const glm::vec2 step = target.position - from;
        if (glm::length(step) > 1e-3f) {
            heading = glm::normalize(step);
        }
        from = target.position;
    }
    return 0;
}
