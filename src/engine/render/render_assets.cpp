/*
 * Turns asset names into shared, read-only materials and fonts. Both loaders check the name, work
 * out a cache key from the file found, and call a reader only when the cache has no entry. Scene
 * fields go through the same loaders, so a reader's reason for failing becomes the field's error.
 * A failed read is not cached, so a later call tries again.
 */
#include "engine/render/render_assets.h"

#include "engine/core/assets.h"
#include "engine/render/icons.h"
#include "engine/scene/scene_loader.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace eng {

namespace {

constexpr const char* kSystemFontDir = "/usr/share/fonts/truetype/dejavu/";

std::shared_ptr<const Material> readMaterial(const std::string& name, std::string* error) {
    LoadError err;
    auto doc = readJsonAsset("materials/" + name + ".json", "missing material '" + name + "'", &err);
    if (!doc) {
        *error = err.message;
        return nullptr;
    }
    // The object test comes first because value() throws on other JSON types. A missing "format"
    // reads as 0 and is refused.
    if (!doc->is_object() || doc->value("format", 0) != 1) {
        *error = "material '" + name + "' needs \"format\": 1";
        return nullptr;
    }
    auto material = std::make_shared<Material>();
    // The field codecs require a load context, but a material file has no scene around it, so this
    // one refuses object references and knows no templates.
    struct NoContext : LoadContext {
        GameObject* resolveObject(const std::string&) override { throw FieldError("no objects here"); }
        bool templateExists(const std::string&) override { return false; }
    } none;
    // One bad or unknown key rejects the whole file, so a misspelt key is reported with its name
    // and no half-filled material gets out.
    for (auto it = doc->begin(); it != doc->end(); ++it) {
        try {
            if (it.key() == "color") {
                Color c;
                FieldCodec<Color>::fromJson(*it, c, none);
                material->setMainColor(c);
            } else if (it.key() == "transparent") {
                bool t = false;
                FieldCodec<bool>::fromJson(*it, t, none);
                material->setTransparent(t);
            } else if (it.key() == "mainTexture") {
                const std::string texture = it->is_string() ? it->get<std::string>() : "";
                // "icon:star" passes "star" to the lookup. Text without the prefix, and values
                // that are not strings, end up as Icon::Count, which stands for no icon and is
                // refused below.
                const Icon icon =
                    texture.rfind("icon:", 0) == 0 ? iconFromName(texture.substr(5)) : Icon::Count;
                if (icon == Icon::Count) {
                    throw FieldError("expected \"icon:NAME\" of a generated icon");
                }
                material->setMainTexture(std::make_shared<const Image>(generateIcon(icon, 256)));
            } else if (it.key() != "format" && it.key() != "comment") {
                throw FieldError("unknown key (expected color, transparent, mainTexture)");
            }
        } catch (const FieldError& e) {
            *error = "material '" + name + "': " + it.key() + ": " + e.what();
            return nullptr;
        }
    }
    return material;
}

std::string fontPath(const std::string& name) {
    // A font among the assets takes precedence over a system font of the same name. The fallback
    // path is not checked here; readFont does that.
    if (auto own = Assets::find("fonts/" + name + ".ttf")) {
        return *own;
    }
    return kSystemFontDir + name + ".ttf";
}

std::shared_ptr<const Font> readFont(const std::string& name, const std::string& path, std::string* why) {
    std::error_code ec;
    // With the error_code overload, a file system error counts as no file instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) {
        *why = "no font '" + name + "' (looked for " + path + ")";
        return nullptr;
    }
    auto font = std::make_shared<Font>();
    if (!font->loadFile(path)) {
        *why = "the font file " + path + " cannot be read";
        return nullptr;
    }
    return font;
}

} // namespace

bool isAssetName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        // The cast matters because isalnum is undefined for negative char values. Dots and slashes
        // fail the test, so "../x" cannot lead out of the asset folder.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

std::shared_ptr<const Material> loadMaterial(const std::string& name, std::string* error) {
    // The cache's lock is held while a file is read, so threads asking for the same material read
    // it once. The reader must not call loadMaterial itself, or it would block on that lock.
    static NamedAssetCache<Material> cache;
    std::string unused;
    // Readers write their reason without a null check, so a caller that passes null gets a local
    // string here.
    std::string* why = error ? error : &unused;
    if (!isAssetName(name)) {
        *why = "a material name is letters, digits, '-' and '_'";
        return nullptr;
    }
    // When no file is found the bare name serves as key; the read then fails and nothing is stored
    // under it.
    const std::string key = Assets::find("materials/" + name + ".json").value_or(name);
    return cache.get(key, why, [&](std::string* w) { return readMaterial(name, w); });
}

std::shared_ptr<const Font> loadFont(const std::string& name, std::string* error) {
    static NamedAssetCache<Font> cache;
    std::string unused;
    std::string* why = error ? error : &unused;
    if (!isAssetName(name)) {
        *why = "a font name is letters, digits, '-' and '_'";
        return nullptr;
    }
    // One path serves as both key and file to read, so an asset font and a system font of the same
    // name have separate entries.
    const std::string path = fontPath(name);
    return cache.get(path, why, [&](std::string* w) { return readFont(name, path, w); });
}

std::shared_ptr<const Font> defaultFont() {
    // Resolved on the first call and kept for the life of the process. If the font cannot be
    // loaded, the empty one stays even if the file appears later; callers never get null.
    static const std::shared_ptr<const Font> font = [] {
        std::string error;
        auto f = loadFont("DejaVuSans", &error);
        return f ? f : std::make_shared<const Font>();
    }();
    return font;
}

void FieldCodec<MaterialRef>::fromJson(const Json& j, MaterialRef& r, LoadContext&) {
    readAssetRef(j, r, "a material in assets/materials", loadMaterial);
}

void FieldCodec<FontRef>::fromJson(const Json& j, FontRef& r, LoadContext&) {
    readAssetRef(j, r, "a font", loadFont);
}

} // namespace eng
