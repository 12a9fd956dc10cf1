#pragma once
#include "engine/physics/bullet/bullet_physics_world.h"
#include "engine/physics/vehicle_drivetrain.h"
#include "engine/physics/vehicle_sim.h"

#include <map>
#include <memory>

class btRaycastVehicle;
class btRigidBody;

namespace eng {

/// VehicleSim on Bullet's btRaycastVehicle. Hooks into the world's sub-steps: before each one the
/// drivetrain turns the inputs into engine, brake and steering values for the wheels. Must be
/// destroyed before its world.
class BulletVehicleSim final : public VehicleSim, private BulletStepListener {
public:
    explicit BulletVehicleSim(BulletPhysicsWorld& world);
    ~BulletVehicleSim() override;
    BulletVehicleSim(const BulletVehicleSim&) = delete;
    BulletVehicleSim& operator=(const BulletVehicleSim&) = delete;

    VehicleId createVehicle(BodyId body, const VehicleTuning& tuning) override;
    void destroyVehicle(VehicleId vehicle) override;
    bool hasVehicle(VehicleId vehicle) const override { return m_vehicles.count(vehicle.value) != 0; }
    void setInput(VehicleId vehicle, const VehicleInput& input) override;
    void startEngine(VehicleId vehicle) override;
    void stopEngine(VehicleId vehicle) override;
    VehicleState state(VehicleId vehicle) const override;
    VehicleState drivingState(VehicleId vehicle) const override;
    const std::vector<VehicleEvent>& events(VehicleId vehicle) const override;

private:
    struct Vehicle;

    void beforeStep() override;
    void beforeSubstep(float substepSeconds) override;
    void afterStep() override;
    void bodyDestroyed(BodyId body) override;
    void driveSubstep(Vehicle& vehicle, float seconds);
    float contactImpulse(const btRigidBody* chassis) const;
    void removeVehicle(Vehicle& vehicle);

    BulletPhysicsWorld& m_world;
    std::unique_ptr<btRigidBody> m_fixedGround; // handed to Bullet as the wheels' ground object
    std::map<uint32_t, std::unique_ptr<Vehicle>> m_vehicles;
    uint32_t m_nextId = 1;
    int m_substepIndex = 0;
    std::vector<VehicleEvent> m_noEvents;
};

} // namespace eng
