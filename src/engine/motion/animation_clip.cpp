/*
 * Turns parsed JSON into animation clips and animator controllers, and evaluates clips at a given
 * time. The two public parse functions check the format and build the result through the local
 * helpers, which throw on the first problem; the public functions catch that and give back null
 * plus a message. Each helper receives a "where" string and extends it for nested data, so a
 * message names the exact spot in the JSON. Parsing sorts the keys and turns state names into
 * indices, and playback relies on both: a play time goes through clipTime, and the clip time it
 * yields is what a track's sample expects.
 */
#include "engine/motion/animation_clip.h"

#include "engine/core/json_number.h"
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace eng {

using Json = nlohmann::json;

namespace {

// Parsing reports the first problem through this; it never leaves the parse functions.
struct DataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every numeric field goes through here, so a value that json_number cannot give as a float ends
// the parse with the caller's location in the message.
float number(const Json& j, const std::string& what) {
    std::optional<float> n = json_number::as<float>(j);
    if (!n) {
        throw DataError(what + ": expected a finite number");
    }
    return *n;
}

// The fallback covers only an absent key. A key that is present with a bad value still throws, so
// a mistake in the data is not hidden behind a default.
float optionalNumber(const Json& obj, const char* key, float fallback, const std::string& where) {
    auto it = obj.find(key);
    return it == obj.end() ? fallback : number(*it, where + "." + key);
}

// As with optional numbers, only a missing key yields the fallback; 0, 1, "true" and a JSON null
// are all rejected because they are not JSON booleans.
bool optionalBool(const Json& obj, const char* key, bool fallback, const std::string& where) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        return fallback;
    }
    if (!it->is_boolean()) {
        throw DataError(where + "." + key + ": expected true or false");
    }
    return it->get<bool>();
}

// Also works as a type check: find on a JSON value that is not an object returns end, so such
// input throws here. An empty string is accepted.
std::string text(const Json& obj, const char* key, const std::string& where) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) {
        throw DataError(where + ": needs a text \"" + key + "\"");
    }
    return it->get<std::string>();
}

glm::vec3 vec3(const Json& j, const std::string& where) {
    if (!j.is_array() || j.size() != 3) {
        throw DataError(where + ": expected [x, y, z]");
    }
    return {number(j[0], where), number(j[1], where), number(j[2], where)};
}

// Several spellings map to one property, and the "local" forms mean the same as the short ones.
// Matching is case-sensitive.
TrackProperty property(const std::string& s, const std::string& where) {
    if (s == "position" || s == "localPosition") {
        return TrackProperty::Position;
    }
    if (s == "rotation" || s == "localRotation" || s == "localEulerAngles") {
        return TrackProperty::Rotation;
    }
    if (s == "scale" || s == "localScale") {
        return TrackProperty::Scale;
    }
    throw DataError(where + ": unknown property '" + s + "' (position, rotation or scale)");
}

TransformTrack parseTrack(const Json& j, const std::string& where) {
    if (!j.is_object()) {
        throw DataError(where + ": expected an object");
    }
    TransformTrack t;
    // An absent path means the animated object itself, while a path that is present but not a
    // string is an error.
    t.path = j.contains("path") ? text(j, "path", where) : ".";
    t.property = property(text(j, "property", where), where);
    if (auto it = j.find("mode"); it != j.end()) {
        // A value that is not a string becomes empty text, which matches no mode and so ends in
        // the same error as an unknown word. The interpolation field below uses the same trick.
        std::string mode = it->is_string() ? it->get<std::string>() : "";
        if (mode != "absolute" && mode != "offset") {
            throw DataError(where + ".mode: expected \"absolute\" or \"offset\"");
        }
        t.offset = mode == "offset";
    }
    if (auto it = j.find("interpolation"); it != j.end()) {
        std::string mode = it->is_string() ? it->get<std::string>() : "";
        if (mode == "linear") {
            t.interpolation = KeyInterpolation::Linear;
        } else if (mode == "step") {
            t.interpolation = KeyInterpolation::Step;
        } else if (mode == "smooth") {
            t.interpolation = KeyInterpolation::Smooth;
        } else {
            throw DataError(where + ".interpolation: expected \"linear\", \"step\" or \"smooth\"");
        }
    }
    auto keys = j.find("keys");
    // Requiring at least one key is what lets parseClipBody call keys.back() without checking.
    if (keys == j.end() || !keys->is_array() || keys->empty()) {
        throw DataError(where + ": needs a non-empty list \"keys\"");
    }
    for (size_t i = 0; i < keys->size(); ++i) {
        const Json& k = (*keys)[i];
        std::string kw = where + ".keys[" + std::to_string(i) + "]";
        Keyframe key;
        // A key may be written in two ways: [0.5, [1, 2, 3]] and {"time": 0.5, "value": [1, 2, 3]}
        // give the same keyframe.
        if (k.is_array() && k.size() == 2) {
            key.timeSeconds = number(k[0], kw);
            key.value = vec3(k[1], kw);
        } else if (k.is_object() && k.contains("time") && k.contains("value")) {
            // The JSON is const here, and nlohmann's const operator[] must not be given a missing
            // key, so the contains tests above have to come first.
            key.timeSeconds = number(k["time"], kw + ".time");
            key.value = vec3(k["value"], kw + ".value");
        } else {
            throw DataError(kw + ": expected {\"time\": t, \"value\": [x, y, z]} or [t, [x, y, z]]");
        }
        if (key.timeSeconds < 0 || !std::isfinite(key.timeSeconds)) {
            throw DataError(kw + ": time must be 0 or more");
        }
        t.keys.push_back(key);
    }
    // Keys may be listed in any order, but sample does a binary search and needs them sorted by
    // time. The sort is stable so that two keys at the same time keep their listed order, which
    // makes a deliberate jump in value possible.
    std::stable_sort(t.keys.begin(), t.keys.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.timeSeconds < b.timeSeconds; });
    return t;
}

