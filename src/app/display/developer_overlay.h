#pragma once

namespace eng {
class Engine;
class GameObject;
} // namespace eng

namespace app {

/// The developer overlay (F1 in a window): buttons that open any scene of the table, the scene's
/// object tree and an inspector showing the selected object's components and fields, both read
/// from the registry. Drawn with Dear ImGui.
class DeveloperOverlay {
public:
    explicit DeveloperOverlay(eng::Engine& engine) : m_engine(engine) {}
    /// Called inside the renderer's Dear ImGui frame.
    void draw();

private:
    /// One button per scene of the table: opens it (at the end of the frame).
    void drawSceneButtons();
    void drawTree(eng::GameObject& object);
    void drawInspector();

    eng::Engine& m_engine;
    bool m_visible = false;
    unsigned m_selectedIndex = 0;
    unsigned m_selectedGeneration = 0;
};

} // namespace app
