/*
 * Keeps baked navmeshes on disk, named by area and by a hash of everything passed to key(). A
 * caller computes the key once and uses it for both load() and store(), so changed input leads to
 * a different file instead of a stale mesh. load() searches the read-only folders and then the
 * writable one, and checks each file before returning its contents. store() writes only to the
 * writable folder and then prunes old files of that area.
 */
#include "engine/navigation/nav_mesh_cache.h"

#include "engine/core/assets.h"
#include "engine/core/log.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <unistd.h>
#include <xxhash.h>

namespace eng {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'B', 'U', 'S', 'N', 'A', 'V', 'M', 'C'};
constexpr uint32_t kFileVersion = 1;
// Length of the text from Hasher::hex(): 128 bits as two groups of 16 hex digits.
constexpr size_t kKeyLength = 32;
constexpr const char* kExtension = ".navmesh";

/// What precedes the navmesh bytes in a file. Fields are written one by one, so no padding counts.
struct FileHeader {
    char magic[8];
    uint32_t version = 0;
    char key[kKeyLength];
    uint64_t size = 0;
    uint64_t checksum = 0;
};
// Summed by hand to 60, because sizeof(FileHeader) may include padding: on common 64-bit platforms
// the uint64_t after the first 44 bytes is aligned to 48, making 64.
constexpr size_t kHeaderBytes = 8 + 4 + kKeyLength + 8 + 8;

template <typename T>
void put(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

// Copies with memcpy because the position in the buffer may not be aligned for T, and moves `at`
// past the value. It checks no bounds, so the caller must have verified the length.
template <typename T>
T take(const char*& at) {
    T value;
    std::memcpy(&value, at, sizeof(value));
    at += sizeof(value);
    return value;
}

// Owns the xxHash state, hence no copying: two owners would free it twice. value() hashes raw
// bytes, so a struct with padding should be fed field by field, as vec() does.
class Hasher {
public:
    Hasher() : m_state(XXH3_createState()) { XXH3_128bits_reset(m_state); }
    ~Hasher() { XXH3_freeState(m_state); }
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    void bytes(const void* p, size_t n) { XXH3_128bits_update(m_state, p, n); }
    template <typename T>
    void value(const T& v) {
        bytes(&v, sizeof(v));
    }
    void vec(const glm::vec3& v) {
        value(v.x);
        value(v.y);
        value(v.z);
    }
    std::string hex() const {
        const XXH128_hash_t h = XXH3_128bits_digest(m_state);
        return fmt::format("{:016x}{:016x}", h.high64, h.low64);
    }

private:
    XXH3_state_t* m_state;
};

} // namespace

NavMeshCache::NavMeshCache(std::vector<std::string> readOnlyFolders, std::string writableFolder)
    : m_readOnly(std::move(readOnlyFolders)), m_writable(std::move(writableFolder)) {}

// Any input that affects the bake has to be hashed here, or an old mesh would be loaded after it
// changes. The order of the triangles counts too, so the same geometry listed differently gets
// another key.
std::string NavMeshCache::key(std::string_view format, NavArea area, std::span<const NavTriangle> triangles,
                              const NavBakeSettings& s) {
    Hasher h;
    // Lengths go in ahead of variable-sized data, so bytes cannot shift between the format name
    // and what follows and still give the same hash.
    h.value(uint64_t(format.size()));
    h.bytes(format.data(), format.size());
    h.value(uint8_t(area));
    for (float v : {s.cellSize, s.cellHeight, s.agentRadius, s.agentHeight, s.agentMaxClimb,
                    s.agentMaxSlopeDegrees, s.tileSize, s.minRegionArea, s.maxEdgeLength}) {
        h.value(v);
    }
    h.value(int32_t(s.maxAgents));
    h.value(uint64_t(triangles.size()));
    for (const NavTriangle& t : triangles) {
        h.vec(t.a);
        h.vec(t.b);
        h.vec(t.c);
        h.value(uint8_t(t.area));
    }
    return h.hex();
}

std::string NavMeshCache::fileName(NavArea area, const std::string& key) {
    return std::string(navAreaName(area)) + "-" + key + kExtension;
}

