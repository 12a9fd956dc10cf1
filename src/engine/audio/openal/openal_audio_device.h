#pragma once
#include "engine/audio/audio_device.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace eng {

/// Plays voices through OpenAL Soft: one source per voice, one buffer per clip (shared by every voice
/// that plays the clip, and freed once no one holds the clip any more). Voices are not positioned in
/// space: sources are listener-relative at the origin, so a clip plays as recorded.
class OpenAlAudioDevice final : public AudioDevice {
public:
    /// Opens the named output device (nullptr: the system default) and makes its context current.
    /// Returns nullptr and logs one warning line when no device or context can be had, e.g. on a
    /// machine without a sound card; the caller then uses NullAudioDevice.
    static std::unique_ptr<OpenAlAudioDevice> open(const char* deviceName = nullptr);

    ~OpenAlAudioDevice() override;

    std::string_view backendName() const override { return "openal"; }
    /// The name OpenAL gives the opened output device.
    const std::string& deviceName() const { return m_deviceName; }
    /// Buffers currently uploaded (one per distinct live clip that was put on a voice).
    size_t bufferCount() const { return m_buffers.size(); }
    /// The OpenAL source name of a voice (0 when the voice is unknown or has no source); for diagnostics.
    unsigned sourceOf(VoiceId voice) const;
    /// False once the output device was lost (unplugged); voices then keep time as the null device's do.
    bool isConnected() const { return !m_disconnected; }

protected:
    void onCreate(VoiceId voice) override;
    void onDestroy(VoiceId voice) override;
    void onClip(VoiceId voice, const VoiceState& state) override;
    void onGain(VoiceId voice, const VoiceState& state) override;
    void onPitch(VoiceId voice, const VoiceState& state) override;
    void onLoop(VoiceId voice, const VoiceState& state) override;
    void onPlay(VoiceId voice, const VoiceState& state) override;
    void onStop(VoiceId voice) override;
    void onUpdate(double dtSeconds) override;

private:
    struct Buffer {
        std::weak_ptr<const AudioClip> clip;
        unsigned name = 0;
    };

    OpenAlAudioDevice(void* device, void* context, std::string deviceName);
    unsigned bufferFor(const AudioClipPtr& clip);
    void releaseUnusedBuffers();
    void checkError(const char* what);

    // ALCdevice* and ALCcontext*, kept opaque so users of this header need no OpenAL headers (the
    // struct names behind those typedefs differ between OpenAL Soft versions).
    void* m_device;
    void* m_context;
    std::string m_deviceName;
    std::unordered_map<VoiceId, unsigned> m_sources;
    std::unordered_map<const AudioClip*, Buffer> m_buffers;
    bool m_canDetectDisconnect = false;
    bool m_disconnected = false;
    bool m_reportedError = false;
};

/// The OpenAL device when one opens, otherwise a NullAudioDevice (after the one warning line).
std::unique_ptr<AudioDevice> openAudioDeviceOrNull(const char* deviceName = nullptr);

} // namespace eng
