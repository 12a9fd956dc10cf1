#include "engine/motion/animator.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/motion/animation_library.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
/// Tag of the camera whose view decides what is culled.
constexpr const char* kMainCameraTag = "MainCamera";
/// Frames between two looks for a main camera while there is none.
constexpr uint64_t kCameraLookFrames = 30;
/// Farther behind the camera than this, an animated figure is out of sight, metres.
constexpr float kBehindMetres = 3.0f;

bool sameChannel(const ChannelValue& a, const ChannelValue& b) {
    return a.property == b.property && a.target == b.target;
}
const ChannelValue* findChannel(const std::vector<ChannelValue>& list, const ChannelValue& c) {
    for (const ChannelValue& v : list) {
        if (sameChannel(v, c)) {
            return &v;
        }
    }
    return nullptr;
}
} // namespace

void Animator::onEnabled() {
    if (m_controller) {
        enterState(m_controller->defaultState, 0.0f);
        applyPose();
    }
}

void Animator::setController(const AnimatorController* controller) {
    m_controller = controller;
    m_bound = false;
    m_targets.clear();
    m_state = -1;
    m_fadeFrom.clear();
    if (m_controller && isActiveAndEnabled()) {
        enterState(m_controller->defaultState, 0.0f);
        applyPose();
    }
}

std::string Animator::controllerName() const {
    return m_controller ? m_controller->name : std::string();
}

void Animator::setControllerName(std::string name) {
    if (name.empty()) {
        setController(nullptr);
        return;
    }
    const AnimatorController* c = AnimationLibrary::controller(name);
    if (!c) {
        logError("Animator on '{}': no usable animation controller '{}'", gameObject().path(), name);
    }
    setController(c);
}

std::string Animator::controllerProblem(const std::string& name) {
    if (name.empty() || AnimationLibrary::controller(name)) {
        return "";
    }
    return "no usable animation controller '" + name + "'";
}

float Animator::value(const std::string& name) const {
    if (auto it = m_values.find(name); it != m_values.end()) {
        return it->second;
    }
    if (m_controller) {
        if (const AnimatorParameter* p = m_controller->findParameter(name)) {
            return p->type == ParameterType::Trigger ? 0.0f : p->defaultValue;
        }
    }
    return 0.0f;
}

void Animator::store(const std::string& name, float v) {
    // A name the controller does not declare is most likely a typo; say so once per name.
    if (m_controller && !m_controller->parameters.empty() && !m_controller->findParameter(name) &&
        std::find(m_warned.begin(), m_warned.end(), name) == m_warned.end()) {
        m_warned.push_back(name);
        logWarning("Animator on '{}': controller '{}' has no parameter '{}'", gameObject().path(),
                   controllerName(), name);
    }
    m_values[name] = v;
}

void Animator::setBool(const std::string& name, bool v) {
    store(name, v ? 1.0f : 0.0f);
}
bool Animator::getBool(const std::string& name) const {
    return value(name) != 0.0f;
}
void Animator::setTrigger(const std::string& name) {
    store(name, 1.0f);
}
void Animator::resetTrigger(const std::string& name) {
    store(name, 0.0f);
}
void Animator::setInteger(const std::string& name, int v) {
    store(name, static_cast<float>(v));
}
int Animator::getInteger(const std::string& name) const {
    return static_cast<int>(std::lround(value(name)));
}
void Animator::setFloat(const std::string& name, float v) {
    store(name, v);
}
float Animator::getFloat(const std::string& name) const {
    return value(name);
}

bool Animator::play(const std::string& stateName) {
    int s = m_controller ? m_controller->findState(stateName) : -1;
    if (s < 0) {
        logError("Animator on '{}': no state '{}' in controller '{}'", gameObject().path(), stateName,
                 controllerName());
        return false;
    }
    enterState(s, 0.0f);
    applyPose();
    return true;
}

std::string Animator::currentState() const {
    if (!m_controller || m_state < 0) {
        return {};
    }
    return m_controller->states[static_cast<size_t>(m_state)].name;
}

float Animator::normalizedTime() const {
    if (!m_controller || m_state < 0) {
        return 0.0f;
    }
    float d = m_controller->states[static_cast<size_t>(m_state)].clip.durationSeconds;
    return d > 0 ? m_stateSeconds / d : 1.0f;
}

void Animator::bindIfNeeded() {
    if (m_bound || !m_controller) {
        return;
    }
    m_bound = true;
    m_targets.clear();
    for (const AnimatorState& s : m_controller->states) {
        m_targets.push_back(m_rig.bind(gameObject(), s.clip, "Animator"));
    }
}

