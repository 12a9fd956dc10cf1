#include "bus_test_support.h"

#include "engine/vehicle/drivable_vehicle.h"
#include "game/level/hud.h"

using bus_test::BusFixture;

namespace {

class BusTemplates : public BusFixture {
protected:
    // Uses EXPECT because the ASSERT macros can't return from a function that yields a value. A
    // failed spawn therefore reaches the caller as null.
    eng::GameObject* spawn(const std::string& name, glm::vec3 position = glm::vec3(0.0f)) {
        eng::GameObject* o = scenes->instantiate(name, position);
        EXPECT_NE(o, nullptr) << name;
        return o;
    }
};

TEST_F(BusTemplates, TheCityBusHasItsPartsWhereTheStopAndThePassengersNeedThem) {
    eng::GameObject* bus = spawn("city_bus", {0, 0, -40});
    ASSERT_NE(bus, nullptr);
    EXPECT_TRUE(bus->compareTag("Player"));
    EXPECT_NE(bus->getComponent<eng::Rigidbody>(), nullptr);
    EXPECT_NE(bus->getComponent<eng::DrivableVehicle>(), nullptr);
    auto* vc = bus->getComponent<game::VehicleController>();
    ASSERT_NE(vc, nullptr);

    // "Vehicle" colliders exactly two levels below the root, and nowhere else.
    int vehicleColliders = 0;
    // The ASSERT inside the lambda leaves just the lambda, so a "Vehicle" object without a parent
    // is reported and the walk goes on with the next object.
    bus->engine().forEachObject([&](eng::GameObject& o) {
        if (o.compareTag("Vehicle")) {
            ASSERT_NE(o.parent(), nullptr);
            EXPECT_EQ(o.parent()->parent(), bus) << o.path();
            EXPECT_NE(o.getComponent<eng::BoxCollider>(), nullptr) << o.path();
            ++vehicleColliders;
        }
    });
    EXPECT_GE(vehicleColliders, 4);

    ASSERT_EQ(vc->VehicleBodyColors.size(), 4u);
    ASSERT_NE(vc->BusBody.get(), nullptr);
    ASSERT_NE(vc->BusGlass.get(), nullptr);
    EXPECT_EQ(vc->BusBody->mesh(), "bus_body");
    EXPECT_EQ(vc->BusGlass->mesh(), "bus_glass");
    ASSERT_EQ(vc->doorOpenCloseAnimatior.size(), 4u);
    for (const auto& controller : vc->doorOpenCloseAnimatior) {
        EXPECT_TRUE(controller) << controller.name;
    }
    ASSERT_GE(vc->doors.size(), 2u);
    for (const eng::ObjectRef& door : vc->doors) {
        ASSERT_TRUE(door);
        EXPECT_NE(door->getComponent<eng::Animator>(), nullptr) << door->path();
        EXPECT_NE(door->getComponentInChildren<eng::MeshRenderer>(), nullptr) << door->path();
    }
    ASSERT_TRUE(vc->vehicleEneterencePaths);
    EXPECT_EQ(vc->vehicleEneterencePaths->name(), "EntrancePaths");
    EXPECT_GE(vc->seatCount(), 4);
    // One occupied flag per seat: seat s is flag s here and child s of the entrance paths below.
    EXPECT_EQ(vc->ocupiedSeatList.size(), static_cast<size_t>(vc->seatCount()));
    for (int s = 0; s < vc->seatCount(); ++s) {
        auto* path =
            vc->vehicleEneterencePaths->child(static_cast<size_t>(s))->getComponent<eng::WaypointPath>();
        ASSERT_NE(path, nullptr);
        ASSERT_GE(path->waypointCount(), 2);
        // Each seat path starts outside the kerb side (-X) and ends inside the body.
        const glm::vec3 door = path->gameObject().child(0)->transform().localPosition();
        // The last waypoint is the seat itself; with 3 waypoints it is child 2.
        const glm::vec3 seat = path->gameObject()
                                   .child(static_cast<size_t>(path->waypointCount() - 1))
                                   ->transform()
                                   .localPosition();
        EXPECT_LT(door.x, -1.25f) << "seat " << s;
        EXPECT_LT(std::abs(seat.x), 1.2f) << "seat " << s;
        EXPECT_LT(std::abs(seat.z), 6.0f) << "seat " << s;
    }
}

TEST_F(BusTemplates, TheBusDoorsSlideAlongTheSideAndBackAndTheColourFollowsTheChosenBus) {
    // Chosen before the spawn, so the bus can take colour index 2 in its first frame. The fixture
    // resets this static state before each test.
    game::GameContants::currentVehicle = 2;
    eng::GameObject* bus = spawn("city_bus", {0, 0, -40});
    ASSERT_NE(bus, nullptr);
    // There is no ground in this test, so a dynamic body would fall and spoil the door positions,
    // which are compared in world space.
    bus->getComponent<eng::Rigidbody>()->setKinematic(true);
    auto* vc = bus->getComponent<game::VehicleController>();
    frames(1);
    EXPECT_EQ(vc->BusBody->color(), vc->VehicleBodyColors[2].toColor());
    EXPECT_EQ(vc->BusGlass->color(), vc->VehicleBodyColors[2].toColor());

    std::vector<glm::vec3> closed;
    for (const eng::ObjectRef& door : vc->doors) {
        closed.push_back(door->transform().position());
        // The leaf mesh is modelled in the bus's frame: closed, it sits just outside the kerb side.
        const eng::Transform& leaf = door->findChild("Leaf")->transform();
        EXPECT_LT(glm::distance(leaf.position(), bus->transform().position() + glm::vec3(-0.04f, 0, 0)),
                  1e-3f);
        // The absolute value is taken because a quaternion and its negative describe the same
        // rotation; a dot product near 1 or -1 means equal orientation.
        EXPECT_GT(std::abs(glm::dot(leaf.rotation(), bus->transform().rotation())), 0.9999f);
    }
    vc->OpenDoors();
    seconds(1.0);
    for (size_t i = 0; i < vc->doors.size(); ++i) {
        const glm::vec3 moved = vc->doors[i]->transform().position() - closed[i];
        // The sign is dropped so that a door may slide either way along the bus, as long as it
        // travels about 1 m.
        EXPECT_NEAR(std::abs(moved.z), 1.0f, 0.02f) << "door " << i << " slides along the bus";
        EXPECT_NEAR(moved.x, 0.0f, 0.01f) << "door " << i << " stays against the side";
    }
    vc->CloseDoors();
    seconds(1.0);
    for (size_t i = 0; i < vc->doors.size(); ++i) {
        EXPECT_LT(glm::distance(vc->doors[i]->transform().position(), closed[i]), 0.01f) << "door " << i;
    }
}

TEST_F(BusTemplates, TheStopAndThePassengerCarryWhatTheExchangeUses) {
    eng::GameObject* stop = spawn("bus_stop");
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(stop->compareTag("ParkingLot"));
    EXPECT_NE(stop->getComponent<game::ParkingController>(), nullptr);
    EXPECT_NE(stop->getComponent<eng::MiniMapMarker>(), nullptr);
    auto* zone = stop->getComponent<eng::BoxCollider>();
    ASSERT_NE(zone, nullptr);
    EXPECT_TRUE(zone->isTrigger);
    ASSERT_GE(stop->childCount(), 3u);
    // The position among the children is checked as well as the name, so inserting a child before
    // "Touch" breaks this.
    EXPECT_EQ(stop->child(2)->name(), "Touch");
    EXPECT_NE(stop->findChild("Shelter"), nullptr);
    EXPECT_NE(stop->findChild("ZoneOutline"), nullptr);

    eng::GameObject* p = spawn("passenger", {-5, 0, 0});
    ASSERT_NE(p, nullptr);
    auto* animator = p->getComponent<eng::Animator>();
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->controllerName(), "passenger");
    EXPECT_NE(p->getComponent<eng::CapsuleCollider>(), nullptr);
    EXPECT_NE(p->getComponent<eng::SplineMover>(), nullptr);
    EXPECT_NE(p->getComponent<game::PassengerArrival>(), nullptr);
    for (const char* part : {"Body", "ArmL", "ArmR", "LegL", "LegR"}) {
        EXPECT_NE(p->findChild(part), nullptr) << part;
    }
}

