#pragma once
#include "engine/platform/sqlite/vfs_shim.h"

#include <array>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace eng {

/// One planned failure: the n-th call of a kind, counted from when the fault is added and only on
/// files whose name ends with `pathSuffix` (every file when empty), fails with `code`. A lasting
/// fault fails that call and every later one too, as a disk that stays full does.
struct VfsFault {
    VfsCall call = VfsCall::Write;
    int nth = 1;
    int code = 10; // SQLITE_IOERR
    bool lasting = false;
    std::string pathSuffix;
};

/// A VFS that makes the faults of a real disk happen on demand, for tests and fault campaigns:
/// a full disk, I/O errors, a read-only file system, a file that cannot be renamed. It wraps the
/// default VFS (or the one named) and counts every call, so a campaign can first count the writes,
/// syncs or opens of an operation and then fail each of them in turn.
class FaultInjectingVfs {
public:
    explicit FaultInjectingVfs(const std::string& parent = "");

    /// The name to open databases with (sqlite3_open_v2, or a store's options).
    const std::string& name() const { return m_shim.name(); }

    void add(VfsFault fault);
    /// Every fault removed and the file system writable again: every call goes through.
    void clear();

    /// Files whose name ends with `pathSuffix` (all files when empty) behave as on a read-only
    /// file system: existing ones open read-only, new ones cannot be created, none can be deleted
    /// or written, and a missing "-shm" index cannot be made.
    void setReadOnly(std::string pathSuffix = "");

    /// Renames fail with `error` (a file that cannot be moved) until clear().
    void failRenames(std::error_code error) { m_renameError = error; }
    /// A rename as std::filesystem does it, unless renames are set to fail.
    std::error_code rename(const std::string& from, const std::string& to) const;

    /// Calls of a kind seen since construction or the last resetCounts().
    int calls(VfsCall call) const { return m_counts[static_cast<size_t>(call)]; }
    void resetCounts() { m_counts.fill(0); }
    /// Calls failed on purpose so far.
    int failures() const { return m_failures; }

private:
    struct ActiveFault {
        VfsFault fault;
        int seen = 0;
    };
    int onCall(const VfsCallInfo& info);
    int readOnlyAnswer(const VfsCallInfo& info) const;

    VfsShim m_shim;
    std::vector<ActiveFault> m_faults;
    std::optional<std::string> m_readOnlySuffix;
    std::optional<std::error_code> m_renameError;
    std::array<int, kVfsCallCount> m_counts{};
    int m_failures = 0;
};

} // namespace eng
