#pragma once
#include "engine/render/draw_list.h"
#include "engine/render/image.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace eng {

class Renderer;

/// Sprites by name for the UI. "icon:NAME" names a generated icon (see render/icons.h, e.g.
/// "icon:steering_wheel"), made the first time it is asked for; other names are images the program
/// added. Images are uploaded to a renderer by upload(); ids are per renderer, so uploading to a
/// different renderer registers everything again.
class SpriteLibrary {
public:
    /// Adds or replaces a named image (not uploaded until the next upload()).
    void add(const std::string& name, Image image);
    /// True for added names and for names of existing icons.
    bool knows(std::string_view name) const;
    /// Width / height of the named sprite (1 for unknown names).
    float aspect(std::string_view name) const;
    /// Marks a name as used, so the next upload() registers it. Unknown names are logged once.
    void request(std::string_view name);
    /// True when upload(renderer) has something to register.
    bool needsUpload(const Renderer& renderer) const;
    /// Registers every requested or added image not yet on this renderer.
    void upload(Renderer& renderer);
    /// The renderer's id for a name, or 0 (plain rectangle) when it is unknown or not uploaded to
    /// this renderer.
    SpriteId idFor(std::string_view name, const Renderer* renderer) const;

    /// Pixel size of generated icons.
    static constexpr int kIconSizePx = 128;

private:
    struct Entry {
        Image image;
        bool generated = false; // icons are made on first upload
        bool wanted = false;
        bool failed = false; // the renderer refused it; not retried
        SpriteId id = 0;
        float aspect = 1.0f;
    };
    Entry* entryFor(std::string_view name);

    std::unordered_map<std::string, Entry> m_entries;
    std::unordered_map<std::string, bool> m_unknownLogged;
    const Renderer* m_renderer = nullptr;
};

} // namespace eng
