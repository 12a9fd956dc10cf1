#pragma once
#include "engine/core/registry.h"
#include "engine/render/render_assets.h"

#include <memory>
#include <string>

namespace eng {

class MeshRenderer;

/// Which point of a 3D text sits at its object's origin.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

/// A text shown in the world as a flat shape: it reads along its object's right (-X) with its top
/// towards +Y, seen from its -Z side, and is drawn by the MeshRenderer of its object (added when
/// missing) with that renderer's material, whose main texture becomes the text's letters (so the
/// material gives the colour and can be replaced). A line is fontSize x characterSize / 10 metres
/// tall; "\n" breaks lines, aligned by `alignment`.
class TextMesh : public Component {
public:
    std::string text;
    /// The font; none is the default font (DejaVu Sans).
    FontRef font;
    int fontSize = 13;
    float characterSize = 1.0f;
    TextAnchor anchor = TextAnchor::UpperLeft;
    TextAlign alignment = TextAlign::Start;
    Color color{1, 1, 1, 1};

    void setText(std::string value) { text = std::move(value); }
    /// The shape and the letters now (they are otherwise made after the frame's updates).
    void rebuild();
    /// The size of the text in metres (width, height), as last built.
    glm::vec2 size() const { return m_size; }
    const std::shared_ptr<const Image>& letters() const { return m_letters; }

    void onCreated() override;
    void onLateUpdate() override;

    static void describe(TypeBuilder<TextMesh>& t);

private:
    struct Built {
        std::string text;
        std::string font;
        int fontSize = 0;
        float characterSize = 0;
        TextAnchor anchor = TextAnchor::UpperLeft;
        TextAlign alignment = TextAlign::Start;
        Color color{};
        bool operator==(const Built&) const = default;
    };
    Built wanted() const;
    MeshRenderer& renderer();
    void applyLetters(MeshRenderer& r);

    Built m_built;
    bool m_everBuilt = false;
    std::shared_ptr<const Image> m_letters;
    glm::vec2 m_size{0.0f};
};

} // namespace eng
