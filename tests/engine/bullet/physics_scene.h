/*
 * Gives physics tests a complete engine to run: a world, a vehicle simulation on it, the physics
 * system that joins both to game objects, and helpers that make objects and boxes and run frames.
 * The world type is a template parameter, so the same scene runs on plain Bullet or on the
 * counting wrapper. TriggerLog is a component that tests attach to see which trigger hooks were
 * called, about whom and at which tick.
 */
#pragma once
#include "counting_world.h"
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/bullet/bullet_physics_world.h"
#include "engine/physics/bullet/bullet_vehicle_sim.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/rigidbody.h"

#include <string>
#include <vector>

namespace physics_test {

/// Records every trigger report it gets, with the other collider's object, tag and the physics tick.
class TriggerLog : public eng::Component {
public:
    // Name and tag are copied as text, so an entry stays readable after the collider it tells of
    // is destroyed.
    struct Entry {
        eng::TriggerPhase phase;
        std::string other; // the other collider's object name
        std::string tag;
        int64_t tick;
    };
    std::vector<Entry> entries;

    void onTriggerEnter(eng::Collider& c) override { add(eng::TriggerPhase::Enter, c); }
    void onTriggerStay(eng::Collider& c) override { add(eng::TriggerPhase::Stay, c); }
    void onTriggerExit(eng::Collider& c) override { add(eng::TriggerPhase::Exit, c); }

    // An empty `other` matches every object.
    int count(eng::TriggerPhase phase, const std::string& other = {}) const {
        int n = 0;
        for (const Entry& e : entries) {
            n += e.phase == phase && (other.empty() || e.other == other) ? 1 : 0;
        }
        return n;
    }
    /// Entries about one other collider's object, in order.
    std::vector<Entry> about(const std::string& other) const {
        std::vector<Entry> out;
        for (const Entry& e : entries) {
            if (e.other == other) {
                out.push_back(e);
            }
        }
        return out;
    }

    static void describe(eng::TypeBuilder<TriggerLog>& t) { t.name("TriggerLog"); }

private:
    void add(eng::TriggerPhase phase, eng::Collider& c) {
        entries.push_back(
            {phase, c.gameObject().name(), c.gameObject().tag(), engine().time().physicsTicks()});
    }
};

inline eng::Registry& registry() {
    // Built once, on first use, and shared by the scenes that take the default. TriggerLog is
    // added so that scene files can name it.
    static eng::Registry r = [] {
        eng::Registry reg;
        eng::registerPhysicsTypes(reg);
        reg.add<TriggerLog>();
        return reg;
    }();
    return r;
}

inline eng::BulletPhysicsWorld& bulletOf(eng::BulletPhysicsWorld& world) {
    return world;
}
// CountingWorld is no BulletPhysicsWorld itself, so the vehicle simulation gets the one inside it.
inline eng::BulletPhysicsWorld& bulletOf(CountingWorld& world) {
    return world.inner();
}

/// An engine with a PhysicsSystem on a Bullet world (or one that counts the calls made to it) and a
/// vehicle simulation, stepped by 1/60 s frames.
template <class World>
struct PhysicsSceneOn {
    eng::QuietConsole quietConsole;
    explicit PhysicsSceneOn(eng::Registry& types = registry()) : engine(types) {
        // A process-wide setting: a test that points it elsewhere has to put it back.
        eng::Assets::setDirectories(BUSGAME_SOURCE_DIR "/assets", BUSGAME_GENERATED_DIR);
        engine.addSystem(&physics);
    }

    eng::GameObject* object(const std::string& name, eng::GameObject* parent = nullptr,
                            glm::vec3 position = glm::vec3(0.0f)) {
        eng::GameObject* o = engine.createObject(name, parent);
        o->transform().setLocalPosition(position);
        return o;
    }
    eng::BoxCollider* box(eng::GameObject* o, glm::vec3 size, bool trigger = false) {
        auto* c = o->addComponent<eng::BoxCollider>();
        c->size = size;
        c->setTrigger(trigger);
        return c;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            // A frame is shorter than a 0.02 s step: 60 frames make about 50 steps, and a single
            // frame may make none.
            engine.runFrame(1.0 / 60.0);
        }
    }
    // Adding 0.5 rounds to the nearest frame: 0.5 s gives 30.
    void seconds(double s) { frames(static_cast<int>(s * 60.0 + 0.5)); }

    // The order of these members matters: each uses those above it. The engine comes last and so
    // is destroyed first, while the system and world its components use still exist.
    World world;
    eng::BulletVehicleSim sim{bulletOf(world)};
    eng::PhysicsSystem physics{&world, &sim};
    eng::Engine engine;
};

using PhysicsScene = PhysicsSceneOn<eng::BulletPhysicsWorld>;

} // namespace physics_test
