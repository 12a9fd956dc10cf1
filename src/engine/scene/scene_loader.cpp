/*
 * Builds game objects from scene and template JSON, or checks that they can be built. buildObject
 * creates the dormant tree with its components, applyPending then sets component fields and after
 * them the template overrides, and checkComponents looks at the finished values. Each document has
 * its own BuildContext, so a template's references resolve inside the template, while the parsed
 * template documents are cached in the loader and shared by its copies. Failures are thrown as
 * LoadFailure and become a LoadError in the outer calls; objects are made live only after
 * everything has succeeded.
 */
#include "engine/scene/scene_loader.h"

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/json_number.h"
#include "engine/core/log.h"
#include "engine/core/packed_json.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>

namespace eng {

namespace {

// Carries the complete error up through nested objects and templates to buildScene, instantiate or
// validateTemplate, which copy it out.
struct LoadFailure : std::exception {
    LoadError error;
    explicit LoadFailure(LoadError e) : error(std::move(e)) {}
    const char* what() const noexcept override { return error.message.c_str(); }
};

[[noreturn]] void fail(const std::string& file, const std::string& path, const std::string& field,
                       const std::string& message) {
    throw LoadFailure(LoadError{file, path, field, message});
}

const std::set<std::string> kOverrideKeys = {"active", "position",   "rotation", "scale",
                                             "tag",    "components", "name"};

// Shared by position, rotation and scale, so the kMaxCoordinate limit holds for angles and scale
// factors too. The limit itself is allowed, and a number that does not convert to float is refused
// with the same message.
glm::vec3 readVec3(const Json& j, const std::string& file, const std::string& path, const std::string& key) {
    if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() || !j[2].is_number()) {
        fail(file, path, key, "expected an array of 3 numbers");
    }
    glm::vec3 v;
    for (int i = 0; i < 3; ++i) {
        std::optional<float> n = json_number::as<float>(j[i]);
        if (!n || std::abs(*n) > SceneLoader::kMaxCoordinate) {
            fail(file, path, key,
                 "expected numbers from -" + std::to_string(static_cast<int>(SceneLoader::kMaxCoordinate)) +
                     " to " + std::to_string(static_cast<int>(SceneLoader::kMaxCoordinate)) + ", got " +
                     jsonText(j[i]));
        }
        v[i] = *n;
    }
    return v;
}

// "Bus" and "Door" give "Bus/Door"; a root has an empty parent path, so its path is just its name.
std::string joinPath(const std::string& parent, const std::string& name) {
    if (parent.empty()) {
        return name;
    }
    std::string path; // made in one allocation: every object of a scene has one
    path.reserve(parent.size() + 1 + name.size());
    path.append(parent).append(1, '/').append(name);
    return path;
}

/// Runs the component types' own checks of their loaded values over an object and its children, once
/// every field and override of the file is in place.
void checkComponents(const GameObject& o, const std::string& file) {
    for (const auto& comp : o.components()) {
        // Checks of the base types run as well, from the most derived type upwards, but a problem
        // is reported under the component's own type name, the one written in the file.
        for (const TypeInfo* t = comp->type(); t; t = t->base) {
            if (!t->check) {
                continue;
            }
            if (std::optional<FieldProblem> problem = t->check(*comp)) {
                fail(file, o.path(), comp->type()->name + "." + problem->field, problem->message);
            }
        }
    }
    for (size_t i = 0; i < o.childCount(); ++i) {
        checkComponents(*o.child(i), file);
    }
}

} // namespace

// Empty parts are left out. With all set it reads "a.json: object 'Bus/Door': field 'scale':
// expected an array of 3 numbers"; a file-level error has only the file and the message.
std::string LoadError::text() const {
    std::string t = file;
    if (!objectPath.empty()) {
        t += ": object '" + objectPath + "'";
    }
    if (!field.empty()) {
        t += ": field '" + field + "'";
    }
    t += ": " + message;
    return t;
}

