/*
 * Reads and writes PCM WAV data and builds audio clips of 16-bit samples, mono or stereo. One
 * chunk scanner, scanWav, serves both memory and disk through two small byte sources and returns
 * where the samples lie and in what format. parseWav decodes them at once, while loadWav checks
 * the file's layout up front and leaves the decoding to the first samples() call. Errors come back
 * as a null clip, with the reason in the error string or the log.
 */
#include "engine/audio/audio_clip.h"

#include "engine/core/log.h"

#include <algorithm>
#include <bit>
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
    // Builds the value from the highest byte down, whatever the machine's own byte order: the
    // bytes 44 AC 00 00 (hex) give 0xAC44, which is 44100. A short read returns nothing and does
    // not move the position.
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
    // Steps over the four bytes even when they differ from the expected tag; only a short span
    // leaves the position alone.
    bool tag(const char* expected) {
        if (remaining() < 4) {
            return false;
        }
        bool same = std::memcmp(m_bytes.data() + m_pos, expected, 4) == 0;
        m_pos += 4;
        return same;
    }
    // Replaces unprintable bytes with '?', so the identifier of a damaged chunk can go into an
    // error message.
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

// Accepts 8 or 16 bit integer PCM with one or two channels. The output format is written only on
// success, and a success guarantees a block alignment above zero, which later divisions depend on.
bool parseFormat(std::span<const std::byte> body, WavFormat& format, std::string& error) {
    ByteReader r(body);
    auto tagValue = r.u16();
    auto channels = r.u16();
    auto rate = r.u32();
    auto byteRate = r.u32();
    auto blockAlign = r.u16();
    auto bits = r.u16();
    // The reads are checked together: a body shorter than the 16 bytes of the basic fields leaves
    // at least one of them empty.
    if (!tagValue || !channels || !rate || !byteRate || !blockAlign || !bits) {
        error = "format chunk is too short";
        return false;
    }
    uint16_t formatTag = *tagValue;
    if (formatTag == kFormatExtensible) {
        // WAVE_FORMAT_EXTENSIBLE keeps the real format in the first two bytes of its sub-format GUID.
        auto extraSize = r.u16();
        // The 6 skipped bytes are the valid-bits field (2) and the channel mask (4), which puts
        // the sub-format at byte 16 + 2 + 6 = 24 of the chunk.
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
    // A frame holds one sample per channel, so 16-bit stereo must say 2 * (16 / 8) = 4 and 8-bit
    // mono must say 1.
    if (*blockAlign != *channels * (*bits / 8)) {
        error = fmt::format("block alignment {} does not match {} channels of {} bits", *blockAlign,
                            *channels, *bits);
        return false;
    }
    format = {*channels, *rate, *bits, *blockAlign};
    return true;
}

// Writes the lowest byte first, as WAV requires, independent of the machine's byte order.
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

// The channel count must not be zero, which the factories check beforehand. The frame count is
// read from the parameter before it is moved from, so m_frames has to be declared ahead of
// m_samples: members initialise in declaration order.
AudioClip::AudioClip(std::string name, int sampleRate, int channels, std::vector<int16_t> samples)
    : m_name(std::move(name)), m_sampleRate(sampleRate), m_channels(channels),
      m_frames(samples.size() / static_cast<size_t>(channels)), m_samples(std::move(samples)) {}

// For a clip whose length is known but whose samples are not yet read. The loader should deliver
// frames * channels samples, so that the length given here holds.
AudioClip::AudioClip(std::string name, int sampleRate, int channels, size_t frames,
                     std::function<std::vector<int16_t>()> load)
    : m_name(std::move(name)), m_sampleRate(sampleRate), m_channels(channels), m_frames(frames),
      m_load(std::move(load)) {}

// The first call runs the loader, and other threads asking at the same time wait for it to finish.
// Expect that call to read from disk for a clip made by loadWav; later calls just return the
// stored samples.
const std::vector<int16_t>& AudioClip::samples() const {
    std::call_once(m_loaded, [this] {
        if (m_load) {
            m_samples = m_load();
            // Drops the loader together with what it captured, as it is not needed again.
            m_load = nullptr;
        }
    });
    return m_samples;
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
    // Samples are interleaved, so a stereo clip needs an even number: 7 samples would leave half a
    // frame and are refused.
    if (samples.size() % static_cast<size_t>(channels) != 0) {
        logError("Audio clip '{}': {} samples do not make whole {}-channel frames", name, samples.size(),
                 channels);
        return nullptr;
    }
    return std::shared_ptr<const AudioClip>(
        new AudioClip(std::move(name), sampleRate, channels, std::move(samples)));
}

namespace {

/// Where a WAV file keeps its samples, as its chunks say.
struct WavLayout {
    // A copy of the format in force when the data chunk was met.
    WavFormat format;
    // Counted from the start of the file, past the data chunk's 8-byte header.
    uint64_t dataOffset = 0;
    uint64_t dataBytes = 0;
};

/// The bytes of a WAV file held in memory.
class MemoryBytes {
public:
    explicit MemoryBytes(std::span<const std::byte> bytes) : m_bytes(bytes) {}
    uint64_t size() const { return m_bytes.size(); }
    // The offset must not lie beyond the end. The count is cut to what is left, so a caller sees a
    // shortfall by the size of the result.
    std::span<const std::byte> read(uint64_t offset, size_t count) {
        return m_bytes.subspan(size_t(offset), std::min<size_t>(count, m_bytes.size() - size_t(offset)));
    }

private:
    std::span<const std::byte> m_bytes;
};

/// The bytes of a WAV file read from disk as they are asked for.
class FileBytes {
public:
    FileBytes(std::ifstream& in, uint64_t size) : m_in(in), m_size(size) {}
    uint64_t size() const { return m_size; }
    // The returned span points into m_buffer and is overwritten by the next read, so callers must
    // take what they need before reading again.
    std::span<const std::byte> read(uint64_t offset, size_t count) {
        m_buffer.resize(std::min<uint64_t>(count, m_size - offset));
        m_in.seekg(std::streamoff(offset));
        m_in.read(reinterpret_cast<char*>(m_buffer.data()), std::streamsize(m_buffer.size()));
        // After a short read only the bytes that really arrived are kept, so stale buffer content
        // is never taken for file data.
        m_buffer.resize(m_in ? m_buffer.size() : size_t(std::max<std::streamsize>(m_in.gcount(), 0)));
        // A short read leaves the stream in a failed state, in which the next seek would fail too.
        m_in.clear();
        return m_buffer;
    }

private:
    std::ifstream& m_in;
    uint64_t m_size;
    std::vector<std::byte> m_buffer;
};

/// Walks the chunks up to the samples: the format first, then the data chunk.
template <typename Bytes>
std::optional<WavLayout> scanWav(Bytes& bytes, std::string* error) {
    // Stores the message if the caller gave a string for it, and returns a value that converts to
    // an empty result.
    auto failed = [error](std::string text) {
        fail(error, std::move(text));
        return std::nullopt;
    };
    const uint64_t size = bytes.size();
    if (size < 12) {
        return failed("file is too short to be a WAV file");
    }
    {
        const std::span<const std::byte> head = bytes.read(0, 12);
        if (head.size() < 12) {
            return failed("reading the file failed");
        }
        ByteReader r(head);
        if (!r.tag("RIFF")) {
            return failed("not a RIFF file");
        }
        r.u32(); // RIFF size: writers disagree on it, so the chunk sizes below are what count
        if (!r.tag("WAVE")) {
            return failed("RIFF file is not of type WAVE");
        }
    }
    // A format chunk is a few dozen bytes; more than this is not read.
    constexpr size_t kMaxFormatBytes = 4096;
    std::optional<WavFormat> format;
    std::optional<WavLayout> data;
    uint64_t at = 12;
    // Stops as soon as both chunks are known, so whatever follows the samples is not looked at.
    // The subtraction can't wrap, because the position is clamped to the file size after each
    // chunk.
    while (size - at >= 8 && !(format && data)) {
        const uint64_t chunkStart = at;
        const std::span<const std::byte> head = bytes.read(at, 8);
        if (head.size() < 8) {
            return failed("reading the file failed");
        }
        ByteReader r(head);
        // The identifier and size are copied out here, since reading the format body below may
        // reuse the buffer behind this header.
        const std::string id = r.tagText();
        const uint32_t chunkSize = *r.u32();
        at += 8;
        // Compares with the bytes that remain, so a chunk that passes lies wholly inside the file.
        // The readers of the sample range depend on that.
        if (chunkSize > size - at) {
            return failed(fmt::format("chunk '{}' at byte {} claims {} bytes but only {} remain (truncated "
                                      "file)",
                                      id, chunkStart, chunkSize, size - at));
        }
        if (id == "fmt ") {
            WavFormat f;
            std::string why;
            if (!parseFormat(bytes.read(at, std::min<size_t>(chunkSize, kMaxFormatBytes)), f, why)) {
                return failed(why);
            }
            // When a file has several format chunks ahead of its data, the last one counts.
            format = f;
        } else if (id == "data") {
            if (!format) {
                return failed("data chunk comes before the format chunk");
            }
            data = WavLayout{*format, at, chunkSize};
        }
        // Chunks are padded to an even size; a missing pad byte at the very end is harmless.
        at = std::min(at + chunkSize + (chunkSize % 2), size);
    }
    if (!format) {
        return failed("no format chunk");
    }
    if (!data) {
        return failed("no data chunk");
    }
    if (data->dataBytes == 0) {
        return failed("data chunk holds no samples");
    }
    if (data->dataBytes > kMaxDataBytes) {
        return failed(fmt::format("data chunk of {} bytes is implausibly large", data->dataBytes));
    }
    // parseFormat has ruled out a zero alignment. In 16-bit stereo, 10 bytes would be two and a
    // half frames and are refused.
    if (data->dataBytes % format->blockAlign != 0) {
        return failed(fmt::format("data chunk of {} bytes is not a whole number of {}-byte frames",
                                  data->dataBytes, format->blockAlign));
    }
    return data;
}

/// The samples of a data chunk, widened to 16 bits.
std::vector<int16_t> decodeSamples(std::span<const std::byte> data, int bitsPerSample) {
    std::vector<int16_t> samples;
    if (bitsPerSample == 16) {
        samples.resize(data.size() / 2);
        if constexpr (std::endian::native == std::endian::little) {
            // The file's byte order matches the machine's here, so the samples can be copied as
            // they are; the other branch assembles each one from its two bytes.
            std::memcpy(samples.data(), data.data(), samples.size() * 2);
        } else {
            for (size_t i = 0; i < samples.size(); ++i) {
                auto lo = std::to_integer<uint16_t>(data[2 * i]);
                auto hi = std::to_integer<uint16_t>(data[2 * i + 1]);
                samples[i] = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
            }
        }
    } else {
        // 8-bit WAV is unsigned with 128 as silence.
        samples.resize(data.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            // Centres the value on zero and scales it to the 16-bit range: 0 becomes -32768, 128
            // becomes 0 and 255 becomes 32512.
            samples[i] = static_cast<int16_t>((std::to_integer<int>(data[i]) - 128) * 256);
        }
    }
    return samples;
}

} // namespace

// Decodes immediately, so the clip keeps no link to the caller's bytes. On failure it returns null
// and puts the reason in error, which may itself be null; nothing is logged.
std::shared_ptr<const AudioClip> AudioClip::parseWav(std::span<const std::byte> bytes, std::string name,
                                                     std::string* error) {
    MemoryBytes source(bytes);
    const std::optional<WavLayout> layout = scanWav(source, error);
    if (!layout) {
        return nullptr;
    }
    const WavFormat& f = layout->format;
    // The scan has checked that this range lies inside the bytes, which subspan does not check for
    // itself.
    std::vector<int16_t> samples =
        decodeSamples(bytes.subspan(size_t(layout->dataOffset), size_t(layout->dataBytes)), f.bitsPerSample);
    return std::shared_ptr<const AudioClip>(
        new AudioClip(std::move(name), static_cast<int>(f.sampleRate), f.channels, std::move(samples)));
}

// Rejects a missing or malformed file right away, although the samples themselves are not read
// here.
std::shared_ptr<const AudioClip> AudioClip::loadWav(const std::string& path) {
    // Opened at the end so that the position gives the file size; the scanner seeks before each
    // read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        logError("Audio clip '{}': cannot open the file", path);
        return nullptr;
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        logError("Audio clip '{}': reading the file failed", path);
        return nullptr;
    }
    FileBytes source(in, uint64_t(size));
    std::string error;
    const std::optional<WavLayout> layout = scanWav(source, &error);
    if (!layout) {
        logError("Audio clip '{}': {}", path, error);
        return nullptr;
    }
    const WavFormat f = layout->format;
    // The length is known without decoding: 176400 bytes of 16-bit stereo are 176400 / 4 = 44100
    // frames, so the loader below expects 88200 samples.
    const size_t frames = size_t(layout->dataBytes / f.blockAlign);
    // The samples are read when they are first asked for: a clip that is never played (every clip of
    // a headless run) costs neither the reading nor the memory.
    auto load = [path, layout = *layout, expected = frames * f.channels]() {
        // Opens the file anew, because the stream used for the scan is closed when loadWav returns
        // and this may run much later.
        std::ifstream file(path, std::ios::binary);
        std::vector<std::byte> data(size_t(layout.dataBytes));
        file.seekg(std::streamoff(layout.dataOffset));
        file.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()));
        std::vector<int16_t> samples;
        // Reading fewer bytes than asked for fails the stream, so a file that is missing or has
        // become shorter leaves the list empty and falls into the silent case.
        if (file) {
            samples = decodeSamples(data, layout.format.bitsPerSample);
        }
        if (samples.size() != expected) {
            logError("Audio clip '{}': the file changed after it was opened; the clip plays silence", path);
            // Silence of the expected length keeps the samples in step with the frame count the
            // clip has already announced.
            samples.assign(expected, 0);
        }
        return samples;
    };
    // The clip is named after the file without folder and extension, so "sounds/jump.wav" becomes
    // "jump".
    return std::shared_ptr<const AudioClip>(new AudioClip(std::filesystem::path(path).stem().string(),
                                                          static_cast<int>(f.sampleRate), f.channels, frames,
                                                          std::move(load)));
}

