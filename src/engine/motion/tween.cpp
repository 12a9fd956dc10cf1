/*
 * Turns a parameter table or a TweenParams into motion of an object's position. All four Tween
 * entry points end in one shared start routine, which records start and end values in an Active
 * entry and hands it to the object's TweenRunner, adding that component if needed. The runner then
 * advances its entries on every update, writes the eased coordinates to the object and sends the
 * completion operations. Entries share the object through a bit mask of axes, and a newer entry
 * takes the axes it names from older ones.
 */
#include "engine/motion/tween.h"

#include "engine/core/engine.h"
#include "engine/core/json_number.h"
#include "engine/core/log.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace eng {

namespace {

constexpr float kPi = 3.14159265358979f;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

glm::vec3 positionOf(GameObject& o, bool local) {
    return local ? o.transform().localPosition() : o.transform().position();
}

void setPosition(GameObject& o, bool local, const glm::vec3& p) {
    if (local) {
        o.transform().setLocalPosition(p);
    } else {
        o.transform().setPosition(p);
    }
}

// Asks the registry for the type of each component and looks the operation up there. Components
// without a registered type are passed over.
bool someoneHasOperation(GameObject& o, const std::string& name) {
    Registry& registry = o.engine().registry();
    for (const auto& c : o.components()) {
        const TypeInfo* t = registry.typeOf(*c);
        if (t && t->findOp(name)) {
            return true;
        }
    }
    return false;
}

// Builds the Active entry for both directions; `from` only decides which end is the current
// position. Returns false, leaving the object untouched, when no axis is named.
bool start(GameObject& object, const TweenParams& p, bool from) {
    if (!p.x && !p.y && !p.z) {
        logWarning("Tween on '{}': no \"x\", \"y\" or \"z\" given; nothing to move", object.path());
        return false;
    }
    // This only warns, and the tween still starts: the name is looked up again when the message is
    // sent, so a component added in the meantime can still answer it.
    if (!p.onComplete.empty() && !someoneHasOperation(object, p.onComplete)) {
        logWarning("Tween on '{}': no component there has the operation '{}' named in \"oncomplete\"",
                   object.path(), p.onComplete);
    }
    TweenRunner::Active a;
    a.isLocal = p.isLocal;
    // Clamped here as well because a TweenParams filled in by code has not been through the checks
    // in fromTable.
    a.timeSeconds = std::max(0.0f, p.timeSeconds);
    // The delay is stored as negative elapsed time, so one counter serves both. With a delay of
    // 0.5 the entry starts at -0.5 and begins to move once the counter reaches 0.
    a.elapsedSeconds = -std::max(0.0f, p.delaySeconds);
    a.easeType = p.easeType;
    a.onComplete = p.onComplete;
    glm::vec3 here = positionOf(object, p.isLocal);
    // Starting from the current position leaves the unnamed coordinates unchanged when `given` is
    // written to the object below.
    glm::vec3 given = here;
    const std::optional<float>* axes[3] = {&p.x, &p.y, &p.z};
    for (int i = 0; i < 3; ++i) {
        if (*axes[i]) {
            // Bit i stands for coordinate i, so naming x and z gives 1 | 4 = 5.
            a.axes |= 1u << i;
            given[i] = **axes[i];
        }
    }
    if (from) {
        a.from = given;
        a.to = here;
        // The jump happens now, not after the delay, so a delayed moveFrom waits at the given
        // point. `here` has to be read before this line, or the way back would be lost.
        setPosition(object, p.isLocal, given);
    } else {
        a.from = here;
        a.to = given;
    }
    // Reusing the runner matters: add() can only take axes away from tweens held in the same list.
    TweenRunner* runner = object.getComponent<TweenRunner>();
    if (!runner) {
        runner = object.addComponent<TweenRunner>();
    }
    runner->add(a);
    return true;
}

bool startFromTable(GameObject& object, const Json& params, bool from) {
    std::string error;
    std::optional<TweenParams> p = TweenParams::fromTable(params, &error);
    if (!p) {
        logError("Tween on '{}': {}", object.path(), error);
        return false;
    }
    return start(object, *p, from);
}

} // namespace

