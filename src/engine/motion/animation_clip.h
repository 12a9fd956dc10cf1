#pragma once
#include <glm/glm.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace eng {

/// Which local transform value a track animates. Rotation values are Euler degrees (order Z, X, Y).
enum class TrackProperty { Position, Rotation, Scale };

enum class KeyInterpolation { Linear, Step, Smooth };

struct Keyframe {
    float timeSeconds = 0;
    glm::vec3 value{0.0f};
};

/// Keyframes of one local transform value of one object, found by its path relative to the
/// animated object ("." or "" is the object itself, "Body/Head" a grandchild).
struct TransformTrack {
    std::string path;
    TrackProperty property = TrackProperty::Position;
    /// Values are offsets from the object's rest pose (its pose when first animated) instead of
    /// absolute local values: a position offset is along the object's own resting axes (so "-X"
    /// slides a door along its own -X however it is turned), a rotation is applied after the rest
    /// rotation, a scale multiplies the rest scale. Lets one clip drive several objects that stand in
    /// different places.
    bool offset = false;
    KeyInterpolation interpolation = KeyInterpolation::Linear;
    std::vector<Keyframe> keys; // sorted by time

    /// Value at `timeSeconds`: the first key before it, the last after it.
    glm::vec3 sample(float timeSeconds) const;
};

/// A keyframed animation of transform values.
struct AnimationClip {
    std::string name;
    float durationSeconds = 0;
    bool loop = false;
    std::vector<TransformTrack> tracks;

    /// Clip time for a play time: wrapped when looping, held at the end otherwise.
    float clipTime(float playSeconds) const;
};

enum class ParameterType { Bool, Trigger, Int, Float };

struct AnimatorParameter {
    std::string name;
    ParameterType type = ParameterType::Bool;
    float defaultValue = 0; // bools and triggers: non-zero is set
};

struct TransitionCondition {
    enum class Kind { BoolEquals, TriggerSet, IntEquals, IntGreater, IntLess, FloatGreater, FloatLess };
    Kind kind = Kind::BoolEquals;
    std::string parameter;
    bool boolValue = true;
    float number = 0;
};

struct AnimatorTransition {
    static constexpr int kAnyState = -1;
    int from = kAnyState;
    int to = 0;
    std::vector<TransitionCondition> conditions;
    float fadeSeconds = 0;
    /// Fires only once the source state has played this fraction of its duration (negative: any time).
    /// A transition with no conditions needs one.
    float exitTime = -1;
    /// For any-state transitions: may restart the state that is already playing.
    bool toSelf = false;
};

struct AnimatorState {
    std::string name;
    AnimationClip clip;
    float speed = 1;
};

/// A state machine of clips: states, a default state and transitions on parameter conditions.
/// Controllers are immutable once built and shared by every Animator that uses them.
struct AnimatorController {
    std::string name;
    std::vector<AnimatorState> states;
    int defaultState = 0;
    std::vector<AnimatorTransition> transitions;
    std::vector<AnimatorParameter> parameters;

    /// State index by name, or -1.
    int findState(const std::string& stateName) const;
    const AnimatorParameter* findParameter(const std::string& parameterName) const;
};

/// Reads a clip (`{"duration", "loop", "tracks"}`); null and a message when the data is bad.
std::unique_ptr<AnimationClip> parseAnimationClip(const nlohmann::json& j, const std::string& name,
                                                  std::string* error);
/// Reads a controller (`{"defaultState", "parameters", "states", "transitions"}`); null and a message
/// when the data is bad.
std::unique_ptr<AnimatorController> parseAnimatorController(const nlohmann::json& j, const std::string& name,
                                                            std::string* error);

} // namespace eng
