/*
 * Turns a draw list into batches of visible instances that share mesh, texture and transparency.
 * build culls against the camera, sorts the survivors by mesh into m_order and lets splitByTexture
 * cut each mesh's run into batches, which are ranges of m_order. Meshes need their bounds set
 * beforehand, or their instances are skipped.
 */
#include "engine/render/instance_batcher.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace eng {

// The limits keep the projection free of divisions by zero: near and far both 0 become 0.0001 and
// 0.0001001.
glm::mat4 projectionFor(const CameraView& camera, float aspect) {
    const float nearPlane = std::max(camera.nearPlane, 1e-4f);
    const float farPlane = std::max(camera.farPlane, nearPlane * 1.001f);
    const float fov = glm::radians(std::clamp(camera.fovYDegrees, 1.0f, 179.0f));
    return glm::perspective(fov, std::max(aspect, 1e-4f), nearPlane, farPlane);
}

void InstanceBatcher::setMeshBounds(MeshId id, const Bounds& bounds) {
    if (id >= m_spheres.size())
        m_spheres.resize(id + 1);
    // A sphere around the box, with half its diagonal as radius: a 2 x 2 x 2 box gives about 1.73.
    m_spheres[id] = {bounds.center(), glm::length(bounds.size()) * 0.5f};
}

void InstanceBatcher::clearMeshBounds(MeshId id) {
    if (id < m_spheres.size())
        m_spheres[id] = Sphere{};
}

// Reorders the given range of m_order in place. It reads the first entry at once, so count must be
// at least 1.
void InstanceBatcher::splitByTexture(const DrawList& list, MeshId mesh, uint32_t first, uint32_t count) {
    auto begin = m_order.begin() + first, end = begin + count;
    auto keyOf = [&](uint32_t i) {
        const MeshInstance& inst = list.instances[i];
        return std::pair<bool, TextureId>(inst.transparent, inst.texture);
    };
    const auto firstKey = keyOf(*begin);
    if (std::all_of(begin, end, [&](uint32_t i) { return keyOf(i) == firstKey; })) {
        (firstKey.first ? m_transparent : m_batches)
            .push_back({mesh, first, count, firstKey.second, firstKey.first});
        return;
    }
    // Opaque sorts before transparent, then by texture; being stable, it keeps submission order
    // among equal keys.
    std::stable_sort(begin, end, [&](uint32_t a, uint32_t b) { return keyOf(a) < keyOf(b); });
    uint32_t runStart = first;
    // Goes one step past the range to close the last run, and tests for that end before reading
    // m_order[i]. Textures 5, 5, 7 from index 10 give the runs (10, 2) and (12, 1).
    for (uint32_t i = first + 1; i <= first + count; ++i) {
        if (i == first + count || keyOf(m_order[i]) != keyOf(m_order[runStart])) {
            const auto key = keyOf(m_order[runStart]);
            (key.first ? m_transparent : m_batches)
                .push_back({mesh, runStart, i - runStart, key.second, key.first});
            runStart = i;
        }
    }
}

void InstanceBatcher::build(const DrawList& list, const CameraView& camera, float aspect) {
    m_order.clear();
    m_batches.clear();
    m_transparent.clear();
    m_visible.clear();
    m_culled = 0;
    const glm::mat4 viewProj = projectionFor(camera, aspect) * camera.view;
    // Frustum planes from the rows of the view-projection matrix (Gribb & Hartmann).
    glm::vec4 planes[6];
    // glm stores columns, so after transposing m[i] is a row.
    const glm::mat4 m = glm::transpose(viewProj);
    planes[0] = m[3] + m[0];
    planes[1] = m[3] - m[0];
    planes[2] = m[3] + m[1];
    planes[3] = m[3] - m[1];
    planes[4] = m[3] + m[2];
    planes[5] = m[3] - m[2];
    // With unit normals the plane test yields real distances, comparable with a radius.
    for (glm::vec4& p : planes)
        p /= glm::length(glm::vec3(p));

    m_counts.assign(m_spheres.size(), 0);
    for (uint32_t i = 0; i < list.instances.size(); ++i) {
        const MeshInstance& inst = list.instances[i];
        // These instances are skipped without counting as culled.
        if ((inst.layer & camera.layerMask) == 0 || inst.mesh >= m_spheres.size() ||
            m_spheres[inst.mesh].radius < 0)
            continue;
        const Sphere& s = m_spheres[inst.mesh];
        const glm::vec3 center = glm::vec3(inst.model * glm::vec4(s.center, 1.0f));
        // The longest axis is used so that the sphere still covers a mesh scaled unevenly: scales
        // 1, 2 and 3 give 3.
        const float scale =
            std::sqrt(std::max({glm::dot(glm::vec3(inst.model[0]), glm::vec3(inst.model[0])),
                                glm::dot(glm::vec3(inst.model[1]), glm::vec3(inst.model[1])),
                                glm::dot(glm::vec3(inst.model[2]), glm::vec3(inst.model[2]))}));
        const float radius = s.radius * scale;
        bool inside = true;
        for (const glm::vec4& p : planes) {
            if (glm::dot(glm::vec3(p), center) + p.w < -radius) {
                inside = false;
                break;
            }
        }
        if (!inside) {
            ++m_culled;
            continue;
        }
        m_visible.push_back(i);
        ++m_counts[inst.mesh];
    }
    // Counting sort by mesh id keeps the submission order within a mesh.
    uint32_t running = 0;
    // Turns counts into start positions: 2, 0, 3 become 0, 2, 2, with 5 in total.
    for (MeshId id = 0; id < m_counts.size(); ++id) {
        const uint32_t count = m_counts[id];
        m_counts[id] = running;
        running += count;
    }
    m_order.resize(running);
    for (uint32_t i : m_visible)
        m_order[m_counts[list.instances[i].mesh]++] = i;
    // m_counts[id] is now the end of each mesh's run.
    uint32_t start = 0;
    // Those starts have advanced to 2, 2, 5, so a mesh with nothing visible has an empty range and
    // is passed over.
    for (MeshId id = 0; id < m_counts.size(); ++id) {
        if (m_counts[id] > start)
            splitByTexture(list, id, start, m_counts[id] - start);
        start = m_counts[id];
    }
    // Transparent batches go last, behind the opaque ones of every mesh.
    m_batches.insert(m_batches.end(), m_transparent.begin(), m_transparent.end());
}

} // namespace eng
