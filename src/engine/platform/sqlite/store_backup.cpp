#include "engine/platform/sqlite/store_backup.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <utility>
#include <vector>

namespace eng {
namespace {

namespace fs = std::filesystem;

const char* const kCompanionSuffixes[] = {"-wal", "-shm"};

bool pathTaken(const std::string& path) {
    std::error_code ec;
    // symlink_status also counts a dangling link as taken: renaming onto it would replace it.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

std::string timestampNow() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y%m%d-%H%M%S", &local);
    return text;
}

std::string freeBackupName(const std::string& path) {
    const std::string base = path + ".damaged-" + timestampNow();
    auto taken = [](const std::string& candidate) {
        for (const char* suffix : kCompanionSuffixes) {
            if (pathTaken(candidate + suffix)) {
                return true;
            }
        }
        return pathTaken(candidate);
    };
    std::string backup = base;
    for (int n = 2; taken(backup); ++n) {
        backup = base + "-" + std::to_string(n);
    }
    return backup;
}

} // namespace

std::string moveStoreAside(const std::string& path, const FileRenamer& rename, std::string& reason) {
    const std::string backup = freeBackupName(path);
    // The journal files go first: a WAL left behind at the old name would be replayed into the fresh
    // store. If any step fails, what was moved is put back so the damaged set stays together.
    std::vector<std::pair<std::string, std::string>> moves;
    for (const char* suffix : kCompanionSuffixes) {
        if (pathTaken(path + suffix)) {
            moves.emplace_back(path + suffix, backup + suffix);
        }
    }
    moves.emplace_back(path, backup);
    for (size_t i = 0; i < moves.size(); ++i) {
        if (std::error_code ec = rename(moves[i].first, moves[i].second)) {
            reason = fmt::format("cannot rename {}: {}", moves[i].first, ec.message());
            while (i-- > 0) {
                rename(moves[i].second, moves[i].first);
            }
            return "";
        }
    }
    return backup;
}

} // namespace eng
