#include "engine/render/instance_batcher.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace eng {

glm::mat4 projectionFor(const CameraView& camera, float aspect) {
    const float nearPlane = std::max(camera.nearPlane, 1e-4f);
    const float farPlane = std::max(camera.farPlane, nearPlane * 1.001f);
    const float fov = glm::radians(std::clamp(camera.fovYDegrees, 1.0f, 179.0f));
    return glm::perspective(fov, std::max(aspect, 1e-4f), nearPlane, farPlane);
}

void InstanceBatcher::setMeshBounds(MeshId id, const Bounds& bounds) {
    if (id >= m_spheres.size())
        m_spheres.resize(id + 1);
    m_spheres[id] = {bounds.center(), glm::length(bounds.size()) * 0.5f};
}

void InstanceBatcher::build(const DrawList& list, const CameraView& camera, float aspect) {
    m_order.clear();
    m_batches.clear();
    m_visible.clear();
    m_culled = 0;
    const glm::mat4 viewProj = projectionFor(camera, aspect) * camera.view;
    // Frustum planes from the rows of the view-projection matrix (Gribb & Hartmann).
    glm::vec4 planes[6];
    const glm::mat4 m = glm::transpose(viewProj);
    planes[0] = m[3] + m[0];
    planes[1] = m[3] - m[0];
    planes[2] = m[3] + m[1];
    planes[3] = m[3] - m[1];
    planes[4] = m[3] + m[2];
    planes[5] = m[3] - m[2];
    for (glm::vec4& p : planes)
        p /= glm::length(glm::vec3(p));

    m_counts.assign(m_spheres.size(), 0);
    for (uint32_t i = 0; i < list.instances.size(); ++i) {
        const MeshInstance& inst = list.instances[i];
        if ((inst.layer & camera.layerMask) == 0 || inst.mesh >= m_spheres.size() ||
            m_spheres[inst.mesh].radius < 0)
            continue;
        const Sphere& s = m_spheres[inst.mesh];
        const glm::vec3 center = glm::vec3(inst.model * glm::vec4(s.center, 1.0f));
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
    for (MeshId id = 0; id < m_counts.size(); ++id) {
        if (m_counts[id] == 0)
            continue;
        m_batches.push_back({id, running, m_counts[id]});
        const uint32_t count = m_counts[id];
        m_counts[id] = running;
        running += count;
    }
    m_order.resize(running);
    for (uint32_t i : m_visible)
        m_order[m_counts[list.instances[i].mesh]++] = i;
}

} // namespace eng
