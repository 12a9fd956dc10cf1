/*
 * Condenses the running program and a listing of the data files into one 128-bit hash key, then
 * looks for that key in stamp files or writes it to one. The constructor does the whole scan;
 * recordedIn and record only use the finished key, so a stamp describes the files as they were at
 * construction. An empty key means that the program could not be identified, and both methods then
 * return false.
 */
#include "app/validation_stamp.h"

#include "engine/core/log.h"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <xxhash.h>

namespace app {

namespace fs = std::filesystem;

namespace {

/// Path, size and modification time of each regular file under `root`, in a stable order.
void describeFiles(const fs::path& root, const std::string& label, std::vector<std::string>& out) {
    std::error_code ec;
    std::vector<std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) {
            continue;
        }
        const auto time = it->last_write_time(ec).time_since_epoch().count();
        entries.push_back(fmt::format("{}/{} {} {}", label,
                                      fs::relative(it->path(), root, ec).generic_string(), it->file_size(ec),
                                      time));
    }
    // Directory iteration has no specified order; unsorted, the same files could give a different
    // key.
    std::sort(entries.begin(), entries.end());
    out.insert(out.end(), entries.begin(), entries.end());
}

std::string programIdentity() {
    std::error_code ec;
    // Linux's link to the running executable; where it cannot be read, the identity is empty.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    return fmt::format("program {} {} {}", self.string(), fs::file_size(self, ec),
                       fs::last_write_time(self, ec).time_since_epoch().count());
}

} // namespace

ValidationStamp::ValidationStamp(std::string assetsDir, std::string generatedDir) {
    const std::string program = programIdentity();
    if (program.empty()) {
        return; // without knowing the program, no stamp can vouch for it
    }
    std::vector<std::string> lines{program};
    describeFiles(assetsDir, "assets", lines);
    describeFiles(fs::path(generatedDir) / "audio", "audio", lines);
    XXH3_state_t* state = XXH3_createState();
    XXH3_128bits_reset(state);
    for (const std::string& line : lines) {
        // The zero separates the lines: without it "ab", "c" and "a", "bc" would hash alike.
        XXH3_128bits_update(state, line.data(), line.size() + 1); // with its terminating zero
    }
    const XXH128_hash_t h = XXH3_128bits_digest(state);
    XXH3_freeState(state);
    // Padding keeps the key one unbroken word, which recordedIn reads back with a single >>.
    m_key = fmt::format("{:016x}{:016x}", h.high64, h.low64);
}

bool ValidationStamp::recordedIn(const std::vector<std::string>& stampFiles) const {
    if (m_key.empty()) {
        return false;
    }
    for (const std::string& file : stampFiles) {
        std::ifstream in(file);
        std::string recorded;
        // Reading fails on a missing or empty file, and the search goes on to the next.
        if (in >> recorded && recorded == m_key) {
            return true;
        }
    }
    return false;
}

bool ValidationStamp::record(const std::string& stampFile) const {
    if (m_key.empty()) {
        return false;
    }
    std::error_code ec;
    fs::create_directories(fs::path(stampFile).parent_path(), ec);
    std::ofstream out(stampFile, std::ios::trunc);
    out << m_key << "\n";
    // Closing flushes the buffer, so a failed write shows in the stream state tested next.
    out.close();
    if (!out) {
        eng::logWarning("The record of the checked scene files cannot be written to {}", stampFile);
        return false;
    }
    return true;
}

} // namespace app