// Points into the entry it was made from and copies nothing, so that JSON must outlive it. A null
// pointer means the key is absent; a key written with the value null counts as present and fails
// its type check later.
struct SceneLoader::ObjectKeys {
    const Json* name = nullptr;
    const Json* tag = nullptr;
    const Json* active = nullptr;
    const Json* position = nullptr;
    const Json* rotation = nullptr;
    const Json* scale = nullptr;
    const Json* components = nullptr;
    const Json* children = nullptr;
    const Json* templateName = nullptr;
    const Json* overrides = nullptr;
    const std::string* unknown = nullptr; // the first other key, in the order the object keeps them

    /// One pass over the keys of an object entry (which must be a JSON object): a scene holds
    /// thousands of entries, and looking each key up on its own costs several string compares.
    explicit ObjectKeys(const Json& spec) {
        for (const auto& [key, value] : spec.get_ref<const Json::object_t&>()) {
            const Json** slot = slotOf(key);
            // "comment" has no slot and is skipped. Another key without a slot is remembered
            // rather than thrown here, because the object's path for the error is not known yet.
            if (slot) {
                *slot = &value;
            } else if (!unknown && key != "comment") {
                unknown = &key;
            }
        }
    }

private:
    const Json** slotOf(std::string_view key) {
        // The length picks the candidates, so "scale" costs one comparison and an eight-letter key
        // at most four. A new key must go under the case of its exact length, or it counts as
        // unknown.
        switch (key.size()) {
        case 3:
            return key == "tag" ? &tag : nullptr;
        case 4:
            return key == "name" ? &name : nullptr;
        case 5:
            return key == "scale" ? &scale : nullptr;
        case 6:
            return key == "active" ? &active : nullptr;
        case 8:
            return key == "position"   ? &position
                   : key == "rotation" ? &rotation
                   : key == "children" ? &children
                   : key == "template" ? &templateName
                                       : nullptr;
        case 9:
            return key == "overrides" ? &overrides : nullptr;
        case 10:
            return key == "components" ? &components : nullptr;
        default:
            return nullptr;
        }
    }
};

// State for building one document. Field values and overrides wait here until the whole tree
// exists, because they may refer to objects that come later in the file. The waiting entries are
// raw pointers into the document, which must stay alive until applyPending has run.
struct SceneLoader::BuildContext : LoadContext {
    SceneLoader& loader;
    std::string file;
    std::vector<GameObject*> roots; // roots of a scene document
    GameObject* templateRoot = nullptr;
    struct Pending {
        const Json* list;
        GameObject* object;
        std::string path;
        // Parallel to the list: components[i] was made from (*list)[i], which is how applyPending
        // pairs them up again.
        std::vector<Component*> components;
    };
    std::vector<Pending> pending;
    struct PendingOverride {
        const Json* overrides;
        GameObject* root;
        std::string path;
    };
    std::vector<PendingOverride> overrides;

    BuildContext(SceneLoader& l, std::string f) : loader(l), file(std::move(f)) {}

    // The FieldError thrown for an unknown path does not say where the path was used; applyPending
    // and applyOverrides catch it around each field and add the file, object and field.
    GameObject* resolveObject(const std::string& path) override {
        // Set before a template's fields are applied, and null for a scene, so it also tells the
        // two kinds of document apart. Template paths are relative to this root, with "." or an
        // empty path meaning the root itself.
        if (templateRoot) {
            if (path == "." || path.empty()) {
                return templateRoot;
            }
            if (GameObject* o = templateRoot->findChild(path)) {
                return o;
            }
            throw FieldError("no object at path '" + path + "' in this template");
        }
        size_t slash = path.find('/');
        std::string first = path.substr(0, slash);
        // Roots may share a name, so the search goes on when a match lacks the rest of the path:
        // for "Bus/Door" a second root "Bus" is tried if the first has no "Door".
        for (GameObject* r : roots) {
            if (r->name() == first) {
                if (slash == std::string::npos) {
                    return r;
                }
                if (GameObject* o = r->findChild(path.substr(slash + 1))) {
                    return o;
                }
            }
        }
        throw FieldError("no object at path '" + path + "' in this scene");
    }
    bool templateExists(const std::string& name) override { return loader.templateExists(name); }
};