// Input is clamped to 0..1, but the result may leave that range: EaseOutBack at t = 0.5 gives 1 -
// 0.338 + 0.425, about 1.088, before settling at 1.
float ease(EaseType type, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (type) {
    case EaseType::Linear:
        return t;
    case EaseType::EaseInQuad:
        return t * t;
    case EaseType::EaseOutQuad:
        return 1.0f - (1.0f - t) * (1.0f - t);
    case EaseType::EaseInOutQuad:
        // The two halves meet at 0.5 and mirror each other: t = 0.25 gives 0.125 and t = 0.75
        // gives 0.875.
        return t < 0.5f ? 2.0f * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 2.0f) / 2.0f;
    case EaseType::EaseInCubic:
        return t * t * t;
    case EaseType::EaseOutCubic:
        return 1.0f - std::pow(1.0f - t, 3.0f);
    case EaseType::EaseInOutCubic:
        return t < 0.5f ? 4.0f * t * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 3.0f) / 2.0f;
    case EaseType::EaseInSine:
        return 1.0f - std::cos(t * kPi / 2.0f);
    case EaseType::EaseOutSine:
        return std::sin(t * kPi / 2.0f);
    case EaseType::EaseInOutSine:
        return -(std::cos(kPi * t) - 1.0f) / 2.0f;
    case EaseType::EaseInExpo:
        // The power alone would give 2^-10, about 0.001, at t = 0, so the start is pinned to
        // exactly 0. The other exponential curves pin their ends for the same reason.
        return t <= 0.0f ? 0.0f : std::pow(2.0f, 10.0f * t - 10.0f);
    case EaseType::EaseOutExpo:
        return t >= 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * t);
    case EaseType::EaseInOutExpo:
        if (t <= 0.0f || t >= 1.0f) {
            return t;
        }
        return t < 0.5f ? std::pow(2.0f, 20.0f * t - 10.0f) / 2.0f
                        : (2.0f - std::pow(2.0f, -20.0f * t + 10.0f)) / 2.0f;
    case EaseType::EaseOutBack: {
        constexpr float c1 = 1.70158f;
        constexpr float c3 = c1 + 1.0f;
        return 1.0f + c3 * std::pow(t - 1.0f, 3.0f) + c1 * std::pow(t - 1.0f, 2.0f);
    }
    }
    // Reached only by a value outside the enumerators, which is then treated as linear.
    return t;
}

std::optional<EaseType> easeTypeFromName(const std::string& name) {
    // Names here must be all lower case, since the key is lowered before the comparison; an entry
    // with a capital letter would never match.
    static const std::pair<const char*, EaseType> kNames[] = {
        {"linear", EaseType::Linear},
        {"easeinquad", EaseType::EaseInQuad},
        {"easeoutquad", EaseType::EaseOutQuad},
        {"easeinoutquad", EaseType::EaseInOutQuad},
        {"easeincubic", EaseType::EaseInCubic},
        {"easeoutcubic", EaseType::EaseOutCubic},
        {"easeinoutcubic", EaseType::EaseInOutCubic},
        {"easeinsine", EaseType::EaseInSine},
        {"easeoutsine", EaseType::EaseOutSine},
        {"easeinoutsine", EaseType::EaseInOutSine},
        {"easeinexpo", EaseType::EaseInExpo},
        {"easeoutexpo", EaseType::EaseOutExpo},
        {"easeinoutexpo", EaseType::EaseInOutExpo},
        {"easeoutback", EaseType::EaseOutBack},
    };
    std::string key = lower(name);
    for (const auto& [n, t] : kNames) {
        if (key == n) {
            return t;
        }
    }
    return std::nullopt;
}