// Shared by standalone clips and controller states: a state's JSON object holds "loop", "tracks"
// and "duration" directly, next to its own "name" and "speed". Missing tracks are allowed and give
// a clip that animates nothing.
AnimationClip parseClipBody(const Json& j, const std::string& name, const std::string& where) {
    if (!j.is_object()) {
        throw DataError(where + ": expected an object");
    }
    AnimationClip c;
    c.name = name;
    c.loop = optionalBool(j, "loop", false, where);
    auto tracks = j.find("tracks");
    if (tracks != j.end()) {
        if (!tracks->is_array()) {
            throw DataError(where + ".tracks: expected a list");
        }
        for (size_t i = 0; i < tracks->size(); ++i) {
            // The location grows with each level, so a bad time in the third track reads
            // "clip.tracks[2].keys[0].time: expected a finite number".
            c.tracks.push_back(parseTrack((*tracks)[i], where + ".tracks[" + std::to_string(i) + "]"));
        }
    }
    float lastKey = 0;
    for (const TransformTrack& t : c.tracks) {
        // Keys are sorted by now, so the last one is the latest of its track.
        lastKey = std::max(lastKey, t.keys.back().timeSeconds);
    }
    // Without "duration" the clip ends at its latest key: tracks ending at 1.0 and 1.5 give 1.5.
    // An explicit duration may differ. A longer one holds the last values until the end, and a
    // shorter one means clipTime never reaches the later keys.
    c.durationSeconds = optionalNumber(j, "duration", lastKey, where);
    if (c.durationSeconds < 0 || !std::isfinite(c.durationSeconds)) {
        throw DataError(where + ".duration: must be 0 or more");
    }
    return c;
}

void checkFormat(const Json& j) {
    if (!j.is_object()) {
        throw DataError("expected a JSON object");
    }
    // A missing "format" is accepted as the current one. The value must be a JSON integer, so 1.0
    // is refused as well as 2.
    if (auto it = j.find("format"); it != j.end() && (!it->is_number_integer() || *it != 1)) {
        throw DataError("format: only format 1 is known");
    }
}

// The kind is chosen by which key is present, tested in the order trigger, bool, int, float; when
// an object has several, the first in that order wins and the others are ignored.
TransitionCondition parseCondition(const Json& j, const std::string& where) {
    if (!j.is_object()) {
        throw DataError(where + ": expected an object");
    }
    TransitionCondition c;
    if (j.contains("trigger")) {
        c.kind = TransitionCondition::Kind::TriggerSet;
        c.parameter = text(j, "trigger", where);
    } else if (j.contains("bool")) {
        c.kind = TransitionCondition::Kind::BoolEquals;
        c.parameter = text(j, "bool", where);
        // "equals" may be left out, so {"bool": "open"} holds when the parameter is true.
        c.boolValue = optionalBool(j, "equals", true, where);
    } else if (j.contains("int") || j.contains("float")) {
        bool isInt = j.contains("int");
        c.parameter = text(j, isInt ? "int" : "float", where);
        // Equality is offered for int parameters only; a float condition that has just "equals"
        // falls through to the error below. When several comparisons are given, "equals" comes
        // before "greater", and "greater" before "less".
        if (isInt && j.contains("equals")) {
            c.kind = TransitionCondition::Kind::IntEquals;
            c.number = number(j["equals"], where + ".equals");
        } else if (j.contains("greater")) {
            c.kind = isInt ? TransitionCondition::Kind::IntGreater : TransitionCondition::Kind::FloatGreater;
            c.number = number(j["greater"], where + ".greater");
        } else if (j.contains("less")) {
            c.kind = isInt ? TransitionCondition::Kind::IntLess : TransitionCondition::Kind::FloatLess;
            c.number = number(j["less"], where + ".less");
        } else {
            throw DataError(where + ": needs \"equals\" (whole numbers), \"greater\" or \"less\"");
        }
    } else {
        throw DataError(where + ": expected \"trigger\", \"bool\", \"int\" or \"float\"");
    }
    return c;
}

} // namespace

