/*
 * Turns clip tracks into local transform values and writes them to objects. Binding resolves track
 * paths to objects and captures their rest poses; sampling then evaluates the tracks at a time,
 * converts offsets against those rests and hands back channel values, which the caller may blend
 * before applying them. Binding has to come before the first write to an object, or its animated
 * pose would be captured as its rest. Both the conversion and the write skip work when nothing
 * changed.
 */
#include "engine/motion/animation_pose.h"

#include "engine/core/log.h"
#include "engine/core/transform.h"

#include <algorithm>
#include <cstring>

namespace eng {

std::vector<ObjectRef> PoseRig::bind(GameObject& root, const AnimationClip& clip, const std::string& owner) {
    std::vector<ObjectRef> out;
    out.reserve(clip.tracks.size());
    for (const TransformTrack& t : clip.tracks) {
        GameObject* target = (t.path.empty() || t.path == ".") ? &root : root.findChild(t.path);
        if (!target) {
            // The clip name is part of the key, so the same missing path in two clips is reported
            // for both.
            std::string key = clip.name + "|" + t.path;
            if (std::find(m_reportedMissing.begin(), m_reportedMissing.end(), key) ==
                m_reportedMissing.end()) {
                m_reportedMissing.push_back(key);
                logWarning("{} on '{}': clip '{}' animates '{}', which is not there", owner, root.path(),
                           clip.name, t.path);
            }
            // The empty reference keeps the list in step with the tracks: entry i belongs to track
            // i, and sample() relies on that.
            out.emplace_back();
            continue;
        }
        // Called for its side effect: it captures the rest pose while the object is still unposed.
        restOf(*target);
        out.emplace_back(target);
    }
    return out;
}

const PoseRig::Rest& PoseRig::restOf(GameObject& target) {
    // Tracks are sampled in the same order every frame, so the search starts after the last rest found.
    const Handle handle = target.handle();
    const size_t count = m_rests.size();
    for (size_t k = 0; k < count; ++k) {
        // Wraps round without a modulo: with 4 rests and a start at 3, k = 1 gives 3 + 1 - 4 = 0.
        const size_t i = m_nextRest + k < count ? m_nextRest + k : m_nextRest + k - count;
        if (m_rests[i].object == handle) {
            m_nextRest = i + 1 < count ? i + 1 : 0;
            return m_rests[i];
        }
    }
    // First meeting with this object: its present local transform becomes its rest for good. The
    // push may move the vector, so references returned earlier must not be kept.
    const Transform& tr = target.transform();
    m_rests.push_back({target.handle(), tr.localPosition(), tr.localRotation(), tr.localScale()});
    return m_rests.back();
}

// Both vec and rot are filled in, and the property decides which one counts: for a rotation, vec
// merely holds the resting position.
ChannelValue PoseRig::rest(GameObject& target, TrackProperty property) {
    const Rest& r = restOf(target);
    ChannelValue v;
    v.target = ObjectRef(&target);
    v.property = property;
    v.vec = property == TrackProperty::Scale ? r.scale : r.position;
    v.rot = r.rotation;
    return v;
}

// `targets` must come from bind() with the same clip. `out` is appended to, so the caller clears
// it; `objects` grows in step with it, and tracks whose target is gone add to neither.
void PoseRig::sample(const AnimationClip& clip, const std::vector<ObjectRef>& targets, float clipSeconds,
                     std::vector<ChannelValue>& out, std::vector<GameObject*>* objects) {
    std::vector<Sampled>& last = sampledOf(clip);
    for (size_t i = 0; i < clip.tracks.size() && i < targets.size(); ++i) {
        GameObject* target = targets[i].get();
        if (!target) {
            continue;
        }
        const TransformTrack& t = clip.tracks[i];
        const glm::vec3 value = t.sample(clipSeconds);
        ChannelValue v;
        v.target = targets[i];
        v.property = t.property;
        convert(t, *target, value, v, last[i]);
        out.push_back(v);
        if (objects) {
            objects->push_back(target);
        }
    }
}

// Entries are keyed by the clip's address. The returned reference holds until a further clip is
// added to the list.
std::vector<PoseRig::Sampled>& PoseRig::sampledOf(const AnimationClip& clip) {
    auto it =
        std::find_if(m_sampled.begin(), m_sampled.end(), [&](const auto& s) { return s.first == &clip; });
    if (it == m_sampled.end()) {
        m_sampled.emplace_back(&clip, std::vector<Sampled>());
        it = m_sampled.end() - 1;
    }
    // Another clip may have come to the same address: every entry is checked against its track.
    if (it->second.size() < clip.tracks.size()) {
        it->second.resize(clip.tracks.size());
    }
    return it->second;
}

void PoseRig::convert(const TransformTrack& t, GameObject& target, const glm::vec3& value, ChannelValue& v,
                      Sampled& last) {
    const Handle object = target.handle();
    // The bytes are compared, so a NaN input matches itself, and 0.0 against -0.0 merely costs one
    // more conversion. Property and offset are checked because a different clip may now use this
    // entry.
    if (last.used && last.object == object && last.property == t.property && last.offset == t.offset &&
        std::memcmp(&last.input, &value, sizeof value) == 0) {
        v.vec = last.vec;
        v.rot = last.rot;
        return;
    }
    if (!t.offset) {
        v.vec = value;
        if (t.property == TrackProperty::Rotation) { // only a rotation channel applies its rot
            v.rot = Transform::eulerToQuat(value);
        }
    } else {
        // The rest found for this track last time is most likely the one: checked, then searched.
        const bool hinted = last.rest < m_rests.size() && m_rests[last.rest].object == object;
        const Rest& r = hinted ? m_rests[last.rest] : restOf(target);
        // Turns the reference back into an index, which stays right when the vector grows; a
        // stored pointer would not.
        last.rest = static_cast<size_t>(&r - m_rests.data());
        switch (t.property) {
        case TrackProperty::Position:
            // For a rest at (1, 0, 0) turned 90 degrees about Y, an offset of (0, 0, 1) points
            // along +X and gives (2, 0, 0).
            v.vec = r.position + r.rotation * value; // along the object's own resting axes
            break;
        case TrackProperty::Rotation:
            // The rest stands on the left, so the offset turns about the object's own resting axes
            // and not its parent's.
            v.rot = r.rotation * Transform::eulerToQuat(value);
            break;
        case TrackProperty::Scale:
            // Multiplied per component, so 1 means unchanged: a rest of (2, 2, 2) with (1, 0.5, 1)
            // gives (2, 1, 2).
            v.vec = r.scale * value;
            break;
        }
    }
    // Filled by position, so the order must match the members of Sampled; input and vec share a
    // type, and swapping them would still compile.
    last = {true, object, t.property, t.offset, last.rest, value, v.vec, v.rot};
}

ChannelValue PoseRig::current(GameObject& target, TrackProperty property) {
    const Transform& tr = target.transform();
    ChannelValue v;
    v.target = ObjectRef(&target);
    v.property = property;
    v.vec = property == TrackProperty::Scale ? tr.localScale() : tr.localPosition();
    v.rot = tr.localRotation();
    return v;
}

namespace {
bool same(const glm::vec3& a, const glm::vec3& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool same(const glm::quat& a, const glm::quat& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

// A target that no longer resolves is passed over.
void PoseRig::apply(const ChannelValue& value) {
    if (GameObject* o = value.target.get()) {
        apply(value, *o);
    }
}

void PoseRig::apply(const ChannelValue& value, GameObject& target) {
    // A value the transform holds already is not written again: a bone that keeps still (a
    // constant track, a clip held at its end) does not mark its subtree as moved every frame.
    Transform& t = target.transform();
    switch (value.property) {
    case TrackProperty::Position:
        if (!same(t.localPosition(), value.vec)) {
            t.setLocalPosition(value.vec);
        }
        break;
    case TrackProperty::Rotation:
        // The transform keeps its rotation normalised: compared as it would be stored.
        if (!same(t.localRotation(), glm::normalize(value.rot))) {
            t.setLocalRotation(value.rot);
        }
        break;
    case TrackProperty::Scale:
        if (!same(t.localScale(), value.vec)) {
            t.setLocalScale(value.vec);
        }
        break;
    }
}

// Both values must belong to the same channel; target and property are taken from `to`. The weight
// is clamped, so 1.5 acts as 1, and at 0.25 a component going from 2 to 6 gives 3.
ChannelValue PoseRig::blend(const ChannelValue& from, const ChannelValue& to, float weight) {
    float w = std::clamp(weight, 0.0f, 1.0f);
    ChannelValue v = to;
    v.vec = glm::mix(from.vec, to.vec, w);
    v.rot = glm::slerp(from.rot, to.rot, w);
    return v;
}

} // namespace eng
