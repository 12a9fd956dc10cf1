/*
 * Collects the active cameras, light, fog, meshes and markers into one draw list per frame, adds
 * the screen layers and GUI, and hands the list to the bound renderer. Pose corrections are
 * refreshed before anything is placed, so cameras and objects agree on where moving bodies are
 * drawn. Mesh ids belong to the bound renderer, and a new stamp whenever the name table changes
 * makes the ids cached in mesh renderers stale. A renderer is bound at all times, with a
 * NullRenderer standing in for null.
 */
#include "engine/render/render_system.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/directional_light_source.h"
#include "engine/render/fog_settings.h"
#include "engine/render/gui.h"
#include "engine/render/instance_batcher.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/mini_map_marker.h"
#include "engine/render/screen_layer.h"
#include "engine/scene/render_pose_source.h"

#include <algorithm>
#include <chrono>
#include <glm/gtc/matrix_transform.hpp>

namespace eng {

namespace {
// The first stamp is 1, leaving 0 for an empty cache. All render systems share the counter, so an
// id cached for one is not mistaken for another's.
uint64_t nextStamp() {
    static uint64_t s = 0;
    return ++s;
}
double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
// Leaves scale out on purpose: poses are compared by position and rotation alone.
glm::mat4 rigid(const glm::vec3& position, const glm::quat& rotation) {
    glm::mat4 m = glm::mat4_cast(rotation);
    m[3] = glm::vec4(position, 1.0f);
    return m;
}
} // namespace

RenderSystem::RenderSystem(Engine& engine, Renderer* renderer) : m_engine(engine) {
    setRenderer(renderer);
}

RenderSystem::~RenderSystem() {
    if (m_renderer) {
        // A renderer passed in from outside can outlive this system, so it must not keep the
        // callback.
        m_renderer->setGuiCallback({});
    }
}

void RenderSystem::setRenderer(Renderer* renderer) {
    if (m_renderer) {
        // The previous renderer is still used here, so it must be alive when it is replaced.
        m_renderer->setGuiCallback({});
    }
    if (!renderer) {
        if (!m_ownRenderer) {
            m_ownRenderer = std::make_unique<NullRenderer>();
        }
        renderer = m_ownRenderer.get();
    }
    m_renderer = renderer;
    bindRenderer();
}

void RenderSystem::bindRenderer() {
    m_resources.bind(m_renderer);
    m_meshIds.clear();
    for (const std::string& name : m_meshes.names()) {
        // Ids from the previous renderer mean nothing to this one, so every known mesh is
        // registered again.
        m_meshIds[name] = m_renderer->registerMesh(*m_meshes.find(name));
    }
    m_stamp = nextStamp();
    // The existing list holds old ids; this makes screenshot() build a new one first.
    m_built = false;
    m_renderer->setGuiCallback(m_imguiCallback);
}

void RenderSystem::setImGuiCallback(std::function<void()> callback) {
    m_imguiCallback = std::move(callback);
    m_renderer->setGuiCallback(m_imguiCallback);
}

bool RenderSystem::addMesh(const std::string& name, MeshData mesh) {
    if (!m_meshes.add(name, std::move(mesh))) {
        return false;
    }
    const MeshId id = m_renderer->registerMesh(*m_meshes.find(name));
    m_meshIds[name] = id;
    m_unknownMeshesLogged.erase(name);
    // Mesh renderers that cached 0 while the name was unknown now look it up again.
    m_stamp = nextStamp();
    return id != 0;
}

MeshId RenderSystem::meshId(std::string_view name) {
    return resolve(std::string(name));
}

MeshId RenderSystem::resolve(const std::string& name) {
    auto it = m_meshIds.find(name);
    if (it != m_meshIds.end()) {
        return it->second;
    }
    // insert() reports true only the first time, so a missing mesh is logged once and not every
    // frame. addMesh clears the entry.
    if (m_unknownMeshesLogged.insert(name).second) {
        logError("render: no mesh named '{}'; renderers using it draw nothing", name);
    }
    return 0;
}

void RenderSystem::refreshPoseCorrections() {
    const uint64_t frame = m_engine.time().frameCount();
    const int64_t tick = m_engine.time().physicsTicks();
    // Several queries in one frame share the same corrections; a new frame or physics tick makes
    // them out of date.
    if (frame == m_correctionFrame && tick == m_correctionTick) {
        return;
    }
    m_correctionFrame = frame;
    m_correctionTick = tick;
    m_corrections.clear();
    RenderPoseSource* source = m_poseSource ? m_poseSource : m_engine.findSystem<RenderPoseSource>();
    if (!source) {
        return;
    }
    const auto alpha = static_cast<float>(std::clamp(m_engine.time().physicsAlpha(), 0.0, 1.0));
    source->forEachRenderPose(alpha, [this](const GameObject& o, const glm::vec3& p, const glm::quat& q) {
        const Transform& t = o.transform();
        // The correction is a world-space move from the actual pose to the drawn one. A body at x
        // = 10 drawn at x = 9.8 with equal rotation gives a shift of -0.2, which takes its child
        // at x = 12 to 11.8. Scale survives, since the full world matrix is multiplied afterwards.
        m_corrections[&o] = rigid(p, q) * glm::inverse(rigid(t.position(), t.rotation()));
    });
}

glm::mat4 RenderSystem::drawnWorld(const GameObject& object) const {
    const glm::mat4& world = object.transform().localToWorld();
    if (m_corrections.empty()) {
        return world;
    }
    // The search starts at the object itself, and the nearest corrected ancestor wins. One
    // correction is enough because `world` already contains the whole parent chain.
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        auto it = m_corrections.find(&t->gameObject());
        if (it != m_corrections.end()) {
            return it->second * world;
        }
    }
    return world;
}

