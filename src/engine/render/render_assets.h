#pragma once
#include "engine/core/registry.h"
#include "engine/render/font.h"
#include "engine/render/material.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace eng {

/// True for names of assets read by name: letters, digits, "-" and "_" (nothing that walks paths).
bool isAssetName(const std::string& name);

/// Assets of one kind read by name, kept by file and shared by every engine of the process: they
/// never change once read. `load(why)` reads one; a failure is not kept.
template <typename T>
class NamedAssetCache {
public:
    template <typename Load>
    std::shared_ptr<const T> get(const std::string& key, std::string* why, Load&& load) {
        std::lock_guard lock(m_mutex);
        if (auto it = m_byKey.find(key); it != m_byKey.end()) {
            return it->second;
        }
        std::shared_ptr<const T> asset = load(why);
        if (asset) {
            m_byKey[key] = asset;
        }
        return asset;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<const T>> m_byKey;
};

/// Reads a by-name reference from a scene file: null empties it, a name must load (else the
/// loader's reason is the field's error).
template <typename RefT, typename Load>
void readAssetRef(const Json& j, RefT& r, const char* what, Load&& load) {
    if (j.is_null()) {
        r = {};
        return;
    }
    if (!j.is_string()) {
        throw FieldError(std::string("expected the name of ") + what);
    }
    std::string error;
    auto asset = load(j.get<std::string>(), &error);
    if (!asset) {
        throw FieldError(error);
    }
    r = {j.get<std::string>(), asset};
}

/// A material of assets/materials, by name: {"format": 1, "color": "#RRGGBB[AA]" or [r, g, b, a],
/// "transparent": false, "mainTexture": "icon:star"}, every key but "format" optional
/// ("mainTexture" names one of the generated icons). Scene files write the name; loading checks it.
struct MaterialRef {
    std::string name;
    std::shared_ptr<const Material> material;
    explicit operator bool() const { return static_cast<bool>(material); }
};

/// A font by name: assets/fonts/NAME.ttf, or else the system's DejaVu font of that name
/// ("DejaVuSans", "DejaVuSans-Bold"). Names are letters, digits, "-" and "_" only.
struct FontRef {
    std::string name;
    std::shared_ptr<const Font> font;
    explicit operator bool() const { return static_cast<bool>(font); }
};

/// The material of a name, read once per file; null with the reason when it cannot be used.
std::shared_ptr<const Material> loadMaterial(const std::string& name, std::string* error);
/// The font of a name, read once per file; null with the reason when it cannot be used.
std::shared_ptr<const Font> loadFont(const std::string& name, std::string* error);
/// The UI's default font (DejaVu Sans), or an empty font when it is missing.
std::shared_ptr<const Font> defaultFont();

template <>
struct FieldCodec<MaterialRef> {
    static Json toJson(const MaterialRef& r) { return r.name.empty() ? Json() : Json(r.name); }
    static void fromJson(const Json& j, MaterialRef& r, LoadContext&);
};

template <>
struct FieldCodec<FontRef> {
    static Json toJson(const FontRef& r) { return r.name.empty() ? Json() : Json(r.name); }
    static void fromJson(const Json& j, FontRef& r, LoadContext&);
};

} // namespace eng