glm::vec3 TransformTrack::sample(float timeSeconds) const {
    if (keys.empty()) {
        return glm::vec3(property == TrackProperty::Scale && !offset ? 1.0f : 0.0f);
    }
    if (timeSeconds <= keys.front().timeSeconds) {
        return keys.front().value;
    }
    if (timeSeconds >= keys.back().timeSeconds) {
        return keys.back().value;
    }
    // Finds the first key strictly later than the time; the two range checks above guarantee that
    // it exists and has a key before it. With keys at 0, 1 and 3 and time 2, b is the key at 3, a
    // the key at 1, and f is (2 - 1) / (3 - 1) = 0.5. Where keys share a time, a is the last of
    // them.
    auto it = std::upper_bound(keys.begin(), keys.end(), timeSeconds,
                               [](float t, const Keyframe& k) { return t < k.timeSeconds; });
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    float span = b.timeSeconds - a.timeSeconds;
    float f = span > 0 ? (timeSeconds - a.timeSeconds) / span : 1.0f;
    switch (interpolation) {
    case KeyInterpolation::Step:
        // Holds the earlier key's value right up to the next key's time.
        f = 0.0f;
        break;
    case KeyInterpolation::Smooth:
        // Eases in and out with zero slope at both keys: f = 0.25 becomes about 0.156, while 0.5
        // stays 0.5.
        f = f * f * (3.0f - 2.0f * f);
        break;
    case KeyInterpolation::Linear:
        break;
    }
    // Each component is mixed on its own, so a rotation from 350 to 10 degrees turns back through
    // 180 rather than taking the short way across 360.
    return glm::mix(a.value, b.value, f);
}

float AnimationClip::clipTime(float playSeconds) const {
    // Also keeps a zero duration away from fmod, which would return NaN.
    if (durationSeconds <= 0) {
        return 0;
    }
    if (loop) {
        float t = std::fmod(playSeconds, durationSeconds);
        // fmod keeps the sign of its first argument, so negative play times are shifted up: -0.5
        // in a 2 second clip gives 1.5. A looping clip at exactly 2 seconds is back at 0.
        return t < 0 ? t + durationSeconds : t;
    }
    return std::clamp(playSeconds, 0.0f, durationSeconds);
}

int AnimatorController::findState(const std::string& stateName) const {
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i].name == stateName) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The pointer refers into the parameters vector, so it is valid only while the controller lives
// and that vector is unchanged. The first match in list order is returned.
const AnimatorParameter* AnimatorController::findParameter(const std::string& parameterName) const {
    for (const AnimatorParameter& p : parameters) {
        if (p.name == parameterName) {
            return &p;
        }
    }
    return nullptr;
}

// The message is written only on failure and only if the caller passed a string; on success that
// string is left untouched. Besides DataError, exceptions from the JSON library are caught too,
// while others, such as running out of memory, pass through.
std::unique_ptr<AnimationClip> parseAnimationClip(const Json& j, const std::string& name,
                                                  std::string* error) {
    try {
        checkFormat(j);
        return std::make_unique<AnimationClip>(parseClipBody(j, name, "clip"));
    } catch (const DataError& e) {
        if (error) {
            *error = e.what();
        }
        return nullptr;
    } catch (const Json::exception& e) {
        if (error) {
            *error = e.what();
        }
        return nullptr;
    }
}

