/*
 * Turns voice state changes into OpenAL calls. Each voice gets a source in onCreate, and the later
 * hooks look it up through sourceOf, where 0 means there is none and the calls are skipped. onClip
 * finds or uploads the shared buffer through bufferFor, onUpdate copies play state and position
 * back from OpenAL, and releaseUnusedBuffers then drops buffers whose clips are gone. OpenAL keeps
 * errors in a flag until it is read, so code that must know its own result clears the flag first.
 */
#include "engine/audio/openal/openal_audio_device.h"

#include "engine/core/log.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cstdlib>

namespace eng {
namespace {

// OpenAL Soft treats a pitch of 0 as invalid on some versions; a tiny rate holds the voice just as well.
constexpr float kMinAlPitch = 1.0e-4f;

const char* alErrorText(ALenum error) {
    switch (error) {
    case AL_INVALID_NAME:
        return "invalid name";
    case AL_INVALID_ENUM:
        return "invalid enum";
    case AL_INVALID_VALUE:
        return "invalid value";
    case AL_INVALID_OPERATION:
        return "invalid operation";
    case AL_OUT_OF_MEMORY:
        return "out of memory";
    default:
        return "unknown error";
    }
}

ALCdevice* alcDevice(void* device) {
    return static_cast<ALCdevice*>(device);
}
ALCcontext* alcContext(void* context) {
    return static_cast<ALCcontext*>(context);
}

} // namespace

// Each failure undoes what was opened before it, the context ahead of the device. On success the
// new object owns both handles. The log level is set without overwriting, so a value already in
// the environment wins.
std::unique_ptr<OpenAlAudioDevice> OpenAlAudioDevice::open(const char* deviceName) {
    // OpenAL Soft prints its own lines to stderr when a back end fails; the warning below says it once.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    ALCdevice* device = alcOpenDevice(deviceName);
    if (!device) {
        logWarning("Audio: no sound device could be opened ({}); sound is off",
                   deviceName ? deviceName : "default");
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
        if (context) {
            alcDestroyContext(context);
        }
        alcCloseDevice(device);
        logWarning("Audio: the sound device opened but no OpenAL context could be made; sound is off");
        return nullptr;
    }
    const ALCchar* specifier = alcGetString(device, ALC_DEVICE_SPECIFIER);
    // alcGetString may give null, and a std::string must not be built from null.
    std::string name = specifier ? specifier : "unknown";
    // The constructor is private, so std::make_unique cannot reach it.
    auto result = std::unique_ptr<OpenAlAudioDevice>(new OpenAlAudioDevice(device, context, name));
    logInfo("Audio: OpenAL output on '{}'", name);
    return result;
}

OpenAlAudioDevice::OpenAlAudioDevice(void* device, void* context, std::string deviceName)
    : m_device(device), m_context(context), m_deviceName(std::move(deviceName)) {
    m_canDetectDisconnect = alcIsExtensionPresent(alcDevice(m_device), "ALC_EXT_disconnect") == ALC_TRUE;
    alListenerf(AL_GAIN, 1.0f);
    // Drops an error left by the set-up, so the first later check does not blame another call for
    // it.
    alGetError();
}

OpenAlAudioDevice::~OpenAlAudioDevice() {
    // The deletes below act on the current context, so this one is made current first.
    alcMakeContextCurrent(alcContext(m_context));
    // Sources go before buffers: OpenAL refuses to delete a buffer that is still attached to a
    // source.
    for (auto& [voice, source] : m_sources) {
        if (source != 0) {
            alSourceStop(source);
            alDeleteSources(1, &source);
        }
    }
    for (auto& [clip, buffer] : m_buffers) {
        alDeleteBuffers(1, &buffer.name);
    }
    alGetError();
    // The context is released before it is destroyed, and destroyed before its device is closed,
    // since a device with a living context cannot be closed.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(alcContext(m_context));
    alcCloseDevice(alcDevice(m_device));
}

// Reads and so clears the error flag on every call, even after the one report, which keeps an old
// error from showing up in a later check. onCreate shares m_reportedError, so whichever fails
// first uses up the single report.
void OpenAlAudioDevice::checkError(const char* what) {
    ALenum error = alGetError();
    if (error != AL_NO_ERROR && !m_reportedError) {
        // Reported once: a failing driver would otherwise flood the log every frame.
        m_reportedError = true;
        logError("Audio: OpenAL {} failed: {}", what, alErrorText(error));
    }
}

unsigned OpenAlAudioDevice::sourceOf(VoiceId voice) const {
    auto it = m_sources.find(voice);
    return it == m_sources.end() ? 0u : it->second;
}

void OpenAlAudioDevice::onCreate(VoiceId voice) {
    ALuint source = 0;
    // Clears an older error, so the test after alGenSources sees only that call's result.
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) {
        // Out of sources: the voice keeps its state and time but makes no sound.
        source = 0;
        if (!m_reportedError) {
            m_reportedError = true;
            logError("Audio: OpenAL has no source left for a new voice; that voice is silent");
        }
    } else {
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
        checkError("source set-up");
    }
    // A 0 is stored too: the voice is then known but silent, and onUpdate advances its clock by
    // dtSeconds.
    m_sources[voice] = source;
}

void OpenAlAudioDevice::onDestroy(VoiceId voice) {
    auto it = m_sources.find(voice);
    if (it == m_sources.end()) {
        return;
    }
    if (it->second != 0) {
        alSourceStop(it->second);
        alSourcei(it->second, AL_BUFFER, 0);
        alDeleteSources(1, &it->second);
        checkError("source delete");
    }
    m_sources.erase(it);
}

