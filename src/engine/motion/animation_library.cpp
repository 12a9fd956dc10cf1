/*
 * Turns an asset name into a parsed controller or clip and keeps the outcome in one process-wide
 * cache. A lookup tries the map first, then checks the name, reads the JSON file, parses it and
 * stores the result, whether it worked or not. Objects built in code enter the same maps, while
 * the text parsers bypass the cache.
 */
#include "engine/motion/animation_library.h"

#include "engine/core/assets.h"
#include "engine/core/log.h"

#include <map>
#include <optional>

namespace eng {

namespace {

struct Cache {
    // A null entry remembers a name that failed, so it is reported once and not read again.
    std::map<std::string, std::unique_ptr<AnimatorController>, std::less<>> controllers;
    std::map<std::string, std::unique_ptr<AnimationClip>, std::less<>> clips;
};

Cache& cache() {
    static Cache c;
    return c;
}

// Emptiness is tested first, since front() on an empty string is undefined. Slashes inside a name
// are fine: "npc/walk" becomes animations/npc/walk.json, while "a..b" is refused.
bool validName(const std::string& name) {
    return !name.empty() && name.find("..") == std::string::npos && name.front() != '/';
}

std::optional<nlohmann::json> readAsset(const std::string& kind, const std::string& name) {
    if (!validName(name)) {
        logError("Animation {} '{}': not a valid asset name", kind, name);
        return std::nullopt;
    }
    std::string relative = "animations/" + name + ".json";
    std::optional<std::string> path = Assets::find(relative);
    if (!path) {
        logError("Animation {} '{}': no file {} in {}", kind, name, relative, Assets::assetsDir());
        return std::nullopt;
    }
    std::string error;
    std::optional<std::string> text = Assets::readText(*path, &error);
    if (!text) {
        logError("Animation {} '{}': {}: {}", kind, name, *path, error);
        return std::nullopt;
    }
    // With exceptions turned off, bad text yields a discarded value instead of a throw.
    nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded()) {
        logError("Animation {} '{}': {} is not valid JSON", kind, name, *path);
        return std::nullopt;
    }
    return j;
}

} // namespace

const AnimatorController* AnimationLibrary::controller(const std::string& name) {
    auto& map = cache().controllers;
    // A found entry may hold null for a name that failed, so the test is on the iterator and not
    // on the pointer.
    if (auto it = map.find(name); it != map.end()) {
        return it->second.get();
    }
    std::unique_ptr<AnimatorController> c;
    if (std::optional<nlohmann::json> j = readAsset("controller", name)) {
        std::string error;
        c = parseAnimatorController(*j, name, &error);
        if (!c) {
            logError("Animation controller '{}': {}", name, error);
        }
    }
    // Stored even when null, which is what stops a second read and a second log line.
    return (map[name] = std::move(c)).get();
}

const AnimationClip* AnimationLibrary::clip(const std::string& name) {
    auto& map = cache().clips;
    if (auto it = map.find(name); it != map.end()) {
        return it->second.get();
    }
    std::unique_ptr<AnimationClip> c;
    if (std::optional<nlohmann::json> j = readAsset("clip", name)) {
        std::string error;
        c = parseAnimationClip(*j, name, &error);
        if (!c) {
            logError("Animation clip '{}': {}", name, error);
        }
    }
    // Clips have their own map, so a name that failed as a controller can still load as a clip.
    return (map[name] = std::move(c)).get();
}

// Ownership moves to the cache. Passing null leaves a null entry, and later lookups of the name
// then return null without trying the file.
const AnimatorController* AnimationLibrary::addController(const std::string& name,
                                                          std::unique_ptr<AnimatorController> controller) {
    if (controller) {
        controller->name = name;
    }
    return (cache().controllers[name] = std::move(controller)).get();
}

const AnimationClip* AnimationLibrary::addClip(const std::string& name, std::unique_ptr<AnimationClip> clip) {
    if (clip) {
        clip->name = name;
    }
    return (cache().clips[name] = std::move(clip)).get();
}

// Neither caches nor logs: the caller owns the result and reports the error.
std::unique_ptr<AnimatorController>
AnimationLibrary::parseController(const std::string& jsonText, const std::string& name, std::string* error) {
    nlohmann::json j = nlohmann::json::parse(jsonText, nullptr, false);
    if (j.is_discarded()) {
        if (error) {
            *error = "not valid JSON";
        }
        return nullptr;
    }
    return parseAnimatorController(j, name, error);
}

std::unique_ptr<AnimationClip> AnimationLibrary::parseClip(const std::string& jsonText,
                                                           const std::string& name, std::string* error) {
    nlohmann::json j = nlohmann::json::parse(jsonText, nullptr, false);
    if (j.is_discarded()) {
        if (error) {
            *error = "not valid JSON";
        }
        return nullptr;
    }
    return parseAnimationClip(j, name, error);
}

// Failed names are dropped too, so the next lookup reads their files again.
void AnimationLibrary::clear() {
    cache().controllers.clear();
    cache().clips.clear();
}

} // namespace eng
