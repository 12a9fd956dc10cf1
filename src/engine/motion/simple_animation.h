#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/motion/animation_clip.h"
#include "engine/motion/animation_pose.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace eng {

/// Plays named clips on its object, one at a time, with a queue: the simple clip player for objects
/// that need no state machine. Clips are the asset names listed in `clips` (assets/animations/NAME.json,
/// loaded on first play) or clips added in code. Stopping leaves the pose where it is. Runs in
/// onUpdate with game time.
class SimpleAnimation : public Component {
public:
    /// Clip asset names this component can play.
    std::vector<std::string> clips;
    /// The clip played automatically, when `playAutomatically` is set.
    std::string clip;
    bool playAutomatically = false;

    void onStart() override;
    void onUpdate() override;

    /// Adds a clip under `name` (it must outlive the component).
    void addClip(const std::string& name, const AnimationClip* clip);
    bool hasClip(const std::string& name) const;
    /// Plays a clip from its start, dropping the queue; false (logged) when there is no such clip.
    bool play(const std::string& name);
    /// Plays a clip once what plays now has ended (at once when nothing plays).
    void playQueued(const std::string& name);
    /// Stops playing and forgets the queue.
    void stop();
    bool isPlaying() const { return m_current != nullptr; }
    /// Name of the clip playing ("" when none).
    std::string currentClip() const { return m_current ? m_currentName : std::string(); }
    size_t queuedCount() const { return m_queue.size(); }

    /// What keeps a list of clip names from playing: the first name with no usable clip asset.
    static std::string clipsProblem(const std::vector<std::string>& names);
    static void describe(TypeBuilder<SimpleAnimation>& t) {
        t.name("SimpleAnimation")
            .field("clips", &SimpleAnimation::clips, &SimpleAnimation::clipsProblem)
            .field("clip", &SimpleAnimation::clip);
        t.field("playAutomatically", &SimpleAnimation::playAutomatically);
        t.op("play", &SimpleAnimation::play).op("playQueued", &SimpleAnimation::playQueued);
        t.op("stop", &SimpleAnimation::stop).op("isPlaying", &SimpleAnimation::isPlaying);
        t.op("currentClip", &SimpleAnimation::currentClip);
    }

private:
    const AnimationClip* findClip(const std::string& name) const;
    void applyPose();

    std::map<std::string, const AnimationClip*, std::less<>> m_added;
    const AnimationClip* m_current = nullptr;
    std::string m_currentName;
    std::vector<ObjectRef> m_targets;
    float m_seconds = 0;
    std::deque<std::string> m_queue;
    PoseRig m_rig;
    std::vector<ChannelValue> m_scratch;
};

} // namespace eng
