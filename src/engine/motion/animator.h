#pragma once
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/motion/animation_clip.h"
#include "engine/motion/animation_pose.h"

#include <cstdint>
#include <string>
#include <vector>

namespace eng {

struct AnimatorCameraView;

/// Plays an AnimatorController on its object: the current state's clip drives transform values of the
/// object and its descendants, and transitions move between states when their conditions on the
/// animator's parameters hold (bools, triggers, whole numbers and numbers). A trigger stays set until a
/// transition uses it. Enabling the animator, or giving it another controller, starts the controller's
/// default state. Runs in onUpdate with game time; a disabled animator holds its pose.
///
/// Parameters keep their values across controller changes; a parameter never set reads as the
/// controller's declared default (or false / 0).
///
/// `cullingDistance` (metres, 0: never) lets a figure that nobody can see keep still: while its object is
/// farther than that from the main camera (the object tagged "MainCamera"), or behind the camera, the
/// animator keeps its clock, parameters and transitions going but writes no pose; the pose of the moment
/// is written again as soon as it comes into view. Without a main camera it always poses. While the
/// engine presents no frames (a headless run) such an animator never poses.
class Animator : public Component {
public:
    float cullingDistance = 0.0f;

    void onEnabled() override;
    void onUpdate() override;

    /// Replaces the controller (null: none). The controller must outlive the animator; those of
    /// AnimationLibrary do.
    void setController(const AnimatorController* controller);
    const AnimatorController* controller() const { return m_controller; }
    /// The asset name of the controller ("" when none or built in code).
    std::string controllerName() const;
    /// Loads assets/animations/NAME.json through AnimationLibrary; a missing or broken asset is
    /// logged and leaves the animator without a controller.
    void setControllerName(std::string name);

    void setBool(const std::string& name, bool value);
    bool getBool(const std::string& name) const;
    void setTrigger(const std::string& name);
    void resetTrigger(const std::string& name);
    bool isTriggerSet(const std::string& name) const { return getBool(name); }
    void setInteger(const std::string& name, int value);
    int getInteger(const std::string& name) const;
    void setFloat(const std::string& name, float value);
    float getFloat(const std::string& name) const;

    /// Jumps to a state by name (no cross-fade); false when the controller has no such state.
    bool play(const std::string& stateName);
    /// Name of the state playing ("" without a controller).
    std::string currentState() const;
    /// Time in the current state divided by its clip's duration.
    float normalizedTime() const;
    bool isInTransition() const { return m_fadeSeconds > 0 && m_fadeElapsed < m_fadeSeconds; }

    /// Why a controller name cannot be used (no usable controller asset of that name), or empty.
    static std::string controllerProblem(const std::string& name);
    static void describe(TypeBuilder<Animator>& t) {
        t.name("Animator")
            .property("controller", &Animator::controllerName, &Animator::setControllerName,
                      &Animator::controllerProblem);
        t.op("setBool", &Animator::setBool).op("getBool", &Animator::getBool);
        t.op("setTrigger", &Animator::setTrigger).op("resetTrigger", &Animator::resetTrigger);
        t.op("setInteger", &Animator::setInteger).op("getInteger", &Animator::getInteger);
        t.op("setFloat", &Animator::setFloat).op("getFloat", &Animator::getFloat);
        t.op("play", &Animator::play).op("currentState", &Animator::currentState);
        t.op("normalizedTime", &Animator::normalizedTime);
        t.field("cullingDistance", &Animator::cullingDistance).op("culled", &Animator::culled);
    }
    /// The last update wrote no pose because the object was out of the main camera's sight.
    bool culled() const { return m_culled; }

private:
    /// A parameter's value: one set through the setters (or a used trigger), else the controller's
    /// default. Conditions read it by index, so no name is looked up per frame.
    struct Parameter {
        std::string name;
        float value = 0.0f;
        bool set = false;
    };
    float value(const std::string& name) const;
    float defaultValue(const std::string& name) const;
    uint32_t slotOf(const std::string& name);
    void store(const std::string& name, float value);
    /// Resolves the controller's conditions to parameter slots and sorts its transitions by state.
    void resolveController();
    bool conditionsHold(uint32_t transition) const;
    bool tryTransition(uint32_t transition);
    void bindIfNeeded();
    void enterState(int state, float fadeSeconds);
    void evaluateTransitions();
    void applyPose();
    bool outOfSight();

    const AnimatorController* m_controller = nullptr;
    std::vector<Parameter> m_parameters;    // every name set or read by a condition; kept across controllers
    std::vector<uint32_t> m_conditionSlots; // per condition of the controller, in order
    std::vector<uint32_t> m_firstCondition; // per transition, its first entry in m_conditionSlots
    std::vector<uint32_t> m_anyStateTransitions;           // in the controller's order
    std::vector<std::vector<uint32_t>> m_stateTransitions; // per state, in the controller's order
    std::vector<uint8_t> m_timedStates; // per state: one of its transitions waits for an exit time
    /// The last look at the transitions found none, and neither the parameters nor the state changed.
    bool m_transitionsSettled = false;
    PoseRig m_rig;
    std::vector<std::vector<ObjectRef>> m_targets; // per state, per track
    bool m_bound = false;
    int m_state = -1;
    float m_stateSeconds = 0;
    float m_fadeSeconds = 0;
    float m_fadeElapsed = 0;
    std::vector<ChannelValue> m_fadeFrom; // channel values when the current state was entered
    std::vector<ChannelValue> m_animated; // channels written by the last pose
    std::vector<ChannelValue> m_scratch;
    std::vector<GameObject*> m_scratchObjects; // the objects of m_scratch, valid while a pose is written
    std::vector<std::string> m_warned;
    AnimatorCameraView* m_view = nullptr; // the engine's, found on first use
    bool m_culled = false;
};

} // namespace eng