// A file that is not found is reported under its relative name with the caller's own message, and
// callers recognise the case by that text. Later errors carry the path that was found.
std::shared_ptr<Json> readJsonAsset(const std::string& relative, const std::string& missingMessage,
                                    LoadError* error) {
    auto path = Assets::find(relative);
    if (!path) {
        if (error) {
            *error = {relative, "", "", missingMessage};
        }
        return nullptr;
    }
    std::string readError;
    auto text = Assets::readText(*path, &readError);
    if (!text) {
        if (error) {
            *error = {*path, "", "", readError};
        }
        return nullptr;
    }
    std::optional<Json> packed = PackedJson::readCopy(relative, *text);
    // Parsing runs with exceptions off, so broken text gives a discarded value, tested next,
    // instead of a throw.
    auto doc = std::make_shared<Json>(packed ? std::move(*packed) : Json::parse(*text, nullptr, false));
    if (doc->is_discarded()) {
        if (error) {
            *error = {*path, "", "", "not valid JSON"};
        }
        return nullptr;
    }
    return doc;
}

SceneLoader::SceneLoader(Engine& engine) : m_engine(engine) {}

// Tells only that the template is cached or its file is there; the file is not parsed, so a build
// may still fail.
bool SceneLoader::templateExists(const std::string& name) {
    if (m_templates.count(name)) {
        return true;
    }
    return Assets::find("templates/" + name + ".json").has_value();
}

// Moves the documents to a list that is not freed, so pointers from templateDocument stay good,
// and empties the cache, so the next use reads the file again. The set of built templates is
// emptied with it, since its entries speak for the documents that were cached.
void SceneLoader::keepTemplatesUntilExit() {
    // Reachable from here, so a leak checker does not count them.
    static auto* kept = new std::vector<std::shared_ptr<Json>>();
    for (auto& [name, doc] : m_templates) {
        kept->push_back(std::move(doc));
    }
    m_templates.clear();
    m_builtTemplates.clear();
}

// The cache owns the returned document. Only documents that pass the checks below are stored, so a
// broken template is read again on each request and gives its error each time.
const Json* SceneLoader::templateDocument(const std::string& name, LoadError* error) {
    auto it = m_templates.find(name);
    if (it != m_templates.end()) {
        return it->second.get();
    }
    std::shared_ptr<Json> doc =
        readJsonAsset("templates/" + name + ".json", "missing template '" + name + "'", error);
    if (!doc) {
        return nullptr;
    }
    std::string path = *Assets::find("templates/" + name + ".json");
    if (!doc->is_object() || !doc->contains("format") || (*doc)["format"] != kFormat) {
        if (error) {
            *error = {path, "", "format", "expected \"format\": " + std::to_string(kFormat)};
        }
        return nullptr;
    }
    if (!doc->contains("root") || !(*doc)["root"].is_object()) {
        if (error) {
            *error = {path, "", "root", "a template needs one \"root\" object"};
        }
        return nullptr;
    }
    (*doc)["__file"] = path;
    // The path stored as "__file" stays with the cached document, and buildTemplateInstance uses
    // it to name the file in errors.
    m_templates[name] = doc;
    return doc.get();
}

// Touches only what the entry names, so on a template copy the rest keeps the template's values.
// "name" is left to the two callers, which set it themselves.
void SceneLoader::applyObjectFields(const ObjectKeys& spec, GameObject& o, BuildContext& ctx,
                                    const std::string& path) {
    if (spec.tag) {
        if (!spec.tag->is_string()) {
            fail(ctx.file, path, "tag", "expected a text");
        }
        o.setTag(spec.tag->get<std::string>());
    }
    if (spec.active) {
        if (!spec.active->is_boolean()) {
            fail(ctx.file, path, "active", "expected true or false");
        }
        o.setActive(spec.active->get<bool>());
    }
    if (spec.position) {
        o.transform().setLocalPosition(readVec3(*spec.position, ctx.file, path, "position"));
    }
    if (spec.rotation) {
        o.transform().setLocalEulerAngles(readVec3(*spec.rotation, ctx.file, path, "rotation"));
    }
    if (spec.scale) {
        o.transform().setLocalScale(readVec3(*spec.scale, ctx.file, path, "scale"));
    }
}