void Animator::enterState(int state, float fadeSeconds) {
    bindIfNeeded();
    // Every channel written so far and every channel of the new state fades from its present value;
    // channels the new state does not animate fade back to their rest pose.
    m_fadeFrom.clear();
    for (const ChannelValue& c : m_animated) {
        if (GameObject* o = c.target.get()) {
            m_fadeFrom.push_back(PoseRig::current(*o, c.property));
        }
    }
    m_scratch.clear();
    m_rig.sample(m_controller->states[static_cast<size_t>(state)].clip, m_targets[static_cast<size_t>(state)],
                 0.0f, m_scratch);
    for (const ChannelValue& c : m_scratch) {
        if (!findChannel(m_fadeFrom, c)) {
            if (GameObject* o = c.target.get()) {
                m_fadeFrom.push_back(PoseRig::current(*o, c.property));
            }
        }
    }
    m_state = state;
    m_stateSeconds = 0.0f;
    m_fadeSeconds = fadeSeconds;
    m_fadeElapsed = 0.0f;
}

bool Animator::conditionsHold(const AnimatorTransition& t) const {
    for (const TransitionCondition& c : t.conditions) {
        float v = value(c.parameter);
        bool ok = false;
        switch (c.kind) {
        case TransitionCondition::Kind::BoolEquals:
            ok = (v != 0.0f) == c.boolValue;
            break;
        case TransitionCondition::Kind::TriggerSet:
            ok = v != 0.0f;
            break;
        case TransitionCondition::Kind::IntEquals:
            ok = std::lround(v) == std::lround(c.number);
            break;
        case TransitionCondition::Kind::IntGreater:
        case TransitionCondition::Kind::FloatGreater:
            ok = v > c.number;
            break;
        case TransitionCondition::Kind::IntLess:
        case TransitionCondition::Kind::FloatLess:
            ok = v < c.number;
            break;
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

void Animator::evaluateTransitions() {
    // Any-state transitions first, then those of the current state; at most one per frame.
    for (int pass = 0; pass < 2; ++pass) {
        for (const AnimatorTransition& t : m_controller->transitions) {
            bool any = t.from == AnimatorTransition::kAnyState;
            if ((pass == 0) != any || (!any && t.from != m_state)) {
                continue;
            }
            if (any && t.to == m_state && !t.toSelf) {
                continue;
            }
            if (t.exitTime >= 0 && normalizedTime() < t.exitTime) {
                continue;
            }
            if (!conditionsHold(t)) {
                continue;
            }
            for (const TransitionCondition& c : t.conditions) {
                if (c.kind == TransitionCondition::Kind::TriggerSet) {
                    m_values[c.parameter] = 0.0f;
                }
            }
            enterState(t.to, t.fadeSeconds);
            return;
        }
    }
}

void Animator::onUpdate() {
    if (!m_controller) {
        return;
    }
    if (m_state < 0) {
        enterState(m_controller->defaultState, 0.0f);
    }
    float dt = static_cast<float>(engine().time().deltaTime());
    m_stateSeconds += dt * m_controller->states[static_cast<size_t>(m_state)].speed;
    m_fadeElapsed += dt;
    evaluateTransitions();
    m_culled = cullingDistance > 0.0f && outOfSight();
    if (!m_culled) {
        applyPose();
    }
}

bool Animator::outOfSight() {
    GameObject* camera = m_camera.get();
    if (!camera || !camera->activeInHierarchy()) {
        // Looked for again now and then, not on every frame, while there is none.
        const uint64_t frame = engine().time().frameCount();
        if (!m_cameraLooked || frame - m_cameraLookFrame >= kCameraLookFrames) {
            m_cameraLooked = true;
            m_cameraLookFrame = frame;
            m_camera = engine().findWithTag(kMainCameraTag);
            camera = m_camera.get();
        }
        if (!camera || !camera->activeInHierarchy()) {
            return false;
        }
    }
    const Transform& view = camera->transform();
    const glm::vec3 offset = transform().position() - view.position();
    if (glm::dot(offset, offset) > cullingDistance * cullingDistance) {
        return true;
    }
    // Behind the camera by more than a figure's size: not in any view it draws.
    return glm::dot(offset, view.forward()) < -kBehindMetres;
}

void Animator::applyPose() {
    if (!m_controller || m_state < 0) {
        return;
    }
    const AnimatorState& state = m_controller->states[static_cast<size_t>(m_state)];
    m_scratch.clear();
    m_rig.sample(state.clip, m_targets[static_cast<size_t>(m_state)], state.clip.clipTime(m_stateSeconds),
                 m_scratch);
    float w = m_fadeSeconds > 0 ? std::min(1.0f, m_fadeElapsed / m_fadeSeconds) : 1.0f;
    for (const ChannelValue& c : m_scratch) {
        const ChannelValue* from = findChannel(m_fadeFrom, c);
        PoseRig::apply(from ? PoseRig::blend(*from, c, w) : c);
    }
    m_animated.assign(m_scratch.begin(), m_scratch.end()); // in place: no list allocated per frame
    for (const ChannelValue& f : m_fadeFrom) {
        GameObject* o = f.target.get();
        if (!o || findChannel(m_scratch, f)) {
            continue;
        }
        PoseRig::apply(PoseRig::blend(f, m_rig.rest(*o, f.property), w));
        if (w < 1.0f) {
            m_animated.push_back(f);
        }
    }
    if (w >= 1.0f) {
        m_fadeFrom.clear();
    }
}

} // namespace eng