// States are read before the default state and the transitions, because both refer to states by
// name and findState can only see those already added. If anything throws, the partly built
// controller is destroyed with its unique_ptr, so the caller gets a complete controller or null.
std::unique_ptr<AnimatorController> parseAnimatorController(const Json& j, const std::string& name,
                                                            std::string* error) {
    try {
        checkFormat(j);
        auto c = std::make_unique<AnimatorController>();
        c->name = name;
        auto states = j.find("states");
        if (states == j.end() || !states->is_array() || states->empty()) {
            throw DataError("needs a non-empty list \"states\"");
        }
        for (size_t i = 0; i < states->size(); ++i) {
            std::string where = "states[" + std::to_string(i) + "]";
            const Json& s = (*states)[i];
            AnimatorState st;
            // An entry that is not an object gets an empty name just to reach parseClipBody, which
            // then rejects it with "expected an object".
            st.name = s.is_object() ? text(s, "name", where) : "";
            st.clip = parseClipBody(s, st.name, where);
            st.speed = optionalNumber(s, "speed", 1.0f, where);
            // Checked before the push, otherwise the new state would find itself. Unique names
            // keep every later lookup by name unambiguous.
            if (c->findState(st.name) >= 0) {
                throw DataError(where + ": a second state named '" + st.name + "'");
            }
            c->states.push_back(std::move(st));
        }
        // When absent, the index keeps its initial 0, the first state listed, which exists because
        // an empty list was refused above.
        if (j.contains("defaultState")) {
            std::string d = text(j, "defaultState", "controller");
            c->defaultState = c->findState(d);
            if (c->defaultState < 0) {
                throw DataError("defaultState: no state named '" + d + "'");
            }
        }
        if (auto params = j.find("parameters"); params != j.end()) {
            if (!params->is_array()) {
                throw DataError("parameters: expected a list");
            }
            for (size_t i = 0; i < params->size(); ++i) {
                std::string where = "parameters[" + std::to_string(i) + "]";
                const Json& p = (*params)[i];
                if (!p.is_object()) {
                    throw DataError(where + ": expected an object");
                }
                AnimatorParameter ap;
                ap.name = text(p, "name", where);
                std::string type = text(p, "type", where);
                if (type == "bool") {
                    ap.type = ParameterType::Bool;
                    // All parameter types share one float for their default, so a bool is stored
                    // as 1 or 0.
                    ap.defaultValue = optionalBool(p, "default", false, where) ? 1.0f : 0.0f;
                } else if (type == "trigger") {
                    // No "default" is read for a trigger; its value stays 0, meaning not set.
                    ap.type = ParameterType::Trigger;
                } else if (type == "int" || type == "float") {
                    ap.type = type == "int" ? ParameterType::Int : ParameterType::Float;
                    ap.defaultValue = optionalNumber(p, "default", 0.0f, where);
                } else {
                    throw DataError(where + ".type: expected bool, trigger, int or float");
                }
                c->parameters.push_back(ap);
            }
        }
        if (auto trans = j.find("transitions"); trans != j.end()) {
            if (!trans->is_array()) {
                throw DataError("transitions: expected a list");
            }
            for (size_t i = 0; i < trans->size(); ++i) {
                std::string where = "transitions[" + std::to_string(i) + "]";
                const Json& t = (*trans)[i];
                if (!t.is_object()) {
                    throw DataError(where + ": expected an object");
                }
                AnimatorTransition at;
                std::string from = t.contains("from") ? text(t, "from", where) : "any";
                // The wildcard words are tested before state names, so "any" here means every
                // state even if a state has that name. kAnyState is -1, the same value findState
                // returns for an unknown name, so the failed lookup below must throw; otherwise a
                // misspelled source would turn into an any-state transition.
                if (from == "any" || from == "*") {
                    at.from = AnimatorTransition::kAnyState;
                } else if ((at.from = c->findState(from)) < 0) {
                    throw DataError(where + ".from: no state named '" + from + "'");
                }
                std::string to = text(t, "to", where);
                if ((at.to = c->findState(to)) < 0) {
                    throw DataError(where + ".to: no state named '" + to + "'");
                }
                // A negative fade is raised to 0 rather than refused.
                at.fadeSeconds = std::max(0.0f, optionalNumber(t, "fade", 0.0f, where));
                at.exitTime = optionalNumber(t, "exitTime", -1.0f, where);
                at.toSelf = optionalBool(t, "toSelf", false, where);
                if (auto conds = t.find("conditions"); conds != t.end()) {
                    if (!conds->is_array()) {
                        throw DataError(where + ".conditions: expected a list");
                    }
                    for (size_t k = 0; k < conds->size(); ++k) {
                        at.conditions.push_back(
                            parseCondition((*conds)[k], where + ".conditions[" + std::to_string(k) + "]"));
                    }
                }
                // An exitTime of 0 is enough to pass, while an explicit negative one counts the
                // same as leaving it out.
                if (at.conditions.empty() && at.exitTime < 0) {
                    throw DataError(where + ": needs conditions or an exitTime");
                }
                c->transitions.push_back(std::move(at));
            }
        }
        return c;
    } catch (const DataError& e) {
        if (error) {
            *error = e.what();
        }
        return nullptr;
    } catch (const Json::exception& e) {
        if (error) {
            *error = e.what();
        }
        return nullptr;
    }
}

} // namespace eng
