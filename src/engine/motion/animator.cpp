/*
 * Runs an animation state machine on an object: each update advances the state's clock, tests
 * transitions and writes the resulting pose unless the figure is out of sight. Setting a
 * controller resolves its condition names to parameter slots and sorts its transitions by source
 * state, so the per-frame test needs no name lookup. Entering a state records the present value of
 * the channels involved, and the pose step blends from those values to the new clip, or to the
 * rest pose for channels the clip leaves alone. A pose needs bound targets, which is why entering
 * a state binds first.
 */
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

} // namespace

/// Where the main camera stands this frame: found once per frame for every animator of an engine.
struct AnimatorCameraView {
    ObjectRef camera;
    // Tells "never looked" from "looked on frame 0"; `framed` does the same for `frame`.
    bool looked = false;
    uint64_t lookFrame = 0;
    bool framed = false;
    uint64_t frame = 0;
    bool found = false;
    // Refreshed on frames where a camera was found and stale otherwise, so `found` has to be
    // checked first.
    glm::vec3 position{0.0f};
    glm::vec3 forward{0.0f, 0.0f, 1.0f};
};

namespace {

// The first caller in a frame does the work and the others get its answer. A camera already known
// and active is reused without a search by tag.
const AnimatorCameraView& mainCameraView(Engine& engine, AnimatorCameraView& view) {
    const uint64_t frame = engine.time().frameCount();
    if (view.framed && view.frame == frame) {
        return view;
    }
    view.framed = true;
    view.frame = frame;
    GameObject* camera = view.camera.get();
    if (!camera || !camera->activeInHierarchy()) {
        // Looked for again now and then, not on every frame, while there is none.
        if (!view.looked || frame - view.lookFrame >= kCameraLookFrames) {
            view.looked = true;
            view.lookFrame = frame;
            view.camera = engine.findWithTag(kMainCameraTag);
            camera = view.camera.get();
        }
    }
    view.found = camera && camera->activeInHierarchy();
    if (view.found) {
        const Transform& t = camera->transform();
        view.position = t.position();
        view.forward = t.forward();
    }
    return view;
}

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

// Each enabling starts over in the default state, without a fade, and writes the pose at once
// instead of waiting for the next update.
void Animator::onEnabled() {
    if (m_controller) {
        enterState(m_controller->defaultState, 0.0f);
        applyPose();
    }
}

// Passing the controller already in use restarts it too. The list of animated channels is
// deliberately left alone here: entering the new default state fades from those channels, so ones
// the new controller does not drive go back to rest. An inactive animator enters its state later,
// on enabling or update.
void Animator::setController(const AnimatorController* controller) {
    m_controller = controller;
    resolveController();
    // The targets are listed per state of the old controller, so they have to be bound anew.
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

// A name that does not load still replaces the current controller, with none.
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

// An empty result means no problem, which includes an empty name. The check goes through the
// library, so it loads and caches the controller.
std::string Animator::controllerProblem(const std::string& name) {
    if (name.empty() || AnimationLibrary::controller(name)) {
        return "";
    }
    return "no usable animation controller '" + name + "'";
}

float Animator::defaultValue(const std::string& name) const {
    if (m_controller) {
        if (const AnimatorParameter* p = m_controller->findParameter(name)) {
            // A trigger starts unset whatever default its declaration carries.
            return p->type == ParameterType::Trigger ? 0.0f : p->defaultValue;
        }
    }
    return 0.0f;
}

float Animator::value(const std::string& name) const {
    for (const Parameter& p : m_parameters) {
        if (p.name == name) {
            return p.set ? p.value : defaultValue(name);
        }
    }
    return defaultValue(name);
}

// Hands out an index and not a pointer, because adding a parameter may move the vector. Entries
// are not removed here, so slots kept in the condition list stay right.
uint32_t Animator::slotOf(const std::string& name) {
    for (size_t i = 0; i < m_parameters.size(); ++i) {
        if (m_parameters[i].name == name) {
            return static_cast<uint32_t>(i);
        }
    }
    m_parameters.push_back({name, defaultValue(name), false});
    return static_cast<uint32_t>(m_parameters.size() - 1);
}

void Animator::store(const std::string& name, float v) {
    // A name the controller does not declare is most likely a typo; say so once per name.
    if (m_controller && !m_controller->parameters.empty() && !m_controller->findParameter(name) &&
        std::find(m_warned.begin(), m_warned.end(), name) == m_warned.end()) {
        m_warned.push_back(name);
        logWarning("Animator on '{}': controller '{}' has no parameter '{}'", gameObject().path(),
                   controllerName(), name);
    }
    Parameter& p = m_parameters[slotOf(name)];
    p.value = v;
    // From now on the value survives a change of controller; parameters never set follow the new
    // controller's defaults.
    p.set = true;
    // A new value may make a condition true, so the transitions must be tested again.
    m_transitionsSettled = false;
}

// Builds the tables the per-frame tests read. It must run whenever the controller changes, since
// they hold indexes into that controller's states and transitions.
void Animator::resolveController() {
    for (Parameter& p : m_parameters) {
        if (!p.set) {
            // conditionsHold() reads the stored value directly, without the fallback in value(),
            // so unset parameters are brought up to date here.
            p.value = defaultValue(p.name);
        }
    }
    m_conditionSlots.clear();
    m_firstCondition.clear();
    m_anyStateTransitions.clear();
    m_stateTransitions.clear();
    m_timedStates.clear();
    m_transitionsSettled = false;
    if (!m_controller) {
        return;
    }
    m_stateTransitions.resize(m_controller->states.size());
    m_timedStates.assign(m_controller->states.size(), 0);
    bool anyStateTimed = false;
    const std::vector<AnimatorTransition>& transitions = m_controller->transitions;
    for (uint32_t i = 0; i < transitions.size(); ++i) {
        const AnimatorTransition& t = transitions[i];
        // The slots of all conditions lie in one flat list, and this is where transition i starts:
        // with 2, 1 and 3 conditions the starts are 0, 2 and 3. It is pushed even for a transition
        // sorted into neither list below, so that the index stays the transition's own.
        m_firstCondition.push_back(static_cast<uint32_t>(m_conditionSlots.size()));
        for (const TransitionCondition& c : t.conditions) {
            m_conditionSlots.push_back(slotOf(c.parameter));
        }
        const bool timed = t.exitTime >= 0;
        if (t.from == AnimatorTransition::kAnyState) {
            m_anyStateTransitions.push_back(i);
            anyStateTimed = anyStateTimed || timed;
        } else if (t.from >= 0 && static_cast<size_t>(t.from) < m_stateTransitions.size()) {
            m_stateTransitions[static_cast<size_t>(t.from)].push_back(i);
            m_timedStates[static_cast<size_t>(t.from)] |= timed ? 1 : 0;
        }
    }
    // Any-state transitions are tested from each state, so one with an exit time makes all states
    // timed.
    for (uint8_t& timed : m_timedStates) {
        timed |= anyStateTimed ? 1 : 0;
    }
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
// Values are kept as floats, which hold whole numbers exactly up to 16777216; 16777217 is stored
// as 16777216.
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

// Cuts to the state without a fade and has the pose in place on return, culled or not. Naming the
// current state restarts it. An unknown name changes nothing.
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

// Counts on past 1: 3 seconds into a 2 second clip gives 1.5. The seconds already include the
// state's speed. A clip without length reads as 1, so an exit time up to 1 is met at once.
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
    // m_targets gets one list per state, in state order, so a state's index finds its targets.
    // Binding all states now also captures the rest poses before any of them has been written.
    m_bound = true;
    m_targets.clear();
    for (const AnimatorState& s : m_controller->states) {
        m_targets.push_back(m_rig.bind(gameObject(), s.clip, "Animator"));
    }
}

// Needs a controller and a valid index into its states. Sets up the fade and resets the clocks but
// writes no transform; the pose follows with applyPose().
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
    // Sampled just to learn which channels the state drives; the values themselves are not used.
    m_rig.sample(m_controller->states[static_cast<size_t>(state)].clip, m_targets[static_cast<size_t>(state)],
                 0.0f, m_scratch);
    for (const ChannelValue& c : m_scratch) {
        // Channels already recorded are skipped, so a channel shared by both states has a single
        // start value.
        if (!findChannel(m_fadeFrom, c)) {
            if (GameObject* o = c.target.get()) {
                m_fadeFrom.push_back(PoseRig::current(*o, c.property));
            }
        }
    }
    m_state = state;
    m_transitionsSettled = false;
    m_stateSeconds = 0.0f;
    m_fadeSeconds = fadeSeconds;
    m_fadeElapsed = 0.0f;
}

// True when all conditions hold. The slots are read in the order resolveController() wrote them,
// so both must walk the conditions alike.
bool Animator::conditionsHold(uint32_t transition) const {
    const std::vector<TransitionCondition>& conditions = m_controller->transitions[transition].conditions;
    const uint32_t* slot = &m_conditionSlots[m_firstCondition[transition]];
    for (const TransitionCondition& c : conditions) {
        const float v = m_parameters[*slot++].value;
        bool ok = false;
        switch (c.kind) {
        case TransitionCondition::Kind::BoolEquals:
            ok = (v != 0.0f) == c.boolValue;
            break;
        case TransitionCondition::Kind::TriggerSet:
            ok = v != 0.0f;
            break;
        case TransitionCondition::Kind::IntEquals:
            // Both sides are rounded for equality, while the greater and less tests below compare
            // the floats as they are.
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

bool Animator::tryTransition(uint32_t transition) {
    const AnimatorTransition& t = m_controller->transitions[transition];
    // Without this an any-state transition whose condition stays true would restart its own target
    // on each frame.
    if (t.from == AnimatorTransition::kAnyState && t.to == m_state && !t.toSelf) {
        return false;
    }
    if (t.exitTime >= 0 && normalizedTime() < t.exitTime) {
        return false;
    }
    if (!conditionsHold(transition)) {
        return false;
    }
    // Triggers are used up here, after all checks have passed: one whose other conditions fail
    // stays set for a later frame. Where two transitions wait for the same trigger, the one tested
    // first takes it.
    const uint32_t* slot = &m_conditionSlots[m_firstCondition[transition]];
    for (const TransitionCondition& c : t.conditions) {
        Parameter& p = m_parameters[*slot++];
        if (c.kind == TransitionCondition::Kind::TriggerSet) {
            p.value = 0.0f;
            p.set = true;
        }
    }
    enterState(t.to, t.fadeSeconds);
    return true;
}

// Expects a current state; onUpdate() makes sure of one.
void Animator::evaluateTransitions() {
    // Conditions depend on nothing but the parameters and the state, so while neither changed and no
    // transition waits for an exit time, the answer is the last one: none.
    if (m_transitionsSettled) {
        return;
    }
    // Any-state transitions first, then those of the current state; at most one per frame.
    for (uint32_t t : m_anyStateTransitions) {
        if (tryTransition(t)) {
            return;
        }
    }
    const size_t state = static_cast<size_t>(m_state);
    for (uint32_t t : m_stateTransitions[state]) {
        if (tryTransition(t)) {
            return;
        }
    }
    // Reached when nothing fired. A state with a timed transition is never settled, because the
    // passing of time alone can let it fire.
    m_transitionsSettled = m_timedStates[state] == 0;
}

// Clocks and transitions run even while culled, so a figure coming back into view shows the pose
// it would have reached.
void Animator::onUpdate() {
    if (!m_controller) {
        return;
    }
    if (m_state < 0) {
        enterState(m_controller->defaultState, 0.0f);
    }
    float dt = static_cast<float>(engine().time().deltaTime());
    // Speed scales the clip's clock but not the fade: at speed 2 a step of 0.02 s moves the state
    // by 0.04 s and the fade by 0.02 s.
    m_stateSeconds += dt * m_controller->states[static_cast<size_t>(m_state)].speed;
    m_fadeElapsed += dt;
    evaluateTransitions();
    // A distance of 0 turns culling off altogether, including the test for an engine that presents
    // nothing.
    m_culled = cullingDistance > 0.0f && outOfSight();
    if (!m_culled) {
        applyPose();
    }
}

bool Animator::outOfSight() {
    if (!engine().presented()) {
        return true; // nothing is drawn: no figure is in sight
    }
    if (!m_view) {
        m_view = &engine().local<AnimatorCameraView>(); // lives as long as the engine, so as this
    }
    const AnimatorCameraView& view = mainCameraView(engine(), *m_view);
    if (!view.found) {
        // With no camera to judge by, the figure counts as visible and goes on being posed.
        return false;
    }
    const glm::vec3 offset = transform().position() - view.position;
    // Squares are compared to save a root: a distance of 50 is tested as 2500.
    if (glm::dot(offset, offset) > cullingDistance * cullingDistance) {
        return true;
    }
    // Behind the camera by more than a figure's size: not in any view it draws.
    return glm::dot(offset, view.forward) < -kBehindMetres;
}

// Writes the current state's pose, blended with the recorded start values while a fade runs, then
// moves the leftover channels towards rest.
void Animator::applyPose() {
    if (!m_controller || m_state < 0) {
        return;
    }
    const AnimatorState& state = m_controller->states[static_cast<size_t>(m_state)];
    m_scratch.clear();
    m_scratchObjects.clear();
    m_rig.sample(state.clip, m_targets[static_cast<size_t>(m_state)], state.clip.clipTime(m_stateSeconds),
                 m_scratch, &m_scratchObjects);
    // 0.05 s into a 0.2 s fade the weight is 0.25. No fade time means full weight at once.
    float w = m_fadeSeconds > 0 ? std::min(1.0f, m_fadeElapsed / m_fadeSeconds) : 1.0f;
    for (size_t i = 0; i < m_scratch.size(); ++i) {
        const ChannelValue& c = m_scratch[i];
        const ChannelValue* from = m_fadeFrom.empty() ? nullptr : findChannel(m_fadeFrom, c);
        // Values and objects were appended together by sample(), so index i names the same channel
        // in both lists.
        PoseRig::apply(from ? PoseRig::blend(*from, c, w) : c, *m_scratchObjects[i]);
    }
    m_animated.assign(m_scratch.begin(), m_scratch.end()); // in place: no list allocated per frame
    for (const ChannelValue& f : m_fadeFrom) {
        GameObject* o = f.target.get();
        if (!o || findChannel(m_scratch, f)) {
            continue;
        }
        PoseRig::apply(PoseRig::blend(f, m_rig.rest(*o, f.property), w));
        // A channel still on its way to rest stays listed, so a new state entered in mid-fade
        // picks it up from where it is. At full weight it has reached rest and is dropped.
        if (w < 1.0f) {
            m_animated.push_back(f);
        }
    }
    // The fade is over: later frames write the clip's values directly, with no search or blend.
    if (w >= 1.0f) {
        m_fadeFrom.clear();
    }
}

} // namespace eng
