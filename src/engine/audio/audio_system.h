#pragma once
#include "engine/audio/audio_device.h"
#include "engine/core/engine_system.h"

namespace eng {

/// Connects sound sources to the program's audio device and advances it every frame.
class AudioSystem : public EngineSystem {
public:
    explicit AudioSystem(AudioDevice& device) : m_device(device) {}
    AudioDevice& device() { return m_device; }
    void render(Engine& engine) override;

private:
    AudioDevice& m_device;
};

} // namespace eng
