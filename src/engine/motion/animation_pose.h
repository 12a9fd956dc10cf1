#pragma once
#include "engine/core/game_object.h"
#include "engine/motion/animation_clip.h"

#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

namespace eng {

/// One animated local transform value of one object. Rotations are kept as quaternions so poses
/// blend without Euler flips.
struct ChannelValue {
    ObjectRef target;
    TrackProperty property = TrackProperty::Position;
    glm::vec3 vec{0.0f};
    glm::quat rot{1.0f, 0.0f, 0.0f, 0.0f};
};

/// The objects an animation drives, found from the animated object by the tracks' relative paths,
/// and their rest poses (captured when each is first bound), which offset tracks are relative to and
/// which channels return to when no state animates them any more.
class PoseRig {
public:
    /// Resolves the targets of a clip's tracks (null where a path finds nothing; logged once per path).
    std::vector<ObjectRef> bind(GameObject& root, const AnimationClip& clip, const std::string& owner);
    /// Absolute local values of the clip at `clipSeconds`, appended to `out` (and their objects to
    /// `objects`, when given: valid until objects are destroyed, so for writing the pose at once).
    void sample(const AnimationClip& clip, const std::vector<ObjectRef>& targets, float clipSeconds,
                std::vector<ChannelValue>& out, std::vector<GameObject*>* objects = nullptr);
    /// The rest value of a channel.
    ChannelValue rest(GameObject& target, TrackProperty property);
    /// The channel's value as it stands now.
    static ChannelValue current(GameObject& target, TrackProperty property);
    static void apply(const ChannelValue& value);
    /// Writes the value to `target`, which is the object of `value.target`.
    static void apply(const ChannelValue& value, GameObject& target);
    static ChannelValue blend(const ChannelValue& from, const ChannelValue& to, float weight);

private:
    struct Rest {
        Handle object;
        glm::vec3 position;
        glm::quat rotation;
        glm::vec3 scale;
    };
    /// The last value a track's channel was given for a sampled track value. A channel's value
    /// depends on nothing but that and the object's rest pose (which never changes once captured),
    /// so a track that holds still (a clip past its end, a constant track) is not converted again
    /// each frame.
    struct Sampled {
        bool used = false;
        Handle object;
        TrackProperty property = TrackProperty::Position;
        bool offset = false;
        size_t rest = 0; ///< where the object's rest was found last (checked before use)
        glm::vec3 input{0.0f};
        glm::vec3 vec{0.0f};
        glm::quat rot{1.0f, 0.0f, 0.0f, 0.0f};
    };
    const Rest& restOf(GameObject& target);
    /// The last values of a clip's tracks, by track.
    std::vector<Sampled>& sampledOf(const AnimationClip& clip);
    void convert(const TransformTrack& track, GameObject& target, const glm::vec3& value, ChannelValue& v,
                 Sampled& last);
    std::vector<Rest> m_rests;
    std::vector<std::pair<const AnimationClip*, std::vector<Sampled>>> m_sampled;
    size_t m_nextRest = 0; ///< where the next search for a rest starts
    std::vector<std::string> m_reportedMissing;
};

} // namespace eng
