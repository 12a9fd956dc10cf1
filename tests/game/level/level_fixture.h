#pragma once
#include "engine/core/log.h"
#include "engine/physics/bullet/bullet_physics_world.h"
#include "engine/physics/bullet/bullet_vehicle_sim.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"
#include "game/level/hud.h"
#include "game/level/level_calls.h"
#include "game/state/game_contants.h"
#include "game/support/game_fixture.h"
#include "game/traffic/my_traffic_controller.h"
#include "game/traffic/my_vehicle_traffic_controller.h"
#include "game/traffic/vehicle_with_path_mover.h"

#include <string>
#include <vector>

namespace level_test {

/// The game's scenes on a Bullet world, with every ad request recorded.
class LevelFixture : public game_test::GameFixture {
protected:
    eng::QuietConsole quietConsole;
    void SetUp() override {
        GameFixture::SetUp();
        engine->addSystem(&physics);
        m_adListener =
            game::LevelCalls::addAdRequestListener([this](const std::string& op) { ads.push_back(op); });
    }
    void TearDown() override {
        game::LevelCalls::removeAdRequestListener(m_adListener);
        GameFixture::TearDown(); // the engine goes first: its objects leave the world on the way
    }

    /// Opens the gameplay scene for `level` and runs its first frame.
    void openLevel(int level) {
        game::GameContants::currentLevel = level;
        game::GameContants::currentScene = 1;
        ASSERT_TRUE(scenes->loadSceneNow(1));
        frames(1);
        ASSERT_NE(hud(), nullptr);
    }
    /// Switches the level's traffic off (the pools and the path-following vehicles), for tests that
    /// drive or look along the route undisturbed.
    void switchOffTraffic() {
        std::vector<eng::GameObject*> traffic;
        engine->forEachObject([&](eng::GameObject& o) {
            if (o.getComponent<game::MyTrafficController>() ||
                o.getComponent<game::MyVehicleTrafficController>() ||
                o.getComponent<game::VehicleWithPathMover>()) {
                traffic.push_back(&o);
            }
        });
        for (eng::GameObject* o : traffic) {
            o->setActive(false);
        }
    }
    game::HUD* hud() const {
        eng::GameObject* o = engine->findWithTag("HUD");
        return o ? o->getComponent<game::HUD>() : nullptr;
    }
    bool shown(const std::string& path) const {
        eng::GameObject* o = engine->findByPath(path);
        return o && o->activeInHierarchy();
    }
    int adCount(const std::string& op) const {
        int n = 0;
        for (const std::string& a : ads) {
            n += a == op ? 1 : 0;
        }
        return n;
    }
    void seconds(double s) { frames(static_cast<int>(s * 60.0 + 0.5)); }

    eng::BulletPhysicsWorld world;
    eng::BulletVehicleSim sim{world};
    eng::PhysicsSystem physics{&world, &sim};
    std::vector<std::string> ads;

private:
    int m_adListener = 0;
};

inline constexpr const char* kDialogs = "HUD/Dialogs/";

} // namespace level_test
