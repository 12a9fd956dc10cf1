#pragma once
#include "engine/core/color.h"
#include "engine/core/registry.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <string>
#include <vector>

namespace game {

class CheckPointController;
class HUD;
class ParkingController;

/// Shows the player where to drive next. An arrow floating above the bus turns towards the next
/// target of the level's route: the active checkpoint, or the active bus stop when the route passes
/// it first. The route is the checkpoint chain with every stop placed in the leg where it adds the
/// least distance (after the previous stop, never behind the last checkpoint), so the arrow keeps
/// pointing at a stop that the bus has overshot. Stops later in the chain get a mini-map mark of
/// their own while they wait, so the map shows every stop still to serve; a stop's own marker takes
/// over when it becomes active.
///
/// The arrow is hidden while the doors are open at a stop and once the level has ended.
class RouteGuide : public eng::Component {
public:
    /// The player's bus; found by the tag "Player" when empty.
    eng::ObjectRef vehicle;
    /// Root of the level's content; the LevelLoader's content when empty.
    eng::ObjectRef route;
    /// The arrow (its +Z the tip, its +Y the face); its renderers take the colours.
    eng::ObjectRef arrow;
    /// The camera the arrow shows its face to; empty: the arrow lies flat, turned about +Y only.
    eng::ObjectRef viewer;
    /// How much the face tilts up from facing the viewer (0: straight at it).
    float faceUpBias = 0.6f;
    /// Where the arrow floats: metres above the bus's origin and ahead along its heading.
    float heightMetres = 4.8f;
    float aheadMetres = 1.0f;
    eng::Color checkpointColor{0.21f, 0.88f, 0.35f, 1.0f};
    eng::Color stopColor{1.0f, 0.82f, 0.25f, 1.0f};
    /// Mini-map marks of stops waiting later in the chain.
    eng::Color waitingStopColor{1.0f, 0.82f, 0.25f, 0.55f};
    float waitingStopSize = 7.0f;

    void onLateUpdate() override;

    /// The object the arrow points at now; null when there is none.
    eng::GameObject* currentTarget();
    /// Its name ("" when there is none), for the console.
    std::string targetName();
    /// Compass heading from the bus to the target in degrees (0 along +Z, 90 along +X).
    float targetHeadingDegrees();

    static void describe(eng::TypeBuilder<RouteGuide>& t);

private:
    struct Leg {
        bool isStop = false;
        size_t index = 0; // in m_checkpoints or m_stops
    };
    struct WaitingMark {
        eng::Ref<ParkingController> stop;
        eng::ObjectRef mark;
    };

    bool collect();
    void planRoute(glm::vec2 start);
    void updateWaitingMarks();
    /// Index of the first active checkpoint of the chain, or the chain's length when none is.
    size_t firstActiveCheckpoint() const;
    bool stopDone(size_t index) const;
    bool exchangeRunning() const;
    void showArrow(eng::GameObject* target);
    glm::quat facing(const glm::vec3& direction, const glm::vec3& at) const;
    eng::GameObject* bus();

    bool m_collected = false;
    int m_attempts = 0;
    std::vector<eng::Ref<CheckPointController>> m_checkpoints; // chain order
    std::vector<eng::Ref<ParkingController>> m_stops;          // chain order
    std::vector<Leg> m_plan;
    std::vector<WaitingMark> m_waiting;
    std::vector<bool> m_stopSeenActive;
    eng::ObjectRef m_shownColourFor;
    eng::Ref<HUD> m_hud;
};

} // namespace game
