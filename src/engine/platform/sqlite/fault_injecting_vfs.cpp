/*
 * Decides the result of SQLite file calls that pass through a shim, so that chosen ones fail. The
 * shim's hook hands a call to onCall, which counts it, applies the read-only rule and then checks
 * the planned faults; SQLITE_OK means that no failure is injected. Renames do not travel that way:
 * callers use rename, which has its own stored error.
 */
#include "engine/platform/sqlite/fault_injecting_vfs.h"

#include <sqlite3.h>

#include <filesystem>
#include <string_view>

namespace eng {

namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

} // namespace

FaultInjectingVfs::FaultInjectingVfs(const std::string& parent) : m_shim(VfsShim::Options{parent, false}) {
    m_shim.setHook([this](const VfsCallInfo& info) { return onCall(info); });
}

void FaultInjectingVfs::add(VfsFault fault) {
    m_faults.push_back({std::move(fault), 0});
}

// The counters are kept: m_counts and m_failures go on from where they were.
void FaultInjectingVfs::clear() {
    m_faults.clear();
    m_readOnlySuffix.reset();
    m_renameError.reset();
}

void FaultInjectingVfs::setReadOnly(std::string pathSuffix) {
    m_readOnlySuffix = std::move(pathSuffix);
}

std::error_code FaultInjectingVfs::rename(const std::string& from, const std::string& to) const {
    if (m_renameError) {
        return *m_renameError;
    }
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    return ec;
}

int FaultInjectingVfs::onCall(const VfsCallInfo& info) {
    ++m_counts[static_cast<size_t>(info.call)];
    const std::string_view path = info.path != nullptr ? info.path : "";
    if (m_readOnlySuffix && endsWith(path, *m_readOnlySuffix)) {
        // Only a nonzero answer ends the call here; an allowed one, such as an open just turned
        // read-only, can still hit a planned fault below.
        if (int rc = readOnlyAnswer(info)) {
            return rc;
        }
    }
    for (ActiveFault& active : m_faults) {
        const VfsFault& fault = active.fault;
        if (fault.call != info.call || !endsWith(path, fault.pathSuffix)) {
            continue;
        }
        // A fault that fires returns before later entries count the call. With two one-shot Write
        // faults, both nth 1 and matching the file, the first write trips the first fault and
        // leaves the second at 0, so the second write trips that one.
        ++active.seen;
        if (active.seen == fault.nth || (fault.lasting && active.seen > fault.nth)) {
            ++m_failures;
            return fault.code;
        }
    }
    return SQLITE_OK;
}

int FaultInjectingVfs::readOnlyAnswer(const VfsCallInfo& info) const {
    const std::string path = info.path != nullptr ? info.path : "";
    switch (info.call) {
    case VfsCall::Open: {
        int& flags = *info.openFlags;
        if ((flags & SQLITE_OPEN_READWRITE) == 0) {
            return SQLITE_OK;
        }
        // An empty path is refused like a file that does not exist: there is nothing to open
        // read-only.
        if (path.empty() || !fileExists(path)) {
            return SQLITE_CANTOPEN;
        }
        // What the default VFS does when it may not write: it opens the file read-only.
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
        return SQLITE_OK;
    }
    case VfsCall::Delete:
        return SQLITE_IOERR_DELETE;
    case VfsCall::Write:
        return SQLITE_IOERR_WRITE;
    case VfsCall::Truncate:
        return SQLITE_IOERR_TRUNCATE;
    case VfsCall::Sync:
        return SQLITE_IOERR_FSYNC;
    case VfsCall::ShmMap:
        return fileExists(path + "-shm") ? SQLITE_OK : SQLITE_CANTOPEN;
    default:
        return SQLITE_OK;
    }
}

} // namespace eng
