// Input timings: publishing one frame of input (every key, pad and a hand of touches), and the
// per-frame reads a scene makes by key name and through the driving-keys view.
#include "engine/input/input.h"
#include "engine/vehicle/driving_keys.h"

#include <benchmark/benchmark.h>

namespace {

void BM_InputAdvanceFrameWithTouches(benchmark::State& state) {
    eng::Input input;
    input.setPadConnected(true, "bench pad");
    const int touches = static_cast<int>(state.range(0));
    for (int i = 0; i < touches; ++i) {
        input.touchDown(i, 10.0f * i, 20.0f);
    }
    input.pressKey("up");
    float x = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < touches; ++i) {
            input.touchMove(i, x + i, 20.0f);
        }
        input.setPadAxis(eng::PadAxis::LeftX, 0.5f);
        input.advanceFrame(1.0 / 60.0);
        x += 1.0f;
        benchmark::DoNotOptimize(input.touches().data());
    }
}
BENCHMARK(BM_InputAdvanceFrameWithTouches)->Arg(0)->Arg(5);

void BM_InputReadsByName(benchmark::State& state) {
    eng::Input input;
    input.pressKey("escape");
    input.advanceFrame(1.0 / 60.0);
    for (auto _ : state) {
        // What a dozen components checking keys and the back key cost per frame.
        bool any = false;
        for (int i = 0; i < 12; ++i) {
            any |= input.backKeyPressed() || input.keyDown("space") || input.keyHeld("f11");
        }
        benchmark::DoNotOptimize(any);
        benchmark::DoNotOptimize(eng::DrivingKeys::read(input));
    }
}
BENCHMARK(BM_InputReadsByName);

} // namespace
