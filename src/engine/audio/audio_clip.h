#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace eng {

/// A sound held in memory: interleaved signed 16-bit PCM, mono or stereo, at one sample rate.
/// Clips are immutable once made and shared between the voices that play them.
class AudioClip {
public:
    /// Makes a clip from interleaved samples. Returns nullptr (and logs an error) when the channel count
    /// is not 1 or 2, the sample rate is out of range or the sample count is not a whole number of frames.
    static std::shared_ptr<const AudioClip> fromSamples(std::string name, int sampleRate, int channels,
                                                        std::vector<int16_t> samples);

    /// Loads a RIFF/WAVE file with 8- or 16-bit PCM (8-bit is widened to 16). The clip is named after
    /// the file's stem. A missing, truncated or malformed file logs an error and gives nullptr. The
    /// file's chunks are checked at once; its samples are read when samples() is first called, so a
    /// clip that is never played takes no memory (a file changed meanwhile gives silence, logged).
    static std::shared_ptr<const AudioClip> loadWav(const std::string& path);

    /// Parses WAV bytes already in memory; `name` names the clip and the source in error lines.
    /// On failure returns nullptr and, when `error` is given, stores the reason there (nothing is logged).
    static std::shared_ptr<const AudioClip> parseWav(std::span<const std::byte> bytes, std::string name,
                                                     std::string* error = nullptr);

    /// The clip as a canonical 16-bit PCM WAV file.
    std::vector<std::byte> toWavBytes() const;
    /// Writes the clip as a WAV file; logs an error and returns false when the file cannot be written.
    bool saveWav(const std::string& path) const;

    const std::string& name() const { return m_name; }
    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    /// Interleaved samples (left, right, left, ... for stereo).
    const std::vector<int16_t>& samples() const;
    /// Sample frames: one sample per channel.
    size_t frameCount() const { return m_frames; }
    double lengthSeconds() const { return static_cast<double>(frameCount()) / m_sampleRate; }

private:
    AudioClip(std::string name, int sampleRate, int channels, std::vector<int16_t> samples);
    AudioClip(std::string name, int sampleRate, int channels, size_t frames,
              std::function<std::vector<int16_t>()> load);

    std::string m_name;
    int m_sampleRate;
    int m_channels;
    size_t m_frames;
    mutable std::function<std::vector<int16_t>()> m_load; // reads the samples; empty once they are in
    mutable std::once_flag m_loaded;
    mutable std::vector<int16_t> m_samples;
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

} // namespace eng
