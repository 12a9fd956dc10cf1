#pragma once
#include <functional>
#include <memory>
#include <string>

struct sqlite3_vfs;

namespace eng {

/// The calls a VfsShim lets its hook see, one per file-system operation SQLite makes.
enum class VfsCall { Open, Delete, Access, Read, Write, Truncate, Sync, FileSize, Lock, ShmMap };
inline constexpr int kVfsCallCount = 10;

const char* vfsCallName(VfsCall call);

/// One call on its way to the wrapped VFS. `path` is the file's name (null for a temporary file);
/// `openFlags` points at the flags of an Open and may be changed by the hook.
struct VfsCallInfo {
    VfsCall call;
    const char* path;
    int* openFlags;
};

/// A SQLite VFS registered under its own name that forwards every call to another VFS (the
/// default one unless named). A hook sees each call first and can fail it with a SQLite code.
///
/// With a private wal-index the shared-memory index of a WAL database lives in this process's
/// heap instead of the "-shm" file. A read-only connection can then read a WAL database whose
/// "-shm" file is missing and cannot be created (read-only folder, full disk, no free inodes). It
/// is only sound for a connection that is the sole user of the file while it reads.
///
/// Registration lasts as long as the object; destroy it only after every connection that uses it
/// has closed.
class VfsShim {
public:
    /// Returns SQLITE_OK to let the call through, or the code to fail it with.
    using Hook = std::function<int(const VfsCallInfo&)>;

    struct Options {
        std::string parent;           ///< VFS to forward to; empty for the default one
        bool privateWalIndex = false; ///< keep the wal-index in the heap (see above)
    };

    explicit VfsShim(Options options);
    ~VfsShim();
    VfsShim(const VfsShim&) = delete;
    VfsShim& operator=(const VfsShim&) = delete;

    /// The name to pass to sqlite3_open_v2. Empty when the parent VFS does not exist.
    const std::string& name() const { return m_name; }
    void setHook(Hook hook) { m_hook = std::move(hook); }

    struct Glue;

private:
    int check(VfsCall call, const char* path, int* openFlags = nullptr) const;

    std::string m_name;
    Hook m_hook;
    bool m_privateWalIndex = false;
    sqlite3_vfs* m_parent = nullptr;
    std::unique_ptr<sqlite3_vfs> m_vfs;
};

} // namespace eng
