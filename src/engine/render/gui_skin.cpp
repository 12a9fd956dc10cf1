/*
 * Turns the JSON files of skins/ into GuiSkin objects that callers share. loadGuiSkin checks the
 * name, picks a cache key and hands the cache a loader that runs readSkin. That function lays the
 * file's settings over a copy of the built-in skin. A bad setting is thrown as a FieldError, gains
 * its key on the way up and ends as text in the caller's error string, so a skin is returned whole
 * or not at all. Fields of scene files take the same path through the codec at the end.
 */
#include "engine/render/gui_skin.h"

#include "engine/core/assets.h"
#include "engine/render/render_assets.h"
#include "engine/scene/scene_loader.h"

#include <algorithm>

namespace eng {

namespace {

// Sets the look by position and leaves text colour, font size, padding and wrap at GuiStyle's own
// defaults; defaults() changes some of those afterwards.
GuiStyle style(Color background, Color hover, Color active, TextAlign h, TextAlign v, float radius) {
    GuiStyle s;
    s.background = background;
    s.hoverBackground = hover;
    s.activeBackground = active;
    s.horizontal = h;
    s.vertical = v;
    s.cornerRadius = radius;
    return s;
}

// The field codecs want a LoadContext, but a skin has no scene around it. Colours, numbers and
// flags need no objects, so looking one up here is an error.
struct NoContext : LoadContext {
    GameObject* resolveObject(const std::string&) override { throw FieldError("no objects here"); }
    bool templateExists(const std::string&) override { return false; }
};

// Tries the nine joined names, so "lowerRight" matches row "lower" with column "Right" and sets
// both directions to End. Case matters, and s stays untouched when nothing matches.
void readAlignment(const Json& j, GuiStyle& s) {
    static const std::pair<const char*, TextAlign> kRows[] = {
        {"upper", TextAlign::Start}, {"middle", TextAlign::Center}, {"lower", TextAlign::End}};
    static const std::pair<const char*, TextAlign> kColumns[] = {
        {"Left", TextAlign::Start}, {"Center", TextAlign::Center}, {"Right", TextAlign::End}};
    // A value that is not a string becomes empty text, which matches none of the names and so ends
    // in the same error.
    const std::string a = j.is_string() ? j.get<std::string>() : "";
    for (const auto& [row, v] : kRows) {
        for (const auto& [column, h] : kColumns) {
            if (a == std::string(row) + column) {
                s.vertical = v;
                s.horizontal = h;
                return;
            }
        }
    }
    throw FieldError("expected upperLeft, upperCenter, upperRight, middleLeft, ... or lowerRight");
}

// Overwrites just the settings present in j. When it throws, settings read earlier have already
// changed s, so the caller has to drop the style, as readSkin does.
void readStyle(const Json& j, GuiStyle& s) {
    if (!j.is_object()) {
        throw FieldError("expected an object of style settings");
    }
    NoContext none;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        try {
            if (k == "background" || k == "hoverBackground" || k == "activeBackground" || k == "text") {
                Color& c = k == "background"         ? s.background
                           : k == "hoverBackground"  ? s.hoverBackground
                           : k == "activeBackground" ? s.activeBackground
                                                     : s.text;
                FieldCodec<Color>::fromJson(*it, c, none);
            } else if (k == "fontSize" || k == "padding" || k == "cornerRadius") {
                float& f = k == "fontSize" ? s.fontSize : k == "padding" ? s.padding : s.cornerRadius;
                FieldCodec<float>::fromJson(*it, f, none);
                // The codec has already stored the number by now; the throw is what keeps it out
                // of a finished skin. Both 0 and 1000 are accepted.
                if (f < 0.0f || f > 1000.0f) {
                    throw FieldError("expected a number from 0 to 1000");
                }
            } else if (k == "alignment") {
                readAlignment(*it, s);
            } else if (k == "wrap") {
                FieldCodec<bool>::fromJson(*it, s.wrap, none);
            } else {
                throw FieldError("unknown setting");
            }
        } catch (const FieldError& e) {
            // Puts the setting's key in front, and readSkin adds skin and control kind: a fontSize
            // of -1 reads "skin 'x': button: fontSize: expected a number from 0 to 1000".
            throw FieldError(k + ": " + e.what());
        }
    }
}

// Writes to error without a null check, so it must be given a real string.
std::shared_ptr<const GuiSkin> readSkin(const std::string& name, std::string* error) {
    LoadError err;
    auto doc = readJsonAsset("skins/" + name + ".json", "missing skin '" + name + "'", &err);
    if (!doc) {
        *error = err.message;
        return nullptr;
    }
    auto skin = std::make_shared<GuiSkin>(GuiSkin::defaults());
    // Points into the copy made above, so readStyle edits that copy and never the shared defaults.
    // A new control kind needs a row here and a mention in the error text below.
    const std::pair<const char*, GuiStyle*> kinds[] = {{"label", &skin->label},
                                                       {"box", &skin->box},
                                                       {"button", &skin->button},
                                                       {"textArea", &skin->textArea},
                                                       {"window", &skin->window}};
    // The object test comes first because value() works on objects only. A missing format reads as
    // 0 and is refused.
    if (!doc->is_object() || doc->value("format", 0) != 1) {
        *error = "skin '" + name + "' needs \"format\": 1";
        return nullptr;
    }
    for (auto it = doc->begin(); it != doc->end(); ++it) {
        // The format was checked above and a comment is free text; without this skip both would
        // fail as unknown control kinds.
        if (it.key() == "format" || it.key() == "comment") {
            continue;
        }
        auto kind = std::find_if(std::begin(kinds), std::end(kinds),
                                 [&](const auto& k) { return it.key() == k.first; });
        try {
            if (kind == std::end(kinds)) {
                throw FieldError("unknown control kind (expected label, box, button, textArea, window)");
            }
            readStyle(*it, *kind->second);
        } catch (const FieldError& e) {
            *error = "skin '" + name + "': " + it.key() + ": " + e.what();
            return nullptr;
        }
    }
    return skin;
}

} // namespace