std::optional<std::vector<uint8_t>> NavMeshCache::load(NavArea area, const std::string& key) const {
    std::vector<std::string> folders = m_readOnly;
    if (!m_writable.empty()) {
        folders.push_back(m_writable);
    }
    for (const std::string& folder : folders) {
        const fs::path path = fs::path(folder) / fileName(area, key);
        std::error_code ec;
        // An empty folder name is skipped because the path would otherwise be relative to the
        // current directory.
        if (folder.empty() || !fs::is_regular_file(path, ec)) {
            continue;
        }
        // A file that fails its checks does not end the search; a later folder may hold a good
        // copy.
        if (auto data = read(path.string(), key)) {
            return data;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> NavMeshCache::read(const std::string& path,
                                                       const std::string& key) const {
    auto damaged = [&path](const std::string& why) {
        logWarning("navigation: the stored navmesh {} is not used ({})", path, why);
        return std::nullopt;
    };
    const auto read = Assets::readBytes(path);
    if (!read) {
        return damaged("it cannot be read");
    }
    const std::vector<uint8_t>& bytes = *read;
    // Guards the fixed-size reads below, which do not check the length themselves.
    if (bytes.size() < kHeaderBytes) {
        return damaged("too short");
    }
    const char* at = reinterpret_cast<const char*>(bytes.data());
    FileHeader h;
    std::memcpy(h.magic, at, sizeof(h.magic));
    at += sizeof(h.magic);
    h.version = take<uint32_t>(at);
    std::memcpy(h.key, at, kKeyLength);
    at += kKeyLength;
    h.size = take<uint64_t>(at);
    h.checksum = take<uint64_t>(at);
    if (std::memcmp(h.magic, kMagic, sizeof(kMagic)) != 0 || h.version != kFileVersion) {
        return damaged("not a navmesh file of this version");
    }
    if (key.size() != kKeyLength || std::memcmp(h.key, key.data(), kKeyLength) != 0) {
        return damaged("it belongs to another key");
    }
    // Has to precede the checksum, which reads h.size bytes from `at`. A 100-byte file must state
    // 40, as the header takes 60.
    if (h.size != bytes.size() - kHeaderBytes) {
        return damaged("its length is wrong");
    }
    if (XXH3_64bits(at, size_t(h.size)) != h.checksum) {
        return damaged("its checksum is wrong");
    }
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(at),
                                reinterpret_cast<const uint8_t*>(at) + h.size);
}

// Refuses a key of the wrong length because read() expects exactly kKeyLength bytes at that place
// in the header.
bool NavMeshCache::store(NavArea area, const std::string& key, std::span<const uint8_t> data) const {
    if (m_writable.empty() || data.empty() || key.size() != kKeyLength) {
        return false;
    }
    std::string out;
    out.reserve(kHeaderBytes + data.size());
    out.append(kMagic, sizeof(kMagic));
    put(out, kFileVersion);
    out.append(key);
    put(out, uint64_t(data.size()));
    put(out, uint64_t(XXH3_64bits(data.data(), data.size())));
    out.append(reinterpret_cast<const char*>(data.data()), data.size());

    std::error_code ec;
    fs::create_directories(m_writable, ec);
    const fs::path path = fs::path(m_writable) / fileName(area, key);
    // Written beside and renamed into place, so a reader never sees half a file.
    const fs::path temp = path.string() + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file.write(out.data(), std::streamsize(out.size()));
        if (!file.good()) {
            file.close();
            fs::remove(temp, ec);
            logWarning("navigation: the navmesh could not be stored in {}", m_writable);
            return false;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        logWarning("navigation: the navmesh could not be stored as {}", path.string());
        return false;
    }
    prune(area);
    return true;
}

// Keeps the kKeptPerArea most recently written files of the area and removes the rest. Temporary
// files are not counted, since their extension is ".tmp" plus the process id.
void NavMeshCache::prune(NavArea area) const {
    const std::string prefix = std::string(navAreaName(area)) + "-";
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_writable, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && entry.path().extension() == kExtension) {
            files.emplace_back(entry.last_write_time(ec), entry.path());
        }
    }
    if (files.size() <= kKeptPerArea) {
        return;
    }
    // Newest first, so everything from index kKeptPerArea onwards is the oldest part.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = kKeptPerArea; i < files.size(); ++i) {
        fs::remove(files[i].second, ec);
    }
}

} // namespace eng
