#include "engine/audio/audio_clip.h"

#include "engine/core/log.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace eng {
namespace {

constexpr int kMinSampleRate = 4000;
constexpr int kMaxSampleRate = 192000;
// A clip longer than this is almost surely a corrupt size field, not a sound effect or a music loop.
constexpr uint64_t kMaxDataBytes = 256ull * 1024 * 1024;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

/// Little-endian reader over a byte span that never reads past its end.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::byte> bytes) : m_bytes(bytes) {}

    size_t remaining() const { return m_bytes.size() - m_pos; }
    size_t position() const { return m_pos; }
    bool skip(size_t count) {
        if (count > remaining()) {
            return false;
        }
        m_pos += count;
        return true;
    }
    std::optional<uint32_t> u32() {
        if (remaining() < 4) {
            return std::nullopt;
        }
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) {
            v = (v << 8) | std::to_integer<uint32_t>(m_bytes[m_pos + static_cast<size_t>(i)]);
        }
        m_pos += 4;
        return v;
    }
    std::optional<uint16_t> u16() {
        if (remaining() < 2) {
            return std::nullopt;
        }
        uint16_t v = static_cast<uint16_t>(std::to_integer<uint16_t>(m_bytes[m_pos]) |
                                           (std::to_integer<uint16_t>(m_bytes[m_pos + 1]) << 8));
        m_pos += 2;
        return v;
    }
    bool tag(const char* expected) {
        if (remaining() < 4) {
            return false;
        }
        bool same = std::memcmp(m_bytes.data() + m_pos, expected, 4) == 0;
        m_pos += 4;
        return same;
    }
    std::string tagText() {
        std::string t;
        for (size_t i = 0; i < 4 && m_pos + i < m_bytes.size(); ++i) {
            char c = static_cast<char>(m_bytes[m_pos + i]);
            t += (c >= 32 && c < 127) ? c : '?';
        }
        m_pos += std::min<size_t>(4, remaining());
        return t;
    }
    std::span<const std::byte> take(size_t count) {
        auto s = m_bytes.subspan(m_pos, count);
        m_pos += count;
        return s;
    }

private:
    std::span<const std::byte> m_bytes;
    size_t m_pos = 0;
};

struct WavFormat {
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    uint16_t blockAlign = 0;
};

std::shared_ptr<const AudioClip> fail(std::string* error, std::string text) {
    if (error) {
        *error = std::move(text);
    }
    return nullptr;
}

bool parseFormat(std::span<const std::byte> body, WavFormat& format, std::string& error) {
    ByteReader r(body);
    auto tagValue = r.u16();
    auto channels = r.u16();
    auto rate = r.u32();
    auto byteRate = r.u32();
    auto blockAlign = r.u16();
    auto bits = r.u16();
    if (!tagValue || !channels || !rate || !byteRate || !blockAlign || !bits) {
        error = "format chunk is too short";
        return false;
    }
    uint16_t formatTag = *tagValue;
    if (formatTag == kFormatExtensible) {
        // WAVE_FORMAT_EXTENSIBLE keeps the real format in the first two bytes of its sub-format GUID.
        auto extraSize = r.u16();
        if (!extraSize || *extraSize < 22 || !r.skip(6)) {
            error = "extensible format chunk is too short";
            return false;
        }
        auto subFormat = r.u16();
        if (!subFormat) {
            error = "extensible format chunk is too short";
            return false;
        }
        formatTag = *subFormat;
    }
    if (formatTag != kFormatPcm) {
        error = fmt::format("unsupported sample format {} (only integer PCM is read)", formatTag);
        return false;
    }
    if (*channels != 1 && *channels != 2) {
        error = fmt::format("unsupported channel count {} (mono or stereo only)", *channels);
        return false;
    }
    if (*bits != 8 && *bits != 16) {
        error = fmt::format("unsupported sample size of {} bits (8 or 16 only)", *bits);
        return false;
    }
    if (*rate < static_cast<uint32_t>(kMinSampleRate) || *rate > static_cast<uint32_t>(kMaxSampleRate)) {
        error = fmt::format("sample rate {} Hz is out of range", *rate);
        return false;
    }
    if (*blockAlign != *channels * (*bits / 8)) {
        error = fmt::format("block alignment {} does not match {} channels of {} bits", *blockAlign,
                            *channels, *bits);
        return false;
    }
    format = {*channels, *rate, *bits, *blockAlign};
    return true;
}

void putU32(std::vector<std::byte>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
    }
}
void putU16(std::vector<std::byte>& out, uint16_t v) {
    out.push_back(static_cast<std::byte>(v & 0xFF));
    out.push_back(static_cast<std::byte>((v >> 8) & 0xFF));
}
void putTag(std::vector<std::byte>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::byte>(tag[i]));
    }
}

} // namespace

AudioClip::AudioClip(std::string name, int sampleRate, int channels, std::vector<int16_t> samples)
    : m_name(std::move(name)), m_sampleRate(sampleRate), m_channels(channels), m_samples(std::move(samples)) {
}

