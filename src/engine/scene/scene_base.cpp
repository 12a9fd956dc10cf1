/*
 * Turns a scene document that names a base into one self-contained document: the base is read and
 * expanded first, recursively, then a copy of its object list takes the overrides, and the
 * document's own objects are appended. It works on JSON alone and builds no game objects. Errors
 * travel as a private exception and become a null result with a filled LoadError in
 * expandSceneBase. The chain of files being expanded is passed down the recursion to stop loops.
 */
#include "engine/scene/scene_base.h"

#include <algorithm>
#include <set>
#include <vector>

namespace eng {

namespace {

// The chain starts with the scene itself, so the test chain.size() > 8 allows up to 8 bases: with
// the eighth pushed the size is 9, and a ninth fails.
constexpr int kMaxBaseDepth = 8;

struct BaseError {
    LoadError error;
};

[[noreturn]] void fail(const std::string& file, const std::string& path, const std::string& field,
                       const std::string& message) {
    throw BaseError{LoadError{file, path, field, message}};
}

// Keeps empty parts: "Menu/Title" gives "Menu" and "Title", "Menu/" gives "Menu" and "", and an
// empty path gives one empty part.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return parts;
}

/// The object spec at a path of names from the scene's roots, or null.
Json* findSpec(Json& objects, const std::string& path, const std::string& file) {
    Json* level = &objects;
    Json* found = nullptr;
    for (const std::string& name : splitPath(path)) {
        // At this point found is still the parent from the previous round, so the template check
        // fails only a path that goes on below a copy; a path ending at the copy itself is
        // accepted.
        if (found) {
            if (found->contains("template")) {
                fail(file, path, "overrides",
                     "the path goes into a template copy; override it with the copy's own "
                     "\"overrides\"");
            }
            level = found->contains("children") ? &(*found)["children"] : nullptr;
        }
        found = nullptr;
        if (level && level->is_array()) {
            for (Json& spec : *level) {
                if (spec.is_object() && spec.value("name", "") == name) {
                    found = &spec;
                    break;
                }
            }
        }
        if (!found) {
            return nullptr;
        }
    }
    return found;
}

// The base lists components as an array of typed entries, the override as an object keyed by type,
// so each key is matched to the first entry of that type. A named field replaces the old value
// whole, with no merging inside arrays or objects; other fields stay.
void overrideComponents(Json& spec, const Json& components, const std::string& file,
                        const std::string& path) {
    if (!components.is_object()) {
        fail(file, path, "components", "expected an object of component types");
    }
    for (auto c = components.begin(); c != components.end(); ++c) {
        Json* target = nullptr;
        if (spec.contains("components") && spec["components"].is_array()) {
            for (Json& comp : spec["components"]) {
                if (comp.is_object() && comp.value("type", "") == c.key()) {
                    target = &comp;
                    break;
                }
            }
        }
        if (!target) {
            fail(file, path, c.key(), "the base scene's object has no component '" + c.key() + "'");
        }
        if (!c.value().is_object()) {
            fail(file, path, c.key(), "expected an object of fields");
        }
        for (auto f = c.value().begin(); f != c.value().end(); ++f) {
            (*target)[f.key()] = f.value();
        }
    }
}

void applyOverrides(Json& objects, const Json& overrides, const std::string& file) {
    static const std::set<std::string> kKeys = {"active", "position", "rotation",  "scale",
                                                "tag",    "name",     "components"};
    if (!overrides.is_object()) {
        fail(file, "", "overrides", "expected an object of object paths");
    }
    // Changes are made in place, one path after another, so an override that sets "name" changes
    // what later paths must say.
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        Json* spec = findSpec(objects, it.key(), file);
        if (!spec) {
            fail(file, it.key(), "overrides", "the base scene has no object at this path");
        }
        if (!it.value().is_object()) {
            fail(file, it.key(), "overrides", "expected an object");
        }
        for (auto k = it.value().begin(); k != it.value().end(); ++k) {
            if (!kKeys.count(k.key())) {
                fail(file, it.key(), k.key(), "unknown key");
            }
            // Components are merged field by field; assigning the value like the other keys would
            // replace the base's array with an object.
            if (k.key() == "components") {
                overrideComponents(*spec, k.value(), file, it.key());
            } else {
                (*spec)[k.key()] = k.value();
            }
        }
    }
}

// Returns the document itself when it names no base, otherwise a new one, leaving the input as it
// was.
std::shared_ptr<Json> expand(std::shared_ptr<Json> doc, const std::string& file,
                             std::vector<std::string>& chain) {
    if (!doc->is_object() || !doc->contains("base")) {
        return doc;
    }
    const Json& baseName = (*doc)["base"];
    if (!baseName.is_string() || baseName.get<std::string>().empty()) {
        fail(file, "", "base", "expected the file name of a scene in assets/scenes");
    }
    const std::string baseFile = "scenes/" + baseName.get<std::string>();
    if (std::find(chain.begin(), chain.end(), baseFile) != chain.end() ||
        static_cast<int>(chain.size()) > kMaxBaseDepth) {
        fail(file, "", "base", "scenes are based on one another in a loop (" + baseFile + ")");
    }
    const std::string missing = "missing base scene '" + baseName.get<std::string>() + "'";
    LoadError readError;
    std::shared_ptr<Json> base = readJsonAsset(baseFile, missing, &readError);
    // readJsonAsset gives back exactly this text when the file is not found, and that is reported
    // against the file that asked for it.
    if (!base && readError.message == missing) {
        fail(file, "", "base", missing);
    }
    if (!base) {
        throw BaseError{readError}; // the base itself is broken: its own file says where
    }
    // A base is on the chain only while it is being expanded, so the chain is the line from the
    // scene down to the current file.
    chain.push_back(baseFile);
    base = expand(base, baseFile, chain);
    chain.pop_back();
    // Looking up a missing "objects" key adds a null, which then fails the array test. The
    // is_object test must come first, because indexing a text or a number throws.
    if (!base->is_object() || !(*base)["objects"].is_array()) {
        fail(baseFile, "", "objects", "a base scene needs an array of objects");
    }
    // Top-level keys come from the derived document alone, so it has to carry its own "format";
    // the base gives only its objects.
    auto merged = std::make_shared<Json>(Json::object());
    for (auto it = doc->begin(); it != doc->end(); ++it) {
        if (it.key() != "base" && it.key() != "overrides" && it.key() != "objects") {
            (*merged)[it.key()] = it.value();
        }
    }
    Json objects = (*base)["objects"];
    // Applied before the document's own objects are appended, so override paths reach only objects
    // of the base.
    if (doc->contains("overrides")) {
        applyOverrides(objects, (*doc)["overrides"], file);
    }
    if (doc->contains("objects")) {
        if (!(*doc)["objects"].is_array()) {
            fail(file, "", "objects", "expected an array of objects");
        }
        for (const Json& o : (*doc)["objects"]) {
            objects.push_back(o);
        }
    }
    (*merged)["objects"] = std::move(objects);
    return merged;
}

} // namespace

// A null document passes straight through with the error untouched, so the message of a failed
// read survives.
std::shared_ptr<Json> expandSceneBase(std::shared_ptr<Json> doc, const std::string& file, LoadError* error) {
    if (!doc) {
        return doc;
    }
    std::vector<std::string> chain{file};
    try {
        return expand(std::move(doc), file, chain);
    } catch (const BaseError& e) {
        if (error) {
            *error = e.error;
        }
        return nullptr;
    }
}

} // namespace eng
