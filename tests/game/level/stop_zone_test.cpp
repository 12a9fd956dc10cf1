// A driver at town speed can stop in a bus stop's zone: from 20 km/h, a full brake applied while
// the zone's marking is in view ahead brings the bus to rest with enough of it inside the zone for
// the stay timer to run, as the real stop counts it. Held down, the brake key does so too, firmly
// enough for the zone and gently enough that the passengers do not count it as hard braking.
#include "engine/ads/ad_overlay.h"
#include "engine/input/input_system.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/scene/raycast_source.h"
#include "engine/vehicle/drivable_vehicle.h"
#include "game/bus/parking_controller.h"
#include "game/level/bus_cameras.h"
#include "game/level/ride_quality.h"
#include "level_fixture.h"

#include <cmath>
#include <string>

using level_test::LevelFixture;

namespace {

class StopZone : public LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        engine->addSystem(&input);
    }
    eng::InputSystem input;
    void play(int n) {
        for (int i = 0; i < n; ++i) {
            if (auto* overlay = engine->findObjectOfType<eng::AdOverlay>();
                overlay && overlay->fullScreenShown()) {
                overlay->Close();
            }
            frames(1);
        }
    }
};

/// Is `point` inside the camera's view cone (its vertical field of view, and sideways for a 16:9
/// picture) and not hidden by a solid collider?
bool inView(const eng::Engine& engine, const eng::GameObject& cameraObject, glm::vec3 point) {
    const auto* camera = cameraObject.getComponent<eng::Camera>();
    const glm::vec3 eye = cameraObject.transform().position();
    const glm::vec3 to = glm::normalize(point - eye);
    const glm::vec3 forward = cameraObject.transform().forward();
    const glm::vec3 up = cameraObject.transform().rotation() * glm::vec3(0, 1, 0);
    const glm::vec3 right = glm::normalize(glm::cross(forward, up));
    const float halfV = glm::radians(camera->fovDegrees * 0.5f);
    const float halfH = std::atan(std::tan(halfV) * 16.0f / 9.0f);
    const float along = glm::dot(to, forward);
    if (along <= 0.0f || std::atan2(std::fabs(glm::dot(to, up)), along) > halfV ||
        std::atan2(std::fabs(glm::dot(to, right)), along) > halfH) {
        return false;
    }
    const auto* rays = engine.findSystem<eng::RaycastSource>();
    return !rays || !rays->firstSolidHit(eye, point, nullptr);
}

TEST_F(StopZone, At20KmhAFullBrakeWhileTheMarkingIsInViewStopsInside) {
    struct Case {
        float noseIn; ///< braking point: how far the bus's nose is into the zone when the brake goes down
        bool byKey;   ///< the brake key held instead of the full pedal
    };
    const Case cases[] = {{6.5f, false}, {9.0f, false}, {12.0f, false}, {6.5f, true}, {9.0f, true}};
    for (const Case& c : cases) {
        const float noseIn = c.noseIn;
        SCOPED_TRACE(std::to_string(noseIn) + (c.byKey ? " m, brake key" : " m, full brake"));
        openLevel(0);
        switchOffTraffic(); // a clear road to the stop
        play(1);
        hud()->gameResumed();
        hud()->StartVehicleEngine();
        engine->findObjectOfType<game::BusCameras>()->ShowView(1);
        ASSERT_EQ(engine->findObjectOfType<game::BusCameras>()->viewName(), "cab");
        eng::GameObject* busObject = engine->findByPath("Bus");
        auto* bus = busObject->getComponent<eng::DrivableVehicle>();
        eng::GameObject* stop = engine->findByPath("Level0/BusStops/BusStop1");
        auto* zone = stop->getComponent<eng::BoxCollider>();
        ASSERT_TRUE(zone);
        const glm::vec3 along = stop->transform().forward();
        const glm::vec3 nearEdge = stop->transform().position() - along * (zone->size.z * 0.5f);
        const glm::vec3 farLine = stop->findChild("ZoneOutline/Front")->transform().position();
        const float halfLength = bus->vehicleTuning().chassisHalfExtents.z;
        auto noseDepth = [&] {
            const glm::vec3 nose =
                busObject->transform().position() + busObject->transform().forward() * halfLength;
            return glm::dot(nose - nearEdge, along);
        };

        // Up to 20 km/h, then held there, until the braking point.
        int guard = 0;
        while (noseDepth() < noseIn && guard++ < 60 * 60) {
            const float kmh = bus->speedKmh();
            bus->setScriptedInput(kmh < 20.0f ? std::clamp((20.0f - kmh) * 0.3f, 0.1f, 1.0f) : 0.05f, 0, 0);
            play(1);
        }
        EXPECT_NEAR(bus->speedKmh(), 20.0f, 2.0f) << "at town speed when braking";
        // The driver sees the far end of the marking from the cab.
        EXPECT_TRUE(inView(*engine, *engine->findByPath("MainCamera"), farLine))
            << "the zone's far line is in view";

        if (c.byKey) {
            bus->clearScriptedInput();
            input.input().pressKey("s");
        } else {
            bus->setScriptedInput(0, 0, 1);
        }
        for (int i = 0; i < 5 * 60 && std::fabs(bus->speedKmh()) > 0.1f; ++i) {
            play(1);
        }
        input.input().releaseKey("s");
        bus->setScriptedInput(0, 0, 0);
        play(10);
        if (c.byKey) {
            const auto* ride = engine->findObjectOfType<game::RideQuality>();
            ASSERT_TRUE(ride);
            EXPECT_EQ(ride->incidentsOf(game::RideQuality::Incident::HardBraking), 0)
                << "held, the brake key stops the bus without a jolt";
        }
        auto* pc = stop->getComponent<game::ParkingController>();
        EXPECT_GE(pc->triggerCounter, 4) << "nose " << noseDepth() << " m into the zone at rest";
        EXPECT_TRUE(pc->isVehicleStayInParking || pc->currentStayTime > 0.0f || !stop->activeSelf())
            << "the stay timer runs";
    }
}

} // namespace