TEST_F(BusTemplates, PassengersBoardTheCityBusAtABusStopAndGetOffAtTheNext) {
    eng::GameObject* ground = engine->createObject("Ground");
    ground->transform().setPosition({0, -0.5f, 50});
    // The box is 1 high and centred at y = -0.5, so its top is at y = 0. In z it spans 50 - 150 to
    // 50 + 150, from -100 to 200, which covers the start and both stops.
    ground->addComponent<eng::BoxCollider>()->size = {100, 1, 300};
    eng::GameObject* first = spawn("bus_stop");
    eng::GameObject* second = spawn("bus_stop", {0, 0, 100});
    // Starts inactive, so that finding it active later shows that the first stop handed over to
    // it.
    second->setActive(false);
    auto* firstStop = first->getComponent<game::ParkingController>();
    auto* secondStop = second->getComponent<game::ParkingController>();
    firstStop->nextParkingLot = second;
    std::vector<eng::GameObject*> riders;
    for (int i = 0; i < 3; ++i) {
        riders.push_back(spawn("passenger", {-5.5f, 0.12f, -3.0f + 2.0f * static_cast<float>(i)}));
        firstStop->passengersUp.push_back(riders.back());
    }
    secondStop->passengersDown = {riders[0], riders[2]};

    eng::GameObject* bus = spawn("city_bus", {0, 0, -40});
    bus->getComponent<eng::Rigidbody>()->setKinematic(true);
    hud->bus = bus;
    frames(2);
    bus->transform().setPosition({0, 0, 0});
    // A result below the limit means the condition was met before time ran out.
    ASSERT_LT(runUntil([&] { return hud->doorCloses == 1; }, 40.0), 40.0);
    EXPECT_EQ(firstStop->upCounter, 3);
    for (eng::GameObject* p : riders) {
        // A seated rider hangs three levels below the root, one below the level where the
        // "Vehicle" colliders sit.
        EXPECT_EQ(p->parent()->parent()->parent(), bus) << p->name();
        EXPECT_EQ(p->getComponent<eng::Animator>()->getBool("isSitting"), true) << p->name();
    }
    EXPECT_TRUE(second->activeSelf());

    // Drive on to the second stop.
    bus->transform().setPosition({0, 0, 100});
    // The second stop has no next stop set, so finishing there leads to the level-complete request
    // that ends this wait.
    ASSERT_LT(runUntil([&] { return !hud->completeDelays.empty(); }, 40.0), 40.0)
        << "colliders inside the second stop: " << secondStop->triggerCounter;
    EXPECT_EQ(secondStop->downCounter, 2);
    EXPECT_EQ(riders[0]->parent(), nullptr);
    EXPECT_EQ(riders[2]->parent(), nullptr);
    EXPECT_EQ(riders[1]->parent()->parent()->parent(), bus) << "the third rides on";
    for (eng::GameObject* p : {riders[0], riders[2]}) {
        EXPECT_LT(p->transform().position().x, -1.5f) << p->name() << " is out on the kerb side";
        EXPECT_NEAR(p->transform().position().z, 100.0f, 7.0f) << p->name();
    }
}

