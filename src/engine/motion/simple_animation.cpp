/*
 * Plays one clip at a time by advancing a clock each update and writing the sampled channel values
 * to the bound objects. play resolves the name, binds the clip's targets and poses; onUpdate
 * carries on from there and takes the next queued name when a clip that does not loop ends. A null
 * m_current means nothing is playing.
 */
#include "engine/motion/simple_animation.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/motion/animation_library.h"

#include <algorithm>

namespace eng {

void SimpleAnimation::onStart() {
    // A clip already started by other code before onStart is not replaced.
    if (playAutomatically && !clip.empty() && !m_current) {
        play(clip);
    }
}

void SimpleAnimation::addClip(const std::string& name, const AnimationClip* c) {
    if (c) {
        m_added[name] = c;
    } else {
        m_added.erase(name);
    }
}

bool SimpleAnimation::hasClip(const std::string& name) const {
    return m_added.count(name) > 0 || std::find(clips.begin(), clips.end(), name) != clips.end();
}

const AnimationClip* SimpleAnimation::findClip(const std::string& name) const {
    // A clip added in code wins over a listed asset of the same name.
    if (auto it = m_added.find(name); it != m_added.end()) {
        return it->second;
    }
    if (std::find(clips.begin(), clips.end(), name) != clips.end()) {
        return AnimationLibrary::clip(name);
    }
    return nullptr;
}

std::string SimpleAnimation::clipsProblem(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (!AnimationLibrary::clip(name)) {
            return "no usable animation clip '" + name + "'";
        }
    }
    return "";
}

bool SimpleAnimation::play(const std::string& name) {
    // The queue is dropped even when the name turns out not to be playable.
    m_queue.clear();
    const AnimationClip* c = findClip(name);
    if (!c) {
        logError("SimpleAnimation on '{}': no playable clip '{}'", gameObject().path(), name);
        m_current = nullptr;
        return false;
    }
    m_current = c;
    m_currentName = name;
    m_seconds = 0.0f;
    m_targets = m_rig.bind(gameObject(), *c, "SimpleAnimation");
    applyPose();
    return true;
}

void SimpleAnimation::playQueued(const std::string& name) {
    if (!m_current) {
        play(name);
        return;
    }
    m_queue.push_back(name);
}

void SimpleAnimation::stop() {
    m_current = nullptr;
    m_queue.clear();
}

void SimpleAnimation::onUpdate() {
    if (!m_current) {
        return;
    }
    m_seconds += static_cast<float>(engine().time().deltaTime());
    applyPose();
    // Checked after posing, so the final moment is still written. A looping clip never gets past
    // this, so queued names wait until it is stopped or replaced.
    if (!m_current->loop && m_seconds >= m_current->durationSeconds) {
        m_current = nullptr;
        if (!m_queue.empty()) {
            std::string next = m_queue.front();
            m_queue.pop_front();
            // play clears the queue, so the remaining names are set aside and put back afterwards.
            // The next clip starts at 0; time overshot by the ended one is not carried over.
            std::deque<std::string> rest = std::move(m_queue);
            play(next);
            m_queue = std::move(rest);
        }
    }
}

void SimpleAnimation::applyPose() {
    m_scratch.clear();
    m_rig.sample(*m_current, m_targets, m_current->clipTime(m_seconds), m_scratch);
    for (const ChannelValue& c : m_scratch) {
        PoseRig::apply(c);
    }
}

} // namespace eng