glm::mat4 RenderSystem::drawnWorldMatrix(const GameObject& object) {
    refreshPoseCorrections();
    return drawnWorld(object);
}

void RenderSystem::appendScene() {
    const glm::ivec2 window = m_renderer->windowSize();

    std::vector<Camera*> cameras;
    for (Camera* c : ActiveList<Camera>::items(m_engine)) {
        if (c->isActiveAndEnabled()) {
            cameras.push_back(c);
        }
    }
    std::sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) {
        if (a->depth != b->depth) {
            return a->depth < b->depth;
        }
        // std::sort does not keep the order of equal elements, so the handle index settles ties
        // between cameras of equal depth.
        return a->handle().index < b->handle().index;
    });
    // A later camera that clears the whole window hides everything drawn before it (the parking
    // view over the chase view), so those are not drawn at all.
    size_t first = 0;
    // The last such camera wins. With full-window cameras at depths 0 and 10 and a corner map at
    // 50, drawing starts at depth 10 and the map stays on top.
    for (size_t i = 0; i < cameras.size(); ++i) {
        if (cameras[i]->coversWindow() && cameras[i]->clearFlags == CameraClear::SolidColor) {
            first = i;
        }
    }
    for (size_t i = first; i < cameras.size(); ++i) {
        m_list.cameras.push_back(cameras[i]->view(window, drawnWorld(cameras[i]->gameObject())));
    }
    m_stats.cameras = static_cast<int>(m_list.cameras.size());

    // Starts from the defaults, which stand when no source is active; otherwise the first active
    // one in the list wins, as with the fog below.
    m_list.light = DirectionalLight{};
    for (DirectionalLightSource* l : ActiveList<DirectionalLightSource>::items(m_engine)) {
        if (l->isActiveAndEnabled()) {
            m_list.light = l->light();
            break;
        }
    }
    m_list.fog = Fog{};
    for (FogSettings* f : ActiveList<FogSettings>::items(m_engine)) {
        if (f->isActiveAndEnabled()) {
            m_list.fog = f->fog();
            break;
        }
    }

    const auto& renderers = ActiveList<MeshRenderer>::items(m_engine);
    const auto& markers = ActiveList<MiniMapMarker>::items(m_engine);
    m_list.instances.reserve(renderers.size() + markers.size());
    m_resources.collect();
    for (const MeshRenderer* r : renderers) {
        if (!r->isActiveAndEnabled()) {
            continue;
        }
        MeshId id = 0;
        // Mesh data handed over at run time takes precedence over the name and bypasses the id
        // cache.
        if (r->meshData()) {
            id = m_resources.mesh(r->meshData());
        } else {
            id = r->cachedMesh(m_stamp);
            // A cached 0 is a valid answer, meaning nothing to draw, so it differs from
            // kUnresolved and saves a lookup each frame.
            if (id == MeshRenderer::kUnresolved) {
                id = resolve(r->mesh());
                r->cacheMesh(m_stamp, id);
            }
        }
        if (id == 0) {
            continue;
        }
        MeshInstance& inst = m_list.instances.emplace_back();
        inst.mesh = id;
        inst.model = drawnWorld(r->gameObject());
        const glm::vec3 size = r->size();
        if (size != glm::vec3(1.0f)) {
            // Scaling the first three columns applies the size in the mesh's own axes, before the
            // object's transform. A size of [2, 1, 4] doubles column 0 and quadruples column 2,
            // while the position in column 3 is untouched.
            inst.model[0] *= size.x;
            inst.model[1] *= size.y;
            inst.model[2] *= size.z;
        }
        inst.color = r->color();
        inst.layer = r->layer();
        inst.texture = m_resources.texture(r->material().mainTexture());
        inst.transparent = r->material().transparent();
    }
    // Must be counted before markers join the list, since the marker count is derived from it.
    m_stats.meshRenderers = static_cast<int>(m_list.instances.size());
    const ScreenLayer* layer = m_engine.findSystem<ScreenLayer>();
    const bool icons = layer && layer->drawsMiniMapIcons();
    int iconMarkers = 0;
    for (const MiniMapMarker* m : markers) {
        if (!m->isActiveAndEnabled() || m->removed()) {
            continue;
        }
        if (icons && !m->icon.empty()) {
            ++iconMarkers; // drawn by the screen layer
            continue;
        }
        const MeshId id = resolve(m->meshName());
        if (id == 0) {
            continue;
        }
        // The fixed layer keeps markers out of views that use kMainViewMask.
        m_list.instances.push_back({id, m->model(drawnWorld(m->gameObject())), m->color, layers::kMiniMap});
    }
    // With 100 meshes, 3 shape markers and 2 icon markers the list holds 103 instances, so this
    // gives 103 - 100 + 2 = 5.
    m_stats.markers = static_cast<int>(m_list.instances.size()) - m_stats.meshRenderers + iconMarkers;
    m_stats.instances = static_cast<int>(m_list.instances.size());
}