// Keys are matched in lower case, while messages quote them as written. The first unusable value
// ends the reading, so no partly filled result is returned. If two keys differ only in case, the
// one visited last wins.
std::optional<TweenParams> TweenParams::fromTable(const Json& table, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<TweenParams> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    if (!table.is_object()) {
        return fail("the parameters must be a table of named entries");
    }
    TweenParams p;
    for (const auto& item : table.items()) {
        const std::string& rawKey = item.key();
        const Json& v = item.value(); // a plain reference: lambdas below capture it
        std::string key = lower(rawKey);
        // Writes `out` only on success, so a failed conversion leaves the caller's value alone.
        auto numberOf = [&](float& out) {
            std::optional<float> n = json_number::as<float>(v);
            if (!n) {
                return false;
            }
            out = *n;
            return true;
        };
        float f = 0;
        if (key == "x" || key == "y" || key == "z") {
            if (!numberOf(f)) {
                return fail("\"" + rawKey + "\" must be a number");
            }
            (key == "x" ? p.x : key == "y" ? p.y : p.z) = f;
        } else if (key == "time" || key == "delay") {
            if (!numberOf(f) || f < 0) {
                return fail("\"" + rawKey + "\" must be a number of seconds, 0 or more");
            }
            (key == "time" ? p.timeSeconds : p.delaySeconds) = f;
        } else if (key == "easetype") {
            // A value that is not a string takes the same path as an unknown name, and jsonText
            // shows it in the message.
            std::optional<EaseType> e = v.is_string() ? easeTypeFromName(v.get<std::string>()) : std::nullopt;
            if (!e) {
                return fail("unknown \"easetype\" " + jsonText(v));
            }
            p.easeType = *e;
        } else if (key == "oncomplete") {
            if (!v.is_string()) {
                return fail("\"oncomplete\" must be an operation name");
            }
            p.onComplete = v.get<std::string>();
        } else if (key == "islocal") {
            if (!v.is_boolean()) {
                return fail("\"islocal\" must be true or false");
            }
            p.isLocal = v.get<bool>();
        } else {
            logWarning("Tween: unknown parameter \"{}\" ignored", rawKey);
        }
    }
    return p;
}

bool Tween::moveTo(GameObject& object, const Json& params) {
    return startFromTable(object, params, false);
}
bool Tween::moveFrom(GameObject& object, const Json& params) {
    return startFromTable(object, params, true);
}
bool Tween::moveTo(GameObject& object, const TweenParams& params) {
    return start(object, params, false);
}
bool Tween::moveFrom(GameObject& object, const TweenParams& params) {
    return start(object, params, true);
}

void Tween::stop(GameObject& object) {
    if (TweenRunner* r = object.getComponent<TweenRunner>()) {
        r->stopAll();
    }
}

// Tweens still waiting out their delay are counted too, as they are already in the list.
size_t Tween::count(const GameObject& object) {
    TweenRunner* r = object.getComponent<TweenRunner>();
    return r ? static_cast<size_t>(r->activeCount()) : 0;
}

// Clears the new tween's bits in the older entries before it is appended. An entry on x and y (3)
// meeting a new one on x (1) keeps 3 & ~1 = 2, which is y; an entry left with 0 is erased.
void TweenRunner::add(const Active& tween) {
    for (Active& a : m_tweens) {
        a.axes &= ~tween.axes;
    }
    std::erase_if(m_tweens, [](const Active& a) { return a.axes == 0; });
    m_tweens.push_back(tween);
}

void TweenRunner::onUpdate() {
    float dt = static_cast<float>(engine().time().deltaTime());
    std::vector<std::string> completed;
    for (Active& a : m_tweens) {
        a.elapsedSeconds += dt;
        if (a.elapsedSeconds < 0) {
            continue;
        }
        // Tested before the division below: a tween with timeSeconds 0 is done as soon as its
        // delay is over, so it never divides by zero.
        bool done = a.elapsedSeconds >= a.timeSeconds;
        float e = done ? 1.0f : ease(a.easeType, a.elapsedSeconds / a.timeSeconds);
        // Read afresh for each entry, so coordinates this entry does not own keep what an earlier
        // entry or other code has just written.
        glm::vec3 p = positionOf(gameObject(), a.isLocal);
        for (int i = 0; i < 3; ++i) {
            if (a.axes & (1u << i)) {
                // The end value is set as given, not computed, so a tween lands exactly on its target.
                p[i] = done ? a.to[i] : a.from[i] + (a.to[i] - a.from[i]) * e;
            }
        }
        setPosition(gameObject(), a.isLocal, p);
        if (done) {
            // An empty mask marks the entry for the erase after the loop; erasing here would
            // invalidate the iteration. The operation name is copied out because the entry will be
            // gone when it is sent.
            a.axes = 0;
            completed.push_back(a.onComplete);
        }
    }
    std::erase_if(m_tweens, [](const Active& a) { return a.axes == 0; });
    // Completion calls come last: they may start new tweens here or deactivate the object.
    for (const std::string& op : completed) {
        if (!op.empty()) {
            gameObject().sendMessage(op);
        }
    }
}

} // namespace eng