// The map key is the clip's raw address, and the weak_ptr proves that the address still belongs to
// the same clip. Returns 0 when OpenAL fails and stores no entry then, so the next onClip with
// that clip tries again.
unsigned OpenAlAudioDevice::bufferFor(const AudioClipPtr& clip) {
    auto it = m_buffers.find(clip.get());
    if (it != m_buffers.end()) {
        if (it->second.clip.lock() == clip) {
            return it->second.name;
        }
        // A freed clip's address was reused by a new one: its old buffer is unused (voices hold their clips).
        alDeleteBuffers(1, &it->second.name);
        m_buffers.erase(it);
    }
    ALuint buffer = 0;
    alGetError();
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) {
        checkError("buffer creation");
        return 0;
    }
    const ALenum format = clip->channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    const auto& samples = clip->samples();
    // The size is in bytes, not samples: 44100 samples of 16 bits give 88200.
    alBufferData(buffer, format, samples.data(), static_cast<ALsizei>(samples.size() * sizeof(int16_t)),
                 clip->sampleRate());
    if (ALenum error = alGetError(); error != AL_NO_ERROR) {
        logError("Audio: clip '{}' could not be uploaded to OpenAL: {}", clip->name(), alErrorText(error));
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    m_buffers[clip.get()] = Buffer{clip, buffer};
    return buffer;
}

void OpenAlAudioDevice::releaseUnusedBuffers() {
    for (auto it = m_buffers.begin(); it != m_buffers.end();) {
        if (it->second.clip.expired()) {
            alDeleteBuffers(1, &it->second.name);
            it = m_buffers.erase(it);
        } else {
            ++it;
        }
    }
}

void OpenAlAudioDevice::onClip(VoiceId voice, const VoiceState& state) {
    ALuint source = sourceOf(voice);
    if (source == 0) {
        return;
    }
    // OpenAL does not let the buffer of a playing source change, so the source stops first. Buffer
    // 0 means none, which is also what the source is left with when the clip is null or its upload
    // failed.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    if (state.clip) {
        alSourcei(source, AL_BUFFER, static_cast<ALint>(bufferFor(state.clip)));
    }
    checkError("clip change");
}

void OpenAlAudioDevice::onGain(VoiceId voice, const VoiceState& state) {
    if (ALuint source = sourceOf(voice)) {
        // Mute only sets the gain to 0 and leaves state.volume alone, so unmuting brings the old
        // volume back.
        alSourcef(source, AL_GAIN, state.mute ? 0.0f : state.volume);
        checkError("gain change");
    }
}

void OpenAlAudioDevice::onPitch(VoiceId voice, const VoiceState& state) {
    if (ALuint source = sourceOf(voice)) {
        alSourcef(source, AL_PITCH, std::max(state.pitch, kMinAlPitch));
        checkError("pitch change");
    }
}

void OpenAlAudioDevice::onLoop(VoiceId voice, const VoiceState& state) {
    if (ALuint source = sourceOf(voice)) {
        alSourcei(source, AL_LOOPING, state.loop ? AL_TRUE : AL_FALSE);
        checkError("loop change");
    }
}

void OpenAlAudioDevice::onPlay(VoiceId voice, const VoiceState& state) {
    if (ALuint source = sourceOf(voice)) {
        // The rewind makes a source that is already playing start again from the beginning.
        alSourceRewind(source);
        alSourcePlay(source);
        checkError("play");
    }
}

void OpenAlAudioDevice::onStop(VoiceId voice) {
    if (ALuint source = sourceOf(voice)) {
        alSourceStop(source);
        alSourceRewind(source);
        checkError("stop");
    }
}

void OpenAlAudioDevice::onUpdate(double dtSeconds) {
    // The loss is noticed once and is final: m_disconnected is not reset, and from then on the
    // clocks of the voices run on dtSeconds instead of on OpenAL.
    if (m_canDetectDisconnect && !m_disconnected) {
        ALCint connected = ALC_TRUE;
        alcGetIntegerv(alcDevice(m_device), ALC_CONNECTED, 1, &connected);
        if (connected != ALC_TRUE) {
            m_disconnected = true;
            logWarning("Audio: the sound device '{}' was lost; sound is off", m_deviceName);
        }
    }
    if (m_disconnected) {
        advanceClocks(dtSeconds);
        return;
    }
    for (auto& [id, state] : voices()) {
        if (!state.playing) {
            continue;
        }
        ALuint source = sourceOf(id);
        if (source == 0) {
            continue;
        }
        ALint sourceState = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &sourceState);
        if (sourceState == AL_PLAYING || sourceState == AL_PAUSED) {
            ALfloat offset = 0.0f;
            alGetSourcef(source, AL_SEC_OFFSET, &offset);
            state.positionSeconds = offset;
        } else {
            // The source ran to its end. A looping source stays in AL_PLAYING, so it does not get
            // here by reaching the end of its clip.
            state.playing = false;
            state.positionSeconds = 0.0;
        }
    }
    // Voices without a source still keep time, so the game sees them finish.
    for (auto& [id, state] : voices()) {
        if (sourceOf(id) == 0) {
            advanceClock(state, dtSeconds);
        }
    }
    checkError("update");
    releaseUnusedBuffers();
}

// Gives back a device in either case, so the caller needs no null check.
std::unique_ptr<AudioDevice> openAudioDeviceOrNull(const char* deviceName) {
    if (auto device = OpenAlAudioDevice::open(deviceName)) {
        return device;
    }
    return std::make_unique<NullAudioDevice>();
}

} // namespace eng