TEST_F(BusTemplates, WithTheLevelHudTheBusIsFrozenWhileItsDoorsAreOpenAndTheLastStopEndsTheLevel) {
    engine->destroyImmediate(hudObject);
    eng::GameObject* ground = engine->createObject("Ground");
    ground->transform().setPosition({0, -0.5f, 0});
    ground->addComponent<eng::BoxCollider>()->size = {100, 1, 100};
    eng::GameObject* bus = spawn("city_bus", {0, 0, -30});
    eng::GameObject* levelHud = engine->createObject("LevelHUD");
    levelHud->setTag("HUD");
    auto* realHud = levelHud->addComponent<game::HUD>();
    eng::GameObject* stopObject = spawn("bus_stop");
    auto* stop = stopObject->getComponent<game::ParkingController>();
    stop->passengersUp = {spawn("passenger", {-5.5f, 0, -1}), spawn("passenger", {-5.5f, 0, 1})};
    auto* vc = bus->getComponent<game::VehicleController>();
    auto* body = bus->getComponent<eng::Rigidbody>();
    seconds(1.0); // settle on the wheels
    // Keeps the settled height and changes just z, so the bus enters the zone without being
    // dropped or pushed into the ground.
    bus->transform().setPosition({0, bus->transform().position().y, 0});
    ASSERT_LT(runUntil([&] { return stop->stayCompleted(); }, 10.0), 10.0);
    frames(1);
    EXPECT_TRUE(body->isKinematic());
    EXPECT_EQ(vc->doors[0]->getComponent<eng::Animator>()->controllerName(), "door_open_first");
    // This single stop has no successor, so the level ends once both passengers have boarded.
    ASSERT_LT(runUntil([&] { return realHud->levelEnded(); }, 30.0), 30.0);
    EXPECT_EQ(stop->upCounter, 2);
    EXPECT_FALSE(body->isKinematic()) << "the doors closed and the bus is given back";
    EXPECT_EQ(vc->doors[0]->getComponent<eng::Animator>()->controllerName(), "door_close_first");
}

TEST_F(BusTemplates, TheCityBusStandsAndDrivesOnItsWheels) {
    eng::GameObject* ground = engine->createObject("Ground");
    ground->transform().setPosition({0, -0.5f, 0});
    ground->addComponent<eng::BoxCollider>()->size = {200, 1, 400};
    // Spawned slightly above the road, then given two seconds to settle, so that the later height
    // check compares with a resting position.
    eng::GameObject* bus = spawn("city_bus", {0, 0.3f, 0});
    auto* vehicle = bus->getComponent<eng::DrivableVehicle>();
    seconds(2.0);
    const glm::vec3 rest = bus->transform().position();
    EXPECT_NEAR(rest.y, 0.1f, 0.25f) << "rests on its wheels, body clear of the road";
    EXPECT_NEAR(rest.z, 0.0f, 0.2f);
    vehicle->StartEngine();
    vehicle->setScriptedInput(1.0f, 0.0f, 0.0f);
    seconds(4.0);
    // Two seconds of settling must leave z within 0.2 of zero, so passing 5 comes from the drive
    // and not from rolling.
    EXPECT_GT(bus->transform().position().z, 5.0f) << "drives forwards along +Z";
    EXPECT_NEAR(bus->transform().position().x, 0.0f, 0.5f);
    EXPECT_NEAR(bus->transform().position().y, rest.y, 0.2f);
}

} // namespace
