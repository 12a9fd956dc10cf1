/*
 * Keeps the UI's images by name and turns names into renderer ids. Drawing code calls request() to
 * mark a name as wanted and idFor() to read its id; upload() then registers the wanted entries
 * that have no id yet. An id of 0 means not uploaded. The ids belong to the one renderer in
 * m_renderer, so a change of renderer resets them.
 */
#include "engine/ui/sprite_library.h"

#include "engine/core/log.h"
#include "engine/render/icons.h"
#include "engine/render/renderer.h"

namespace eng {

namespace {
constexpr std::string_view kIconPrefix = "icon:";

// Icon::Count serves as "no such icon", also for names without the prefix.
Icon iconOf(std::string_view name) {
    if (name.substr(0, kIconPrefix.size()) != kIconPrefix) {
        return Icon::Count;
    }
    return iconFromName(name.substr(kIconPrefix.size()));
}
} // namespace

void SpriteLibrary::add(const std::string& name, Image image) {
    if (!image.valid()) {
        logError("UI sprite '{}': the image is empty or inconsistent; it draws as a plain rectangle", name);
        return;
    }
    Entry& e = m_entries[name];
    // Taken before the move below, which hands `image` over.
    e.aspect = static_cast<float>(image.width) / static_cast<float>(image.height);
    e.image = std::move(image);
    e.generated = false;
    e.wanted = true;
    e.failed = false;
    // Forces a new upload even when the name replaces an image that was already registered.
    e.id = 0;
}

SpriteLibrary::Entry* SpriteLibrary::entryFor(std::string_view name) {
    auto it = m_entries.find(std::string(name));
    if (it != m_entries.end()) {
        return &it->second;
    }
    if (iconOf(name) == Icon::Count) {
        return nullptr;
    }
    // An icon's entry starts without pixels; upload() generates them.
    Entry& e = m_entries[std::string(name)];
    e.generated = true;
    return &e;
}

bool SpriteLibrary::knows(std::string_view name) const {
    return m_entries.count(std::string(name)) > 0 || iconOf(name) != Icon::Count;
}

float SpriteLibrary::aspect(std::string_view name) const {
    auto it = m_entries.find(std::string(name));
    return it == m_entries.end() ? 1.0f : it->second.aspect;
}

void SpriteLibrary::request(std::string_view name) {
    if (name.empty()) {
        return;
    }
    if (Entry* e = entryFor(name)) {
        // A refused image stays unwanted until add() replaces it and clears `failed`.
        e->wanted = !e->failed;
        return;
    }
    auto [it, inserted] = m_unknownLogged.emplace(std::string(name), true);
    if (inserted) {
        logWarning("UI sprite '{}' is unknown; it draws as a plain rectangle", name);
    }
}

bool SpriteLibrary::needsUpload(const Renderer& renderer) const {
    for (const auto& [name, e] : m_entries) {
        if (e.wanted && (e.id == 0 || m_renderer != &renderer)) {
            return true;
        }
    }
    return false;
}

void SpriteLibrary::upload(Renderer& renderer) {
    if (m_renderer != &renderer) {
        for (auto& [name, e] : m_entries) {
            e.id = 0;
        }
        m_renderer = &renderer;
    }
    for (auto& [name, e] : m_entries) {
        if (!e.wanted || e.id != 0) {
            continue;
        }
        // The pixels stay in the entry, so a later renderer can reuse them.
        if (e.generated && !e.image.valid()) {
            e.image = generateIcon(iconOf(name), kIconSizePx);
        }
        e.id = renderer.registerSprite(e.image);
        if (e.id == 0) {
            logError("UI sprite '{}' could not be uploaded; it draws as a plain rectangle", name);
            // Left wanted, it would keep needsUpload() true and make UiSystem emit its items twice
            // every frame.
            e.wanted = false;
            e.failed = true;
        }
    }
}

SpriteId SpriteLibrary::idFor(std::string_view name, const Renderer* renderer) const {
    if (name.empty() || !renderer || renderer != m_renderer) {
        return 0;
    }
    auto it = m_entries.find(std::string(name));
    return it == m_entries.end() ? 0 : it->second.id;
}

} // namespace eng
