// Audio timings: reading a music-sized WAV from memory, and one frame of the null device with many
// voices (the per-frame cost every headless run pays).
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_device.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

eng::AudioClipPtr makeClip(double seconds, int channels) {
    std::vector<int16_t> samples(static_cast<size_t>(seconds * 44100) * static_cast<size_t>(channels));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
    }
    return eng::AudioClip::fromSamples("bench", 44100, channels, std::move(samples));
}

void BM_ParseWavThirtySecondsStereo(benchmark::State& state) {
    const auto bytes = makeClip(30.0, 2)->toWavBytes();
    for (auto _ : state) {
        auto clip = eng::AudioClip::parseWav(bytes, "music");
        benchmark::DoNotOptimize(clip);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseWavThirtySecondsStereo)->Unit(benchmark::kMillisecond);

void BM_NullDeviceFrame(benchmark::State& state) {
    eng::NullAudioDevice device;
    auto clip = makeClip(0.5, 1);
    std::vector<eng::VoiceId> voices;
    for (int i = 0; i < state.range(0); ++i) {
        voices.push_back(device.createVoice());
        device.setClip(voices.back(), clip);
        device.setLoop(voices.back(), i % 2 == 0);
    }
    int frame = 0;
    for (auto _ : state) {
        // Restart a voice each frame, as effects do, and move the engine voice's pitch.
        device.play(voices[static_cast<size_t>(frame) % voices.size()]);
        device.setPitch(voices[0], 1.0f + 0.001f * static_cast<float>(frame % 1000));
        device.update(1.0 / 60.0);
        ++frame;
    }
}
BENCHMARK(BM_NullDeviceFrame)->Arg(8)->Arg(64);

} // namespace