std::shared_ptr<const AudioClip> AudioClip::fromSamples(std::string name, int sampleRate, int channels,
                                                        std::vector<int16_t> samples) {
    if (channels != 1 && channels != 2) {
        logError("Audio clip '{}': {} channels; only mono or stereo clips are supported", name, channels);
        return nullptr;
    }
    if (sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate) {
        logError("Audio clip '{}': sample rate {} Hz is out of range", name, sampleRate);
        return nullptr;
    }
    if (samples.size() % static_cast<size_t>(channels) != 0) {
        logError("Audio clip '{}': {} samples do not make whole {}-channel frames", name, samples.size(),
                 channels);
        return nullptr;
    }
    return std::shared_ptr<const AudioClip>(
        new AudioClip(std::move(name), sampleRate, channels, std::move(samples)));
}

std::shared_ptr<const AudioClip> AudioClip::parseWav(std::span<const std::byte> bytes, std::string name,
                                                     std::string* error) {
    ByteReader r(bytes);
    if (bytes.size() < 12) {
        return fail(error, "file is too short to be a WAV file");
    }
    if (!r.tag("RIFF")) {
        return fail(error, "not a RIFF file");
    }
    r.u32(); // RIFF size: writers disagree on it, so the chunk sizes below are what count
    if (!r.tag("WAVE")) {
        return fail(error, "RIFF file is not of type WAVE");
    }

    std::optional<WavFormat> format;
    std::optional<std::span<const std::byte>> data;
    while (r.remaining() >= 8 && !(format && data)) {
        size_t chunkStart = r.position();
        std::string id = r.tagText();
        uint32_t size = *r.u32();
        if (size > r.remaining()) {
            return fail(error,
                        fmt::format("chunk '{}' at byte {} claims {} bytes but only {} remain (truncated "
                                    "file)",
                                    id, chunkStart, size, r.remaining()));
        }
        auto body = r.take(size);
        if (size % 2 == 1) {
            r.skip(1); // chunks are padded to an even size; a missing pad byte at the very end is harmless
        }
        if (id == "fmt ") {
            WavFormat f;
            std::string why;
            if (!parseFormat(body, f, why)) {
                return fail(error, why);
            }
            format = f;
        } else if (id == "data") {
            if (!format) {
                return fail(error, "data chunk comes before the format chunk");
            }
            data = body;
        }
    }
    if (!format) {
        return fail(error, "no format chunk");
    }
    if (!data) {
        return fail(error, "no data chunk");
    }
    if (data->empty()) {
        return fail(error, "data chunk holds no samples");
    }
    if (data->size() > kMaxDataBytes) {
        return fail(error, fmt::format("data chunk of {} bytes is implausibly large", data->size()));
    }
    if (data->size() % format->blockAlign != 0) {
        return fail(error, fmt::format("data chunk of {} bytes is not a whole number of {}-byte frames",
                                       data->size(), format->blockAlign));
    }

    std::vector<int16_t> samples;
    if (format->bitsPerSample == 16) {
        samples.resize(data->size() / 2);
        for (size_t i = 0; i < samples.size(); ++i) {
            auto lo = std::to_integer<uint16_t>((*data)[2 * i]);
            auto hi = std::to_integer<uint16_t>((*data)[2 * i + 1]);
            samples[i] = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
        }
    } else {
        // 8-bit WAV is unsigned with 128 as silence.
        samples.resize(data->size());
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<int16_t>((std::to_integer<int>((*data)[i]) - 128) * 256);
        }
    }
    return std::shared_ptr<const AudioClip>(new AudioClip(
        std::move(name), static_cast<int>(format->sampleRate), format->channels, std::move(samples)));
}

std::shared_ptr<const AudioClip> AudioClip::loadWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        logError("Audio clip '{}': cannot open the file", path);
        return nullptr;
    }
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        logError("Audio clip '{}': reading the file failed", path);
        return nullptr;
    }
    std::string error;
    auto clip = parseWav(std::as_bytes(std::span<const char>(raw)),
                         std::filesystem::path(path).stem().string(), &error);
    if (!clip) {
        logError("Audio clip '{}': {}", path, error);
    }
    return clip;
}

std::vector<std::byte> AudioClip::toWavBytes() const {
    const auto dataBytes = static_cast<uint32_t>(m_samples.size() * 2);
    const auto blockAlign = static_cast<uint16_t>(m_channels * 2);
    std::vector<std::byte> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    putU32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    putU32(out, 16);
    putU16(out, kFormatPcm);
    putU16(out, static_cast<uint16_t>(m_channels));
    putU32(out, static_cast<uint32_t>(m_sampleRate));
    putU32(out, static_cast<uint32_t>(m_sampleRate) * blockAlign);
    putU16(out, blockAlign);
    putU16(out, 16);
    putTag(out, "data");
    putU32(out, dataBytes);
    for (int16_t s : m_samples) {
        putU16(out, static_cast<uint16_t>(s));
    }
    return out;
}

bool AudioClip::saveWav(const std::string& path) const {
    auto bytes = toWavBytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        logError("Audio clip '{}': cannot create '{}'", m_name, path);
        return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        logError("Audio clip '{}': writing '{}' failed", m_name, path);
        return false;
    }
    return true;
}

} // namespace eng