void RenderSystem::appendScreenAndGui() {
    const glm::ivec2 window = m_renderer->windowSize();
    m_engine.forEachSystem<ScreenLayer>(
        [this](ScreenLayer& layer) { layer.appendScreenItems(*this, m_list); });
    const GuiInputSource* input = m_engine.findSystem<GuiInputSource>();
    Gui::beginFrame(m_list, window, input ? input->guiInput() : GuiInput{}, &m_guiState);
    // The hooks draw into the list handed to beginFrame, so they have to run before endFrame.
    m_engine.runGuiHooks();
    Gui::endFrame();
}

const DrawList& RenderSystem::buildDrawList() {
    const auto start = std::chrono::steady_clock::now();
    m_list.clear();
    m_correctionFrame = ~0ull; // what code moved since an earlier query this frame counts
    refreshPoseCorrections();
    appendScene();
    appendScreenAndGui();
    m_built = true;
    m_stats.buildMilliseconds = millisecondsSince(start);
    return m_list;
}

void RenderSystem::render(Engine& engine) {
    buildDrawList();
    const auto start = std::chrono::steady_clock::now();
    m_renderer->render(m_list);
    // Taken before present(), while the drawn pixels still exist. The path is cleared even after a
    // failure, so a bad one is not retried every frame.
    if (!m_pendingScreenshot.empty()) {
        if (!m_renderer->screenshot(m_pendingScreenshot)) {
            logError("render: could not write the screenshot '{}'", m_pendingScreenshot);
        }
        m_pendingScreenshot.clear();
    }
    m_stats.renderMilliseconds = millisecondsSince(start);
    const auto presentStart = std::chrono::steady_clock::now();
    if (m_present) {
        m_renderer->present();
    }
    m_stats.presentMilliseconds = m_present ? millisecondsSince(presentStart) : 0.0;
    m_stats.renderer = m_renderer->lastFrameStats();
    ++m_stats.frames;
}

void RenderSystem::sceneUnloading(Engine&) {
    // The keys are object addresses, which may be reused after an unload. The impossible frame
    // number makes the next query collect corrections again, even within the same frame.
    m_corrections.clear();
    m_correctionFrame = ~0ull;
}

bool RenderSystem::screenshot(const std::string& pngPath) {
    // An existing list is reused as it is, so scene changes made since it was built do not show in
    // the picture.
    if (!m_built) {
        buildDrawList();
    }
    // Drawn again because a presented frame's pixels are gone.
    m_renderer->render(m_list);
    return m_renderer->screenshot(pngPath);
}

} // namespace eng