// Creates the components and sets their enabled state at once, but leaves field values in
// ctx.pending, since a field may refer to an object that is not built yet.
void SceneLoader::applyComponents(const Json& list, GameObject& o, BuildContext& ctx, const std::string& path,
                                  bool create) {
    if (!list.is_array()) {
        fail(ctx.file, path, "components", "expected an array of components");
    }
    BuildContext::Pending pending{&list, &o, path, {}};
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& c = list[i];
        // An entry that is not an object gets end() without a search, so the one test below covers
        // both a wrong kind of entry and a missing "type".
        const auto typeField = c.is_object() ? c.find("type") : c.end();
        if (typeField == c.end() || !typeField->is_string()) {
            fail(ctx.file, path, "components[" + std::to_string(i) + "]",
                 "a component needs a \"type\" text");
        }
        const std::string& typeName = typeField->get_ref<const std::string&>();
        const TypeInfo* type = m_engine.registry().find(typeName);
        if (!type) {
            fail(ctx.file, path, "components[" + std::to_string(i) + "]",
                 "unknown component '" + typeName + "'");
        }
        if (create) {
            Component* comp = o.addComponent(*type);
            const auto enabled = c.find("enabled");
            if (enabled != c.end()) {
                if (!enabled->is_boolean()) {
                    fail(ctx.file, path, typeName + ".enabled", "expected true or false");
                }
                comp->setEnabled(enabled->get<bool>());
            }
            pending.components.push_back(comp);
        }
    }
    ctx.pending.push_back(std::move(pending));
}

// Builds one entry and, by recursion, its children. For a template copy the template is built
// first, and the entry's own fields, components and children are then put on top of it.
GameObject* SceneLoader::buildObject(const Json& spec, GameObject* parent, BuildContext& ctx,
                                     const std::string& parentPath) {
    if (!spec.is_object()) {
        fail(ctx.file, parentPath, "", "expected an object");
    }
    // Counts down on every way out, including a throw, so a failed build does not use up depth for
    // the next one. The count is a member and runs on through templates: a copy takes two levels,
    // one for its entry and one for the template's root.
    struct Level {
        int& depth;
        explicit Level(int& d) : depth(++d) {}
        ~Level() { --depth; }
    } level(m_depth);
    if (m_depth > kMaxDepth) {
        fail(ctx.file, parentPath, "children", "objects nested deeper than " + std::to_string(kMaxDepth));
    }
    const ObjectKeys keys(spec);
    std::string name = "Object";
    if (keys.name) {
        if (!keys.name->is_string()) {
            fail(ctx.file, parentPath, "name", "expected a text");
        }
        name = keys.name->get<std::string>();
    } else if (keys.templateName && keys.templateName->is_string()) {
        name = keys.templateName->get<std::string>();
    }
    std::string path = joinPath(parentPath, name);
    // Reported only after the name is settled, so that the error can give the object's full path.
    if (keys.unknown) {
        fail(ctx.file, path, *keys.unknown, "unknown key");
    }
    GameObject* o;
    if (keys.templateName) {
        if (!keys.templateName->is_string()) {
            fail(ctx.file, path, "template", "expected a template name");
        }
        o = buildTemplateInstance(keys.templateName->get<std::string>(), parent, ctx, path);
        o->setName(name);
    } else {
        o = m_engine.createDormantObject(name, parent);
    }
    // Listed as soon as it exists, so that a failure in the steps below still lets the cleanup
    // find it. Objects with a parent are not listed, as cleanup works through the roots.
    if (!parent) {
        ctx.roots.push_back(o);
    }
    applyObjectFields(keys, *o, ctx, path);
    if (keys.components) {
        applyComponents(*keys.components, *o, ctx, path, true);
    }
    if (keys.children) {
        if (!keys.children->is_array()) {
            fail(ctx.file, path, "children", "expected an array of objects");
        }
        for (const Json& child : *keys.children) {
            buildObject(child, o, ctx, path);
        }
    }
    // Queued after the children are built, so the overrides of an outer copy run after those of
    // copies nested in its entry and win where both set the same value.
    if (keys.overrides) {
        if (!keys.templateName) {
            fail(ctx.file, path, "overrides", "only a template copy takes overrides");
        }
        ctx.overrides.push_back({keys.overrides, o, path});
    }
    return o;
}