std::vector<std::byte> AudioClip::toWavBytes() const {
    const auto dataBytes = static_cast<uint32_t>(m_samples.size() * 2);
    const auto blockAlign = static_cast<uint16_t>(m_channels * 2);
    std::vector<std::byte> out;
    // The header takes 44 bytes: 12 for the RIFF part, 8 + 16 for the format chunk and 8 for the
    // data chunk's own header.
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field, hence 44 - 8 = 36 plus the data.
    putU32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    putU32(out, 16);
    putU16(out, kFormatPcm);
    putU16(out, static_cast<uint16_t>(m_channels));
    putU32(out, static_cast<uint32_t>(m_sampleRate));
    // Bytes per second of playback: 44100 Hz in stereo gives 44100 * 4 = 176400.
    putU32(out, static_cast<uint32_t>(m_sampleRate) * blockAlign);
    putU16(out, blockAlign);
    // The sample size is fixed because clips hold 16-bit samples, even those read from an 8-bit
    // file.
    putU16(out, 16);
    putTag(out, "data");
    putU32(out, dataBytes);
    for (int16_t s : m_samples) {
        putU16(out, static_cast<uint16_t>(s));
    }
    return out;
}

// Replaces an existing file. A failed write is logged and returns false, but can leave a partial
// file behind.
bool AudioClip::saveWav(const std::string& path) const {
    auto bytes = toWavBytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        logError("Audio clip '{}': cannot create '{}'", m_name, path);
        return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so an error such as a full disk may show up only here;
    // the check has to come after it.
    out.close();
    if (!out) {
        logError("Audio clip '{}': writing '{}' failed", m_name, path);
        return false;
    }
    return true;
}

} // namespace eng
