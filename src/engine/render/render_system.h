#pragma once
#include "engine/core/engine_system.h"
#include "engine/render/draw_list.h"
#include "engine/render/gui.h"
#include "engine/render/renderer.h"
#include "engine/render/renderer_resources.h"
#include "engine/scene/mesh_library.h"

#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace eng {

class Engine;
class GameObject;
class RenderPoseSource;

/// What the last frame of a RenderSystem held and cost.
struct RenderSystemStats {
    uint64_t frames = 0;
    int cameras = 0;
    int meshRenderers = 0;          ///< mesh renderers put on the draw list
    int markers = 0;                ///< mini-map markers put on the draw list
    int instances = 0;              ///< 3D instances on the draw list (before per-camera culling)
    double buildMilliseconds = 0;   ///< building the draw list: scene, canvases, GUI hooks
    double renderMilliseconds = 0;  ///< the renderer's render call (handing the frame to the GPU)
    double presentMilliseconds = 0; ///< the renderer's present call (0 when not presenting)
    RenderStats renderer;           ///< the renderer's own figures (draw calls, culling)
};

/// Draws the engine's scene every frame: the cameras, the light, the fog and every enabled
/// MeshRenderer and MiniMapMarker on an active object, then what each ScreenLayer among the
/// engine's systems hands over (the UI's canvases and mini-map icons), then what the components'
/// onGui hooks draw through Gui; renders the draw list with its Renderer and presents it.
///
/// Objects are drawn at their transforms, or, for objects on or under a moving physics body, at the
/// pose interpolated between the last two physics steps: from the RenderPoseSource given, or else an
/// engine system that is one (the PhysicsSystem). Instances of a mesh are drawn together (one draw
/// call per mesh per camera) by the renderer's batcher.
///
/// The built-in meshes (MeshLibrary) are registered with the renderer once. ImGui code (a developer overlay)
/// goes in setImGuiCallback: it runs inside the renderer's ImGui frame, where one exists; onGui hooks use Gui
/// so they work headless too.
///
/// The program adds the system to the engine (engine.addSystem).
class RenderSystem : public EngineSystem {
public:
    /// `renderer` is not owned; without one the system draws into its own NullRenderer.
    explicit RenderSystem(Engine& engine, Renderer* renderer = nullptr);
    ~RenderSystem() override;
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    Engine& engine() const { return m_engine; }
    Renderer& renderer() const { return *m_renderer; }
    /// Switches to another renderer (null: the own NullRenderer); meshes are registered again.
    void setRenderer(Renderer* renderer);
    /// Uses this pose source (null: look for an engine system that is one).
    void setPoseSource(RenderPoseSource* source) { m_poseSource = source; }
    /// Headless runs may skip presenting; on by default.
    void setPresentEnabled(bool present) { m_present = present; }
    void setImGuiCallback(std::function<void()> callback);

    const MeshLibrary& meshes() const { return m_meshes; }
    /// Adds or replaces a named mesh for renderers to use; registered with the renderer at once.
    bool addMesh(const std::string& name, MeshData mesh);
    /// The renderer's id of a named mesh, or 0 when there is no such mesh.
    MeshId meshId(std::string_view name);

    /// Builds this frame's draw list (scene, canvases, GUI hooks) without drawing it.
    const DrawList& buildDrawList();
    /// The draw list of the last frame built.
    const DrawList& drawList() const { return m_list; }
    /// Draws the frame: build, render, screenshot if one was requested, present.
    void render(Engine& engine) override;
    void sceneUnloading(Engine& engine) override;

    /// Writes the last frame drawn (or, before the first, the current scene) to a PNG file now.
    bool screenshot(const std::string& pngPath);
    /// Writes the next frame to a PNG file, before it is presented.
    void requestScreenshot(const std::string& pngPath) { m_pendingScreenshot = pngPath; }

    /// Where `object` is drawn this frame: its world matrix, moved to the pose source's
    /// interpolated pose when it or an ancestor is a simulated body.
    glm::mat4 drawnWorldMatrix(const GameObject& object);
    const RenderSystemStats& stats() const { return m_stats; }
    /// The meshes and textures that components handed over, as registered with the renderer.
    const RendererResources& resources() const { return m_resources; }
    glm::ivec2 windowSize() const { return m_renderer->windowSize(); }

private:
    void bindRenderer();
    void refreshPoseCorrections();
    glm::mat4 drawnWorld(const GameObject& object) const;
    MeshId resolve(const std::string& name);
    void appendScene();
    void appendScreenAndGui();

    Engine& m_engine;
    std::unique_ptr<NullRenderer> m_ownRenderer;
    Renderer* m_renderer = nullptr;
    RenderPoseSource* m_poseSource = nullptr;
    std::function<void()> m_imguiCallback;
    MeshLibrary m_meshes;
    std::unordered_map<std::string, MeshId> m_meshIds;
    std::unordered_set<std::string> m_unknownMeshesLogged;
    RendererResources m_resources;
    GuiState m_guiState;
    uint64_t m_stamp = 0; // changes whenever mesh ids may have changed
    bool m_present = true;
    bool m_built = false;
    std::string m_pendingScreenshot;

    // Drawn-pose corrections (drawn = correction * transform) of simulated bodies, per frame.
    std::unordered_map<const GameObject*, glm::mat4> m_corrections;
    uint64_t m_correctionFrame = ~0ull;
    int64_t m_correctionTick = -1;

    DrawList m_list;
    RenderSystemStats m_stats;
};

} // namespace eng