// Needs the complete tree of the document. Fields go first and overrides last, so an override
// beats the template's value and also a position or field written in the copy's own entry.
void SceneLoader::applyPending(BuildContext& ctx) {
    for (auto& p : ctx.pending) {
        for (size_t i = 0; i < p.components.size(); ++i) {
            const Json& c = (*p.list)[i];
            Component* comp = p.components[i];
            const TypeInfo* type = comp->type();
            for (auto it = c.begin(); it != c.end(); ++it) {
                if (it.key() == "type" || it.key() == "enabled") {
                    continue;
                }
                const FieldInfo* f = type->findField(it.key());
                if (!f) {
                    fail(ctx.file, p.path, type->name + "." + it.key(), "unknown field");
                }
                try {
                    f->set(*comp, it.value(), ctx);
                } catch (const FieldError& e) {
                    fail(ctx.file, p.path, type->name + "." + it.key(), e.what());
                }
            }
        }
    }
    for (auto& ov : ctx.overrides) {
        applyOverrides(*ov.overrides, *ov.root, ctx, ov.path);
    }
}

// Builds the template under the given parent in a context of its own, and sets its fields and
// inner overrides before returning. The outer document's overrides come later, so with nested
// templates the outermost one wins.
GameObject* SceneLoader::buildTemplateInstance(const std::string& templateName, GameObject* parent,
                                               BuildContext& outer, const std::string& path) {
    // The stack holds only the templates being built right now, so A containing B containing A is
    // caught, while two copies of A side by side are allowed.
    if (std::find(m_templateStack.begin(), m_templateStack.end(), templateName) != m_templateStack.end()) {
        fail(outer.file, path, "template", "template '" + templateName + "' contains itself");
    }
    LoadError err;
    const Json* doc = templateDocument(templateName, &err);
    if (!doc) {
        // Matches the start of the text templateDocument passes for a missing file, so rewording
        // that message needs a change here too. A missing file is reported at the entry that asked
        // for it; other errors keep their place in the template's file.
        if (err.message.rfind("missing template", 0) == 0) {
            fail(outer.file, path, "template", err.message);
        }
        throw LoadFailure(err);
    }
    m_templateStack.push_back(templateName);
    BuildContext ctx(*this, (*doc)["__file"].get<std::string>());
    GameObject* root = nullptr;
    try {
        root = buildObject((*doc)["root"], parent, ctx, "");
        ctx.templateRoot = root;
        // A template's own references resolve inside the template.
        applyPending(ctx);
    } catch (...) {
        m_templateStack.pop_back();
        // With a parent, the half-built objects hang under it and are left to the outer cleanup.
        // Without one, this context alone knows the roots, so they must be destroyed here.
        if (!parent) {
            for (GameObject* r : std::vector<GameObject*>(ctx.roots)) {
                m_engine.destroyImmediate(r);
            }
        }
        throw;
    }
    m_templateStack.pop_back();
    m_builtTemplates.insert(templateName);
    (void)outer; // the caller registers the instance as a root of its own document
    return root;
}

