/*
 * Loads vehicle tuning from JSON on top of existing values, as an all-or-nothing change. Single
 * numbers are driven by a table that pairs each key with a member and an allowed range, while
 * vectors and lists have their own blocks. Everything is written to a working copy, which then has
 * to pass checks between related fields before it replaces the caller's tuning. The first problem
 * found is logged and ends the read.
 */
#include "engine/physics/vehicle_tuning.h"

#include "engine/core/json_number.h"
#include "engine/core/log.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

namespace eng {

namespace {

enum class Range { Any, NonNegative, Positive };

// The pointer to member lets one loop in readVehicleTuning() read, check and store any float
// setting.
struct FloatField {
    const char* name;
    float VehicleTuning::*member;
    Range range;
};

// A new float setting needs a row here to be loadable. Rows are checked in this order, which
// decides which of several bad values is reported; limits that involve two fields do not belong
// here but at the end of readVehicleTuning().
const FloatField kFloatFields[] = {
    {"massKg", &VehicleTuning::massKg, Range::Positive},
    {"centerOfMassHeight", &VehicleTuning::centerOfMassHeight, Range::Any},
    {"centerOfMassForward", &VehicleTuning::centerOfMassForward, Range::Any},
    {"wheelRadius", &VehicleTuning::wheelRadius, Range::Positive},
    {"wheelWidth", &VehicleTuning::wheelWidth, Range::Positive},
    {"suspensionRestLength", &VehicleTuning::suspensionRestLength, Range::Positive},
    {"suspensionMaxTravel", &VehicleTuning::suspensionMaxTravel, Range::NonNegative},
    {"suspensionStiffness", &VehicleTuning::suspensionStiffness, Range::Positive},
    {"suspensionDampingCompression", &VehicleTuning::suspensionDampingCompression, Range::NonNegative},
    {"suspensionDampingRelaxation", &VehicleTuning::suspensionDampingRelaxation, Range::NonNegative},
    {"maxSuspensionForceN", &VehicleTuning::maxSuspensionForceN, Range::Positive},
    {"frictionSlip", &VehicleTuning::frictionSlip, Range::Positive},
    {"rollInfluence", &VehicleTuning::rollInfluence, Range::NonNegative},
    {"idleRpm", &VehicleTuning::idleRpm, Range::Positive},
    {"maxRpm", &VehicleTuning::maxRpm, Range::Positive},
    {"maxPowerKw", &VehicleTuning::maxPowerKw, Range::Positive},
    {"drivetrainEfficiency", &VehicleTuning::drivetrainEfficiency, Range::Positive},
    {"reverseGearRatio", &VehicleTuning::reverseGearRatio, Range::Positive},
    {"finalDriveRatio", &VehicleTuning::finalDriveRatio, Range::Positive},
    {"shiftUpRpm", &VehicleTuning::shiftUpRpm, Range::Positive},
    {"shiftDownRpm", &VehicleTuning::shiftDownRpm, Range::Positive},
    {"shiftCooldownSeconds", &VehicleTuning::shiftCooldownSeconds, Range::NonNegative},
    {"maxSpeedKmh", &VehicleTuning::maxSpeedKmh, Range::Positive},
    {"maxReverseSpeedKmh", &VehicleTuning::maxReverseSpeedKmh, Range::Positive},
    {"brakeForceN", &VehicleTuning::brakeForceN, Range::NonNegative},
    {"handBrakeForceN", &VehicleTuning::handBrakeForceN, Range::NonNegative},
    {"rollingResistance", &VehicleTuning::rollingResistance, Range::NonNegative},
    {"dragAreaM2", &VehicleTuning::dragAreaM2, Range::NonNegative},
    {"coastBrakeForceN", &VehicleTuning::coastBrakeForceN, Range::NonNegative},
    {"maxSteerLowSpeedDegrees", &VehicleTuning::maxSteerLowSpeedDegrees, Range::NonNegative},
    {"maxSteerHighSpeedDegrees", &VehicleTuning::maxSteerHighSpeedDegrees, Range::NonNegative},
    {"highSpeedSteerKmh", &VehicleTuning::highSpeedSteerKmh, Range::Positive},
    {"steeringSpeedDegreesPerSecond", &VehicleTuning::steeringSpeedDegreesPerSecond, Range::Positive},
    {"stopSpeedKmh", &VehicleTuning::stopSpeedKmh, Range::Positive},
    {"reverseHoldSeconds", &VehicleTuning::reverseHoldSeconds, Range::NonNegative},
    {"crashImpulseNs", &VehicleTuning::crashImpulseNs, Range::Positive},
    {"crashCooldownSeconds", &VehicleTuning::crashCooldownSeconds, Range::NonNegative},
};

// Leaves out untouched when the value cannot be read as a float.
bool readFloat(const nlohmann::json& value, float& out) {
    std::optional<float> v = eng::json_number::as<float>(value);
    if (!v) {
        return false;
    }
    out = *v;
    return true;
}

bool readVec3(const nlohmann::json& value, glm::vec3& out) {
    if (!value.is_array() || value.size() != 3) {
        return false;
    }
    // Collected in a local so that a bad second or third component does not leave out half
    // written.
    glm::vec3 v;
    for (int i = 0; i < 3; ++i) {
        if (!readFloat(value[i], v[i])) {
            return false;
        }
    }
    out = v;
    return true;
}

// A missing key counts as success and keeps the current value; false means that the key is there
// but is not a boolean.
bool readBool(const nlohmann::json& object, const char* key, bool& out) {
    auto it = object.find(key);
    if (it == object.end()) {
        return true;
    }
    if (!it->is_boolean()) {
        return false;
    }
    out = it->get<bool>();
    return true;
}

} // namespace

bool readVehicleTuning(const nlohmann::json& json, VehicleTuning& tuning, std::string_view source) {
    // Returns false itself, so that each check can log and leave in one statement.
    auto fail = [&](const std::string& field, const char* problem) {
        logError("{}: vehicle tuning field '{}' {}", source, field, problem);
        return false;
    };
    if (!json.is_object()) {
        return fail("(root)", "is not an object");
    }
    // All writes below go to this copy, so an early return leaves the caller's tuning as it was.
    VehicleTuning t = tuning;
    for (const FloatField& f : kFloatFields) {
        auto it = json.find(f.name);
        if (it == json.end()) {
            continue;
        }
        float v = 0.0f;
        if (!readFloat(*it, v)) {
            return fail(f.name, "is not a number");
        }
        if (f.range == Range::Positive && !(v > 0.0f)) {
            return fail(f.name, "must be greater than 0");
        }
        if (f.range == Range::NonNegative && v < 0.0f) {
            return fail(f.name, "must not be negative");
        }
        t.*f.member = v;
    }
    if (auto it = json.find("chassisHalfExtents"); it != json.end()) {
        // The size test relies on the read having succeeded, so the order of the two conditions
        // matters. A non-positive size may already be in t by then, but t is dropped on failure.
        if (!readVec3(*it, t.chassisHalfExtents) ||
            glm::any(glm::lessThanEqual(t.chassisHalfExtents, glm::vec3(0.0f)))) {
            return fail("chassisHalfExtents", "must be three positive numbers");
        }
    }
    if (auto it = json.find("gearRatios"); it != json.end()) {
        // A list given in the JSON replaces the old one as a whole; two ratios over the default
        // four leave a two-speed gearbox.
        std::vector<float> ratios;
        if (!it->is_array() || it->empty()) {
            return fail("gearRatios", "must be a non-empty array");
        }
        for (size_t i = 0; i < it->size(); ++i) {
            float r = 0.0f;
            if (!readFloat((*it)[i], r) || !(r > 0.0f)) {
                return fail("gearRatios[" + std::to_string(i) + "]", "must be a number greater than 0");
            }
            ratios.push_back(r);
        }
        t.gearRatios = ratios;
    }
    if (auto it = json.find("torqueCurve"); it != json.end()) {
        std::vector<TorquePoint> curve;
        if (!it->is_array() || it->empty()) {
            return fail("torqueCurve", "must be a non-empty array");
        }
        for (size_t i = 0; i < it->size(); ++i) {
            const auto& p = (*it)[i];
            TorquePoint point;
            // The shape tests come first because they guard p[0] and p[1], and both reads must
            // succeed before their values are compared. Rpm must rise strictly, since torqueAt()
            // walks the points in order: [[700, 600], [700, 650]] fails at torqueCurve[1].
            if (!p.is_array() || p.size() != 2 || !readFloat(p[0], point.rpm) ||
                !readFloat(p[1], point.torqueNm) || point.torqueNm < 0.0f ||
                (!curve.empty() && point.rpm <= curve.back().rpm)) {
                return fail("torqueCurve[" + std::to_string(i) + "]", "must be [rpm, Nm] with rising rpm");
            }
            curve.push_back(point);
        }
        t.torqueCurve = curve;
    }
    if (auto it = json.find("wheels"); it != json.end()) {
        std::vector<VehicleWheelTuning> wheels;
        if (!it->is_array() || it->empty()) {
            return fail("wheels", "must be a non-empty array");
        }
        for (size_t i = 0; i < it->size(); ++i) {
            const auto& w = (*it)[i];
            std::string name = "wheels[" + std::to_string(i) + "]";
            // Starts from the defaults, not from the wheel that had this index before, so an
            // omitted flag means false.
            VehicleWheelTuning wheel;
            // The contains() test is needed because operator[] on a const JSON object must not be
            // given a missing key.
            if (!w.is_object() || !w.contains("position") || !readVec3(w["position"], wheel.position)) {
                return fail(name + ".position", "must be [x, y, z]");
            }
            if (!readBool(w, "steered", wheel.steered) || !readBool(w, "driven", wheel.driven) ||
                !readBool(w, "handBrake", wheel.handBrake)) {
                return fail(name, "has a flag that is not true or false");
            }
            wheels.push_back(wheel);
        }
        t.wheels = wheels;
    }
    // Checked after all fields are read, as one value of a pair may come from the JSON and the
    // other from the existing tuning. An idleRpm of 2400 alone fails against the default maxRpm of
    // 2300, and the error names maxRpm although that key was absent.
    if (t.maxRpm <= t.idleRpm) {
        return fail("maxRpm", "must be above idleRpm");
    }
    // With overlapping thresholds one engine speed could call for both a higher and a lower gear,
    // and the gearbox would keep hunting. Equal values are refused too.
    if (t.shiftUpRpm <= t.shiftDownRpm) {
        return fail("shiftUpRpm", "must be above shiftDownRpm");
    }
    // The one place where the caller's tuning changes, reached after every check has passed.
    tuning = t;
    return true;
}

} // namespace eng
