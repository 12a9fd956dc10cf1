#pragma once
#include "engine/core/registry.h"

#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace eng {

class Engine;
class GameObject;

/// A scene or template file that could not be used: which file, which object, which field.
struct LoadError {
    std::string file;
    std::string objectPath;
    std::string field;
    std::string message;
    std::string text() const;
};

/// Reads and parses a JSON data file found among the assets (e.g. "scenes/build.json"). Null, with the
/// error (the relative name and `missingMessage` when there is no such file), when it cannot be used.
std::shared_ptr<Json> readJsonAsset(const std::string& relative, const std::string& missingMessage,
                                    LoadError* error);

/// Builds objects from scene and template files (JSON). Every check happens before any object
/// becomes live: unknown keys, components and fields, wrong types, dangling references, missing
/// templates. A file that fails leaves nothing behind.
class SceneLoader {
public:
    static constexpr int kFormat = 1;
    /// Largest magnitude of a coordinate of an object's position, rotation (degrees) or scale in a file:
    /// 100 km, far beyond any town and still where a float position resolves to a centimetre. An object
    /// placed further away could never be reached (or rendered, or simulated) sensibly.
    static constexpr float kMaxCoordinate = 100000.0f;
    /// Deepest nesting of objects in a file, templates' objects included (the shipped files nest 8
    /// deep): every walk over the objects of a scene is recursive, and a file nested thousands deep
    /// would overflow the stack.
    static constexpr int kMaxDepth = 64;

    explicit SceneLoader(Engine& engine);

    /// Builds the objects of a scene document as roots and makes them live. Returns the roots, or
    /// the first error (then nothing was created).
    std::optional<std::vector<GameObject*>> loadScene(const Json& doc, const std::string& file,
                                                      LoadError* error);
    /// Builds and checks the objects of a scene document as dormant roots: no hook has run yet, and
    /// Engine::makeLive starts them. Returns the roots, or the first error (then nothing was created).
    std::optional<std::vector<GameObject*>> buildDormantScene(const Json& doc, const std::string& file,
                                                              LoadError* error);
    /// Checks a scene document without keeping anything.
    bool validateScene(const Json& doc, const std::string& file, LoadError* error);
    /// Creates a live copy of a template at a position and rotation, under parent (or as a root).
    GameObject* instantiate(const std::string& templateName, const glm::vec3& position,
                            const glm::quat& rotation, GameObject* parent, LoadError* error);
    bool validateTemplate(const std::string& templateName, LoadError* error);
    bool templateExists(const std::string& name);

    /// Parsed template files, read once.
    const Json* templateDocument(const std::string& name, LoadError* error);
    /// For the program's end: hands the parsed template files to a list that lives until the
    /// process exits, where the system takes their memory back at once; freeing the town's tens of
    /// thousands of JSON nodes one by one costs more than a short level's simulation steps.
    void keepTemplatesUntilExit();

private:
public:
    struct BuildContext;

private:
    struct ObjectKeys;
    enum class BuildMode { Check, Dormant, Live };
    std::optional<std::vector<GameObject*>> buildScene(const Json& doc, const std::string& file,
                                                       LoadError* error, BuildMode mode);
    void applyPending(BuildContext& ctx);
    GameObject* buildObject(const Json& spec, GameObject* parent, BuildContext& ctx, const std::string& path);
    GameObject* buildTemplateInstance(const std::string& templateName, GameObject* parent,
                                      BuildContext& outer, const std::string& path);
    void applyObjectFields(const ObjectKeys& spec, GameObject& o, BuildContext& ctx, const std::string& path);
    void applyComponents(const Json& list, GameObject& o, BuildContext& ctx, const std::string& path,
                         bool create);
    void applyOverrides(const Json& overrides, GameObject& root, BuildContext& ctx, const std::string& path);

    Engine& m_engine;
    std::map<std::string, std::shared_ptr<Json>> m_templates;
    std::set<std::string> m_builtTemplates; // built without an error at least once
    std::vector<std::string> m_templateStack;
    int m_depth = 0; // of the object being built, across template copies
};

} // namespace eng
