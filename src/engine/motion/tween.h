#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"

#include <glm/glm.hpp>
#include <optional>
#include <string>
#include <vector>

namespace eng {

/// Easing curves: f(0) = 0, f(1) = 1.
enum class EaseType {
    Linear,
    EaseInQuad,
    EaseOutQuad,
    EaseInOutQuad,
    EaseInCubic,
    EaseOutCubic,
    EaseInOutCubic,
    EaseInSine,
    EaseOutSine,
    EaseInOutSine,
    EaseInExpo,
    EaseOutExpo,
    EaseInOutExpo,
    EaseOutBack,
};

float ease(EaseType type, float t);
/// Parses "linear", "easeOutExpo", ... (case does not matter); nullopt when unknown.
std::optional<EaseType> easeTypeFromName(const std::string& name);

/// A position tween read from a parameter table.
struct TweenParams {
    std::optional<float> x, y, z;
    float timeSeconds = 1.0f;
    float delaySeconds = 0.0f;
    EaseType easeType = EaseType::EaseOutExpo;
    /// Operation (no arguments) sent to the object's components once the tween has ended.
    std::string onComplete;
    /// Animate the local position instead of the world position.
    bool isLocal = false;

    /// Reads {"x", "y", "z", "time", "delay", "easetype", "oncomplete", "islocal"}; unknown names are
    /// reported as a warning and ignored; nullopt (and the reason) when a value is unusable.
    static std::optional<TweenParams> fromTable(const Json& table, std::string* error);
};

/// Position tweens driven by a TweenRunner component that is added to the object on demand. Only the
/// coordinates named are animated. A new tween on an object takes over the coordinates it names from
/// any tween running there (the old one keeps the others, and is dropped without its on-complete call
/// once it has none left); tweens on different coordinates run side by side.
///
///     Tween::moveTo(panel, {{"x", -2.0 * width}, {"time", 1.25}, {"oncomplete", "hideObject"}});
class Tween {
public:
    /// Moves from where the object is to the given coordinates. False (logged) on bad parameters.
    static bool moveTo(GameObject& object, const Json& params);
    /// Puts the object at the given coordinates at once and moves it back to where it was.
    static bool moveFrom(GameObject& object, const Json& params);
    static bool moveTo(GameObject& object, const TweenParams& params);
    static bool moveFrom(GameObject& object, const TweenParams& params);
    /// Stops every tween on the object, without on-complete calls.
    static void stop(GameObject& object);
    /// Number of tweens running on the object.
    static size_t count(const GameObject& object);
};

/// Runs the tweens of its object in onUpdate with game time (added by Tween; not set in scenes).
class TweenRunner : public Component {
public:
    struct Active {
        unsigned axes = 0; // bit i: coordinate i
        glm::vec3 from{0.0f};
        glm::vec3 to{0.0f};
        bool isLocal = false;
        float timeSeconds = 0;
        float elapsedSeconds = 0; // negative while delayed
        EaseType easeType = EaseType::Linear;
        std::string onComplete;
    };

    void onUpdate() override;
    void add(const Active& tween);
    void stopAll() { m_tweens.clear(); }
    int activeCount() const { return static_cast<int>(m_tweens.size()); }

    static void describe(TypeBuilder<TweenRunner>& t) {
        t.name("TweenRunner")
            .op("stopAll", &TweenRunner::stopAll)
            .op("activeCount", &TweenRunner::activeCount);
    }

private:
    std::vector<Active> m_tweens;
};

} // namespace eng