// Gets the context of the document that holds the overrides, so object paths in override values
// resolve there and not inside the template.
void SceneLoader::applyOverrides(const Json& overrides, GameObject& root, BuildContext& ctx,
                                 const std::string& path) {
    if (!overrides.is_object()) {
        fail(ctx.file, path, "overrides", "expected an object of paths");
    }
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        const std::string& rel = it.key();
        GameObject* target = (rel.empty() || rel == ".") ? &root : root.findChild(rel);
        std::string tpath = rel == "." ? path : joinPath(path, rel);
        if (!target) {
            fail(ctx.file, path, "overrides." + rel, "the template has no object at this path");
        }
        const Json& spec = it.value();
        if (!spec.is_object()) {
            fail(ctx.file, tpath, "overrides", "expected an object");
        }
        // The keys of a target are all checked before it is changed. "children" and "template" are
        // not allowed, so an override cannot add objects.
        for (auto k = spec.begin(); k != spec.end(); ++k) {
            if (!kOverrideKeys.count(k.key())) {
                fail(ctx.file, tpath, k.key(), "unknown key");
            }
        }
        if (spec.contains("name")) {
            if (!spec["name"].is_string()) {
                fail(ctx.file, tpath, "name", "expected a text");
            }
            target->setName(spec["name"].get<std::string>());
        }
        applyObjectFields(ObjectKeys(spec), *target, ctx, tpath);
        if (!spec.contains("components")) {
            continue;
        }
        const Json& comps = spec["components"];
        if (!comps.is_object()) {
            fail(ctx.file, tpath, "components", "expected an object of component types");
        }
        // Here components are an object keyed by type name, not an array as in an object entry, so
        // an override changes components the target already has and cannot add one.
        for (auto c = comps.begin(); c != comps.end(); ++c) {
            Component* comp = target->findComponentByTypeName(c.key());
            if (!comp) {
                fail(ctx.file, tpath, c.key(), "the object has no component '" + c.key() + "'");
            }
            const TypeInfo* type = comp->type();
            if (!c.value().is_object()) {
                fail(ctx.file, tpath, c.key(), "expected an object of fields");
            }
            for (auto f = c.value().begin(); f != c.value().end(); ++f) {
                // The enabled state is set through the component itself and not through its type's
                // fields, so it has to be handled before findField.
                if (f.key() == "enabled") {
                    if (!f.value().is_boolean()) {
                        fail(ctx.file, tpath, c.key() + ".enabled", "expected true or false");
                    }
                    comp->setEnabled(f.value().get<bool>());
                    continue;
                }
                const FieldInfo* fi = type->findField(f.key());
                if (!fi) {
                    fail(ctx.file, tpath, c.key() + "." + f.key(), "unknown field");
                }
                try {
                    fi->set(*comp, f.value(), ctx);
                } catch (const FieldError& e) {
                    fail(ctx.file, tpath, c.key() + "." + f.key(), e.what());
                }
            }
        }
    }
}

std::optional<std::vector<GameObject*>> SceneLoader::loadScene(const Json& doc, const std::string& file,
                                                               LoadError* error) {
    return buildScene(doc, file, error, BuildMode::Live);
}

// The returned roots are still dormant; making them live is left to the caller.
std::optional<std::vector<GameObject*>>
SceneLoader::buildDormantScene(const Json& doc, const std::string& file, LoadError* error) {
    return buildScene(doc, file, error, BuildMode::Dormant);
}

