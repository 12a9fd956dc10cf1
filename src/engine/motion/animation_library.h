#pragma once
#include "engine/core/registry.h"
#include "engine/motion/animation_clip.h"

#include <memory>
#include <string>

namespace eng {

/// Loads and caches animation assets (main thread only): assets/animations/NAME.json holds either a
/// controller (with "states") or a single clip (with "tracks"). Everything it returns lives until clear(), so
/// animators may keep the pointers. A missing or broken file is logged once per name and gives null.
class AnimationLibrary {
public:
    /// The controller named `name`, loaded on first use; null (logged) when absent or broken.
    static const AnimatorController* controller(const std::string& name);
    /// The clip named `name`, loaded on first use; null (logged) when absent or broken.
    static const AnimationClip* clip(const std::string& name);
    /// Adds (or replaces) a controller built in code under `name`.
    static const AnimatorController* addController(const std::string& name,
                                                   std::unique_ptr<AnimatorController> controller);
    static const AnimationClip* addClip(const std::string& name, std::unique_ptr<AnimationClip> clip);
    /// Reads a controller from JSON text; null and the reason in `error` when it is bad.
    static std::unique_ptr<AnimatorController> parseController(const std::string& jsonText,
                                                               const std::string& name, std::string* error);
    static std::unique_ptr<AnimationClip> parseClip(const std::string& jsonText, const std::string& name,
                                                    std::string* error);
    /// Forgets everything loaded (pointers handed out before become invalid).
    static void clear();
};

/// A field naming a controller asset, for components that hand controllers to animators (a scene
/// sets it as the asset name). A name that does not load is logged and reads as null.
struct AnimatorControllerRef {
    std::string name;
    const AnimatorController* get() const {
        return name.empty() ? nullptr : AnimationLibrary::controller(name);
    }
    explicit operator bool() const { return get() != nullptr; }
};

template <>
struct FieldCodec<AnimatorControllerRef> {
    static Json toJson(const AnimatorControllerRef& r) { return r.name.empty() ? Json() : Json(r.name); }
    static void fromJson(const Json& j, AnimatorControllerRef& r, LoadContext&) {
        if (j.is_null()) {
            r.name.clear();
            return;
        }
        if (!j.is_string()) {
            throw FieldError("expected an animation controller name");
        }
        r.name = j.get<std::string>();
        if (!r.get()) { // loads now, so a bad name is refused while the scene loads
            throw FieldError("no usable animation controller '" + r.name + "'");
        }
    }
};

} // namespace eng
