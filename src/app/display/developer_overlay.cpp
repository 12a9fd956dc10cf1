/*
 * Draws the overlay as two Dear ImGui windows: one with timing figures, scene buttons and the
 * object tree, the other with the fields of the selected object. draw() runs the whole of it each
 * frame, so a click in the tree shows in the inspector of that same frame. Between frames the
 * selection is kept only as a handle's index and generation, and the inspector looks the object up
 * again from these two numbers instead of holding a pointer.
 */
#include "app/display/developer_overlay.h"

#include "engine/core/engine.h"
#include "engine/core/registry.h"
#include "engine/input/input_system.h"
#include "engine/scene/scene_manager.h"

#include <imgui.h>
#include <string>

namespace app {

void DeveloperOverlay::draw() {
    // The key is read before the visibility check, because a hidden overlay must still be able to
    // switch itself on.
    if (eng::InputSystem::of(m_engine).keyDown("f1")) {
        m_visible = !m_visible;
    }
    if (!m_visible) {
        return;
    }
    ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(360, 520), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Scene")) {
        const eng::Time& t = m_engine.time();
        ImGui::Text("%s  |  frame %llu  |  game %.2f s  |  scale %.2f",
                    m_engine.scenes().current().name.c_str(), static_cast<unsigned long long>(t.frameCount()),
                    t.time(), t.timeScale());
        // The rate is one over the unscaled frame time, so 0.02 s shows 50.0 fps whatever the time
        // scale; a frame time of zero shows 0.0 instead of dividing by it.
        ImGui::Text("%.1f fps, %zu objects, %zu routines",
                    t.unscaledDeltaTime() > 0 ? 1.0 / t.unscaledDeltaTime() : 0.0, m_engine.objectCount(),
                    m_engine.routineCount());
        drawSceneButtons();
        ImGui::Separator();
        for (eng::GameObject* root : m_engine.roots()) {
            drawTree(*root);
        }
    }
    // Dear ImGui wants End for each Begin, also when Begin returned false for a collapsed window,
    // so it stands outside the if.
    ImGui::End();
    drawInspector();
}

void DeveloperOverlay::drawSceneButtons() {
    if (!ImGui::CollapsingHeader("Open a scene")) {
        return;
    }
    float rowWidth = 0;
    const float available = ImGui::GetContentRegionAvail().x;
    for (const eng::SceneEntry& entry : m_engine.scenes().entries()) {
        const float width = ImGui::CalcTextSize(entry.name.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
        // Wraps the buttons by hand. With 300 pixels available, buttons 120 wide and spacing 8,
        // the first leaves rowWidth at 128, the second fits (248) and makes it 256, and the third
        // (376) starts a new row from 0. The first button of a row skips SameLine, so one wider
        // than the window still gets a row to itself.
        if (rowWidth > 0 && rowWidth + width < available) {
            ImGui::SameLine();
        } else {
            rowWidth = 0;
        }
        rowWidth += width + ImGui::GetStyle().ItemSpacing.x;
        if (ImGui::Button(entry.name.c_str())) {
            m_engine.scenes().loadScene(entry.name);
        }
    }
}

void DeveloperOverlay::drawTree(eng::GameObject& object) {
    eng::Handle h = object.handle();
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (object.childCount() == 0) {
        flags |= ImGuiTreeNodeFlags_Leaf;
    }
    if (h.index == m_selectedIndex && h.generation == m_selectedGeneration) {
        flags |= ImGuiTreeNodeFlags_Selected;
    }
    if (!object.activeInHierarchy()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.55f, 0.55f, 0.55f, 1.0f));
    }
    // The node's ID comes from the handle's index, not the name, so siblings with the same name
    // open and close separately. Adding 1 keeps index 0 from becoming a null pointer.
    bool open = ImGui::TreeNodeEx(reinterpret_cast<void*>(static_cast<uintptr_t>(h.index) + 1), flags, "%s",
                                  object.name().c_str());
    // Must give the same answer as the test before the node, or the colour stack is left
    // unbalanced.
    if (!object.activeInHierarchy()) {
        ImGui::PopStyleColor();
    }
    if (ImGui::IsItemClicked()) {
        m_selectedIndex = h.index;
        m_selectedGeneration = h.generation;
    }
    // A leaf reports itself open too: its loop runs zero times, but it still needs the TreePop.
    if (open) {
        for (size_t i = 0; i < object.childCount(); ++i) {
            drawTree(*object.child(i));
        }
        ImGui::TreePop();
    }
}

void DeveloperOverlay::drawInspector() {
    auto* object =
        static_cast<eng::GameObject*>(m_engine.handles().get({m_selectedIndex, m_selectedGeneration}));
    // When the handle no longer leads to an object, the inspector window is left out for this
    // frame.
    if (!object) {
        return;
    }
    ImGui::SetNextWindowPos(ImVec2(380, 10), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(420, 520), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Inspector")) {
        glm::vec3 p = object->transform().position();
        glm::vec3 r = object->transform().eulerAngles();
        ImGui::Text("%s", object->path().c_str());
        ImGui::Text("tag %s, %s", object->tag().c_str(), object->activeInHierarchy() ? "active" : "inactive");
        ImGui::Text("position %.2f %.2f %.2f", p.x, p.y, p.z);
        ImGui::Text("rotation %.1f %.1f %.1f", r.x, r.y, r.z);
        for (const auto& c : object->components()) {
            const eng::TypeInfo* type = m_engine.registry().typeOf(*c);
            std::string title = (type ? type->name : std::string("?")) + (c->enabled() ? "" : " (disabled)");
            if (ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
                // Goes from the component's own type up through its bases, so inherited fields
                // come last. A component without a registered type gets the title "?" and no
                // fields.
                for (const eng::TypeInfo* t = type; t; t = t->base) {
                    for (const eng::FieldInfo& f : t->fields) {
                        std::string value = eng::jsonText(f.get(*c));
                        ImGui::TextWrapped("%s: %s", f.name.c_str(), value.c_str());
                    }
                }
            }
        }
    }
    ImGui::End();
}

} // namespace app
