/*
 * Computes a chase camera's pose once per late update. targetPose() reads where the target is
 * drawn, onLateUpdate() eases the stored heading and height towards it, and place() turns those
 * two values into a position and a look direction. snap() sets them without easing and must run
 * once before easing makes sense, which m_placed records. Ground and wall checks act on the
 * computed eye, not on the stored values, so an obstacle does not disturb the damping.
 */
#include "engine/render/follow_camera.h"

#include "engine/core/engine.h"
#include "engine/render/render_system.h"
#include "engine/scene/raycast_source.h"

#include <cmath>
#include <glm/gtc/constants.hpp>

namespace eng {

namespace {
// Yaw 0 faces +Z and grows towards +X: forward (1, 0, 0) gives pi/2. forwardOfYaw is the inverse,
// so both must keep this convention.
float yawOf(const glm::vec3& flatForward) {
    return std::atan2(flatForward.x, flatForward.z);
}
glm::vec3 forwardOfYaw(float yaw) {
    return {std::sin(yaw), 0.0f, std::cos(yaw)};
}
/// Shortest signed turn from a to b, in (-pi, pi].
float angleDelta(float a, float b) {
    // From 3.0 to -3.0 the plain difference is -6.0; the remainder gives about 0.283, the short
    // way across pi.
    float d = std::remainder(b - a, glm::two_pi<float>());
    return d;
}
} // namespace

bool FollowCamera::targetPose(glm::vec3& position, glm::vec3& flatForward) const {
    GameObject* t = target.get();
    if (!t) {
        return false;
    }
    glm::mat4 world = t->transform().localToWorld();
    if (RenderSystem* rs = engine().findSystem<RenderSystem>()) {
        world = rs->drawnWorldMatrix(*t);
    }
    position = glm::vec3(world[3]);
    glm::vec3 f(world[2]);
    f.y = 0.0f;
    if (glm::length(f) < 1e-4f) {
        // Pointing straight up or down: keep the current heading.
        f = forwardOfYaw(m_yawRadians);
    }
    flatForward = glm::normalize(f);
    return true;
}

void FollowCamera::place(const glm::vec3& targetPosition, const glm::vec3& targetForward) {
    const glm::vec3 heading = forwardOfYaw(m_yawRadians);
    glm::vec3 eye = targetPosition - heading * distance;
    // Replaces the target's height with the damped one, which already includes the target's own
    // height. groundUnder() needs this value, so it comes before the clamp.
    eye.y = m_height;
    eye.y = std::max(eye.y, groundUnder(eye, targetPosition) + groundClearance);
    eye = inSight(eye, targetPosition);
    transform().setPosition(eye);
    const glm::vec3 look = targetPosition + targetForward * lookAhead + glm::vec3(0, lookHeight, 0);
    // With eye and look point together there is no direction to turn to, so the old rotation
    // stays.
    if (glm::length(look - eye) > 1e-4f) {
        transform().lookAt(look);
    }
}

float FollowCamera::groundUnder(const glm::vec3& eye, const glm::vec3& targetPosition) const {
    if (groundProbe) {
        // A set probe takes precedence over the ray cast, even where it has no answer.
        if (std::optional<float> g = groundProbe(eye)) {
            return *g;
        }
        return groundHeight;
    }
    if (raycastGround) {
        if (const RaycastSource* rays = engine().findSystem<RaycastSource>()) {
            // Starting 2 m above the higher of camera and target lets the ray meet ground that
            // rises above the camera.
            const float top = std::max(eye.y, targetPosition.y) + 2.0f;
            const glm::vec3 from(eye.x, top, eye.z), to(eye.x, groundHeight - 100.0f, eye.z);
            if (auto hit = rays->firstSolidHit(from, to, target.get())) {
                return hit->y;
            }
        }
    }
    return groundHeight;
}

glm::vec3 FollowCamera::inSight(const glm::vec3& eye, const glm::vec3& targetPosition) const {
    if (!keepLineOfSight) {
        return eye;
    }
    const RaycastSource* rays = engine().findSystem<RaycastSource>();
    if (!rays) {
        return eye;
    }
    const glm::vec3 from = targetPosition + glm::vec3(0, lookHeight, 0);
    // Cast from the target out: a ray that starts inside a solid box reports nothing.
    const std::optional<glm::vec3> hit = rays->firstSolidHit(from, eye, target.get());
    if (!hit) {
        return eye;
    }
    const glm::vec3 back = from - *hit;
    const float length = glm::length(back);
    // With a margin of 0.4, a wall 3 m from the look point puts the eye 2.6 m from it; a wall 0.3
    // m away puts the eye at the look point itself.
    return length > sightMargin ? *hit + back / length * sightMargin : from;
}

void FollowCamera::snap() {
    glm::vec3 p, f;
    if (!targetPose(p, f)) {
        return;
    }
    m_yawRadians = yawOf(f);
    m_height = p.y + height;
    m_lastTarget = p;
    m_placed = true;
    place(p, f);
}

void FollowCamera::onStart() {
    snap();
}

void FollowCamera::onLateUpdate() {
    glm::vec3 p, f;
    if (!targetPose(p, f)) {
        return;
    }
    if (!m_placed || glm::distance(p, m_lastTarget) > snapDistance) {
        snap();
        return;
    }
    m_lastTarget = p;
    const auto dt = static_cast<float>(engine().time().deltaTime());
    // Share of the remaining gap closed this frame, independent of the frame rate: damping 3 at
    // 1/60 s gives 1 - exp(-0.05), about 0.049. Zero or negative damping gives 1, which closes the
    // gap at once.
    auto follow = [dt](float damping) { return damping <= 0.0f ? 1.0f : 1.0f - std::exp(-damping * dt); };
    m_yawRadians += angleDelta(m_yawRadians, yawOf(f)) * follow(rotationDamping);
    // Wrapped back to within pi of zero, so circling in one direction does not make the angle grow
    // and lose float precision.
    m_yawRadians = std::remainder(m_yawRadians, glm::two_pi<float>());
    m_height += (p.y + height - m_height) * follow(heightDamping);
    place(p, f);
}

void FollowCamera::describe(TypeBuilder<FollowCamera>& t) {
    t.name("FollowCamera")
        .field("target", &FollowCamera::target)
        .field("distance", &FollowCamera::distance)
        .field("height", &FollowCamera::height)
        .field("lookAhead", &FollowCamera::lookAhead)
        .field("lookHeight", &FollowCamera::lookHeight)
        .field("rotationDamping", &FollowCamera::rotationDamping)
        .field("heightDamping", &FollowCamera::heightDamping)
        .field("groundHeight", &FollowCamera::groundHeight)
        .field("groundClearance", &FollowCamera::groundClearance)
        .field("raycastGround", &FollowCamera::raycastGround)
        .field("snapDistance", &FollowCamera::snapDistance)
        .field("keepLineOfSight", &FollowCamera::keepLineOfSight)
        .field("sightMargin", &FollowCamera::sightMargin);
    t.op("snap", &FollowCamera::snap);
}

} // namespace eng
