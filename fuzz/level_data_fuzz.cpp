// The data files a level's objects read besides their templates: the bus's tuning (assets/vehicles),
// the animation clips and controllers of doors, passengers and the menu camera (assets/animations),
// and a tween's parameter table. Each input goes to every reader; a clip that reads is sampled.
#include "fuzz_support.h"

#include "engine/motion/animation_clip.h"
#include "engine/motion/tween.h"
#include "engine/physics/vehicle_tuning.h"

namespace {
void sample(const eng::AnimationClip& clip) {
    for (float t : {-1.0f, 0.0f, 0.25f, clip.durationSeconds, clip.durationSeconds * 3.5f, 1e9f}) {
        const float at = clip.clipTime(t);
        for (const eng::TransformTrack& track : clip.tracks) {
            track.sample(at);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUp();
    std::optional<nlohmann::json> doc = fuzz::parseJson(data, size);
    if (!doc) {
        return 0;
    }
    eng::VehicleTuning tuning;
    eng::readVehicleTuning(*doc, tuning, "fuzz");
    std::string error;
    if (auto clip = eng::parseAnimationClip(*doc, "fuzz", &error)) {
        sample(*clip);
    }
    if (auto controller = eng::parseAnimatorController(*doc, "fuzz", &error)) {
        for (const eng::AnimatorState& state : controller->states) {
            sample(state.clip);
            controller->findState(state.name);
        }
    }
    eng::TweenParams::fromTable(*doc, &error);
    return 0;
}
