/*
 * Turns a camera's settings and pose into what the renderer needs, and keeps enabled cameras in a
 * list per engine. view and worldToScreenPoint share viewMatrixOf and pixelRect, so a projected
 * point lands where the picture shows it. onEnabled records the engine it listed the camera under,
 * and disabling and destruction use that record to take it off again.
 */
#include "engine/render/camera.h"

#include "engine/core/engine.h"
#include "engine/render/instance_batcher.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

namespace eng {

glm::mat4 viewMatrixOf(const glm::mat4& world) {
    // The columns of the world matrix are the object's axes and position: 1 is +Y, 2 is +Z and 3
    // is the origin.
    const glm::vec3 eye(world[3]);
    glm::vec3 forward(world[2]);
    glm::vec3 up(world[1]);
    // An axis scaled to zero has no direction, and normalizing it would fill the view matrix with
    // NaN.
    if (glm::length(forward) < 1e-6f) {
        forward = {0, 0, 1};
    }
    if (glm::length(up) < 1e-6f) {
        up = {0, 1, 0};
    }
    return glm::lookAt(eye, eye + glm::normalize(forward), glm::normalize(up));
}

Camera* Camera::main() {
    Engine* e = Engine::current();
    if (!e) {
        return nullptr;
    }
    for (GameObject* o : e->findAllWithTag(kMainCameraTag)) {
        for (Camera* c : o->getComponents<Camera>()) {
            if (c->isActiveAndEnabled()) {
                return c;
            }
        }
    }
    return nullptr;
}

bool Camera::coversWindow() const {
    // The viewport's z and w are width and height, so the far edges are sums. One that reaches
    // past the window counts as covering it too.
    return viewport.x <= 0.0f && viewport.y <= 0.0f && viewport.x + viewport.z >= 1.0f &&
           viewport.y + viewport.w >= 1.0f;
}

PixelRect Camera::pixelRect(glm::ivec2 windowSize) const {
    const float w = static_cast<float>(windowSize.x), h = static_cast<float>(windowSize.y);
    // The edges are clamped, not the size, so a part outside the window is cut off. With x -0.25
    // and width 0.5 on 800 pixels, the edges are 0 and 200, which leaves a width of 200.
    const float x0 = std::clamp(viewport.x, 0.0f, 1.0f) * w;
    const float y0 = std::clamp(viewport.y, 0.0f, 1.0f) * h;
    const float x1 = std::clamp(viewport.x + viewport.z, 0.0f, 1.0f) * w;
    const float y1 = std::clamp(viewport.y + viewport.w, 0.0f, 1.0f) * h;
    return {x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f)};
}

CameraView Camera::view(glm::ivec2 windowSize, const glm::mat4& world) const {
    CameraView v;
    v.view = viewMatrixOf(world);
    v.fovYDegrees = fovDegrees;
    v.nearPlane = nearClip;
    v.farPlane = farClip;
    // An empty rectangle tells the renderer (and the UI's world texts) "the whole window".
    v.viewport = coversWindow() ? PixelRect{} : pixelRect(windowSize);
    v.clearColor = clearFlags == CameraClear::SolidColor;
    v.clearDepth = clearFlags != CameraClear::Nothing;
    v.background = background;
    v.order = depth;
    v.layerMask = cullingMask;
    return v;
}

CameraView Camera::view(glm::ivec2 windowSize) const {
    return view(windowSize, transform().localToWorld());
}

std::optional<glm::vec3> Camera::worldToScreenPoint(const glm::vec3& world, glm::ivec2 windowSize) const {
    const CameraView v = view(windowSize);
    const PixelRect r = pixelRect(windowSize);
    // The height is held to at least 1 so that a collapsed viewport does not divide by zero.
    const glm::vec4 clip =
        projectionFor(v, r.width / std::max(r.height, 1.0f)) * v.view * glm::vec4(world, 1);
    // Must come before the division by w, which would blow up near the camera plane and mirror
    // points behind it.
    if (clip.w <= 1e-6f) {
        return std::nullopt;
    }
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    // Clip space has y up and the window has y down, hence the minus. On a full 800x600 window,
    // ndc (0, 0.5) gives x 400 and y 150. Points outside the viewport are returned as well.
    return glm::vec3(r.x + (ndc.x * 0.5f + 0.5f) * r.width, r.y + (0.5f - ndc.y * 0.5f) * r.height, clip.w);
}

void Camera::onEnabled() {
    m_listedIn = &engine();
    ActiveList<Camera>::add(*m_listedIn, *this);
}

void Camera::onDisabled() {
    if (m_listedIn) {
        ActiveList<Camera>::remove(*m_listedIn, *this);
    }
}

// After onDisabled this does nothing, because remove returns at once when the slot is -1. It
// matters for a camera destroyed while still listed, whose pointer would otherwise dangle.
Camera::~Camera() {
    if (m_listedIn) {
        ActiveList<Camera>::remove(*m_listedIn, *this);
    }
}

void Camera::describe(TypeBuilder<Camera>& t) {
    t.name("Camera")
        .field("fov", &Camera::fovDegrees)
        .field("near", &Camera::nearClip)
        .field("far", &Camera::farClip)
        .field("viewport", &Camera::viewport)
        .field("depth", &Camera::depth)
        .field("clearFlags", &Camera::clearFlags)
        .field("background", &Camera::background)
        .field("cullingMask", &Camera::cullingMask);
}

} // namespace eng