// Built on the first call and kept for the rest of the program, so the reference stays valid.
const GuiSkin& GuiSkin::defaults() {
    static const GuiSkin skin = [] {
        GuiSkin s;
        s.label.padding = 2.0f;
        s.box =
            style({0, 0, 0, 0.6f}, {0, 0, 0, 0.6f}, {0, 0, 0, 0.6f}, TextAlign::Center, TextAlign::Start, 4);
        s.button = style({0.22f, 0.25f, 0.3f, 0.9f}, {0.3f, 0.34f, 0.4f, 0.95f}, {0.12f, 0.14f, 0.18f, 1.0f},
                         TextAlign::Center, TextAlign::Center, 4);
        s.textArea = style({0.05f, 0.06f, 0.08f, 0.9f}, {0.08f, 0.09f, 0.12f, 0.9f},
                           {0.1f, 0.12f, 0.16f, 1.0f}, TextAlign::Start, TextAlign::Start, 3);
        s.textArea.wrap = true;
        s.window = style({0.1f, 0.12f, 0.16f, 0.92f}, {0.1f, 0.12f, 0.16f, 0.92f},
                         {0.1f, 0.12f, 0.16f, 0.92f}, TextAlign::Center, TextAlign::Start, 6);
        s.window.padding = 8.0f;
        return s;
    }();
    return skin;
}

std::shared_ptr<const GuiSkin> loadGuiSkin(const std::string& name, std::string* error) {
    static NamedAssetCache<GuiSkin> cache;
    std::string unused;
    std::string* why = error ? error : &unused;
    // Checked before the name becomes part of a path.
    if (!isAssetName(name)) {
        *why = "a skin name is letters, digits, '-' and '_'";
        return nullptr;
    }
    // Keyed by where the file was found. If it was not found, the plain name is the key and
    // readSkin reports the missing skin.
    const std::string key = Assets::find("skins/" + name + ".json").value_or(name);
    return cache.get(key, why, [&](std::string* w) { return readSkin(name, w); });
}

void FieldCodec<GuiSkinRef>::fromJson(const Json& j, GuiSkinRef& r, LoadContext&) {
    readAssetRef(j, r, "a skin in assets/skins", loadGuiSkin);
}

} // namespace eng