// All modes build the whole scene dormant and differ only at the end: Check destroys it, Dormant
// returns it as it is, and Live makes the roots live in file order. Failure gives nullopt, while a
// scene without objects gives an empty list and counts as success.
std::optional<std::vector<GameObject*>> SceneLoader::buildScene(const Json& doc, const std::string& file,
                                                                LoadError* error, BuildMode mode) {
    BuildContext ctx(*this, file);
    auto cleanup = [&] {
        std::vector<GameObject*> roots = ctx.roots;
        for (GameObject* r : roots) {
            m_engine.destroyImmediate(r);
        }
    };
    try {
        if (!doc.is_object()) {
            fail(file, "", "", "a scene file must be a JSON object");
        }
        if (!doc.contains("format") || doc["format"] != kFormat) {
            fail(file, "", "format", "expected \"format\": " + std::to_string(kFormat));
        }
        // "base" is refused here like other unknown keys, so a scene that has one must go through
        // expandSceneBase first.
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            if (it.key() != "format" && it.key() != "objects" && it.key() != "comment") {
                fail(file, "", it.key(), "unknown key");
            }
        }
        if (doc.contains("objects")) {
            if (!doc["objects"].is_array()) {
                fail(file, "", "objects", "expected an array of objects");
            }
            for (const Json& spec : doc["objects"]) {
                buildObject(spec, nullptr, ctx, "");
            }
        }
        applyPending(ctx);
        // Runs after applyPending because an override may still replace a value until then.
        for (const GameObject* r : ctx.roots) {
            checkComponents(*r, file);
        }
    } catch (const LoadFailure& f) {
        cleanup();
        if (error) {
            *error = f.error;
        }
        return std::nullopt;
    } catch (const Json::exception& e) {
        cleanup();
        if (error) {
            *error = {file, "", "", e.what()};
        }
        return std::nullopt;
    }
    // Returns an empty list, not nullopt, so that validateScene can read success from has_value().
    if (mode == BuildMode::Check) {
        cleanup();
        return std::vector<GameObject*>{};
    }
    if (mode == BuildMode::Dormant) {
        return ctx.roots;
    }
    for (GameObject* r : ctx.roots) {
        m_engine.makeLive(r);
    }
    return ctx.roots;
}

bool SceneLoader::validateScene(const Json& doc, const std::string& file, LoadError* error) {
    return buildScene(doc, file, error, BuildMode::Check).has_value();
}

GameObject* SceneLoader::instantiate(const std::string& templateName, const glm::vec3& position,
                                     const glm::quat& rotation, GameObject* parent, LoadError* error) {
    BuildContext ctx(*this, "instantiate " + templateName);
    GameObject* root = nullptr;
    try {
        // Built as a root first so that a failure leaves nothing under the parent.
        root = buildTemplateInstance(templateName, nullptr, ctx, templateName);
        checkComponents(*root, ctx.file);
    } catch (const LoadFailure& f) {
        // Still null when the build itself failed, since buildTemplateInstance has then destroyed
        // its objects already; set when the component check failed.
        if (root) {
            m_engine.destroyImmediate(root);
        }
        if (error) {
            *error = f.error;
        }
        return nullptr;
    } catch (const Json::exception& e) {
        if (error) {
            *error = {templateName, "", "", e.what()};
        }
        return nullptr;
    }
    // Parent first, then pose, then live: the caller's position and rotation replace those of the
    // template's root, and the object goes live with both in place. Its scale is not set here.
    if (parent) {
        root->transform().setParent(&parent->transform(), false);
    }
    root->transform().setPosition(position);
    root->transform().setRotation(rotation);
    m_engine.makeLive(root);
    return root;
}

bool SceneLoader::validateTemplate(const std::string& templateName, LoadError* error) {
    // Template files are read once, so one that was built (inside a scene, say) is valid for good.
    if (m_builtTemplates.count(templateName)) {
        return true;
    }
    BuildContext ctx(*this, "templates/" + templateName + ".json");
    try {
        GameObject* root = buildTemplateInstance(templateName, nullptr, ctx, templateName);
        // Destroys the trial copy on both ways out, the return and a throw from the check. It is
        // set up only after the build, because a failed build has removed its own objects.
        struct Discard {
            Engine& engine;
            GameObject* root;
            ~Discard() { engine.destroyImmediate(root); }
        } discard{m_engine, root};
        checkComponents(*root, ctx.file);
        return true;
    } catch (const LoadFailure& f) {
        if (error) {
            *error = f.error;
        }
    } catch (const Json::exception& e) {
        if (error) {
            *error = {ctx.file, "", "", e.what()};
        }
    }
    return false;
}

} // namespace eng
