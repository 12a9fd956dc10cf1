/*
 * Registers a SQLite VFS that stands between SQLite and another VFS. The constructor fills a
 * sqlite3_vfs with the functions of Glue; SQLite then calls Glue::open, which attaches a method
 * table to the file, and later file calls arrive through that table. Calls that have a VfsCall
 * value ask the hook first and return its code if it is not zero; the others are forwarded
 * directly. With a private wal-index the shared-memory calls are answered from heap blocks tied to
 * the open file, without reaching the wrapped VFS.
 */
#include "engine/platform/sqlite/vfs_shim.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace eng {

namespace {

/// The heap copy of a WAL database's shared-memory index: regions as SQLite asks for them.
using WalIndex = std::vector<std::unique_ptr<char[]>>;

/// What SQLite allocates for each open file (szOsFile bytes): our part, then the wrapped file's.
struct ShimFile {
    sqlite3_file base; // first, so SQLite's pointer is ours
    VfsShim* shim;
    const char* path; // SQLite keeps the name alive until xClose
    // Null until the first region is created in private mode; freed by shmUnmap or close,
    // whichever comes first.
    WalIndex* walIndex;
    // The wrapped file starts right behind this struct, in the same allocation. That holds because
    // the constructor asks SQLite for the size of both parts.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
// The wrapped file follows ours and holds pointers and 64-bit offsets.
static_assert(sizeof(ShimFile) % 8 == 0);

ShimFile* shimFile(sqlite3_file* file) {
    return reinterpret_cast<ShimFile*>(file);
}

const sqlite3_io_methods* realMethods(sqlite3_file* file) {
    return shimFile(file)->real()->pMethods;
}

// Gives each shim its own name, since SQLite looks a VFS up by name. Atomic, so shims may be
// created on several threads.
std::atomic<int> g_nextShim{1};

} // namespace

const char* vfsCallName(VfsCall call) {
    // The order must follow the enumerators of VfsCall, which index this table: ShmMap is 9 and
    // gives "shm map". A new call needs an entry here and a larger kVfsCallCount.
    static const char* const names[kVfsCallCount] = {"open",     "delete", "access",    "read", "write",
                                                     "truncate", "sync",   "file size", "lock", "shm map"};
    return names[static_cast<int>(call)];
}

/// The C entry points SQLite calls; each asks the hook first, then forwards.
struct VfsShim::Glue {
    // The constructor stores the shim's address in pAppData, so the object must stay where it is
    // while registered.
    static VfsShim* of(sqlite3_vfs* vfs) { return static_cast<VfsShim*>(vfs->pAppData); }
    static sqlite3_vfs* parent(sqlite3_vfs* vfs) { return of(vfs)->m_parent; }
    static int check(sqlite3_file* file, VfsCall call) {
        // File methods get no name from SQLite, so the one remembered by open is passed to the
        // hook.
        ShimFile* f = shimFile(file);
        return f->shim->check(call, f->path);
    }

    // --- files ---

    static int close(sqlite3_file* file) {
        ShimFile* f = shimFile(file);
        // Covers a file closed without a preceding shmUnmap; deleting null is harmless. It must
        // happen before SQLite releases the memory that holds ShimFile.
        delete f->walIndex;
        f->walIndex = nullptr;
        return realMethods(file)->xClose(f->real());
    }
    static int read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
        if (int rc = check(file, VfsCall::Read)) {
            return rc;
        }
        return realMethods(file)->xRead(shimFile(file)->real(), buffer, amount, offset);
    }
    static int write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
        if (int rc = check(file, VfsCall::Write)) {
            return rc;
        }
        return realMethods(file)->xWrite(shimFile(file)->real(), buffer, amount, offset);
    }
    static int truncate(sqlite3_file* file, sqlite3_int64 size) {
        if (int rc = check(file, VfsCall::Truncate)) {
            return rc;
        }
        return realMethods(file)->xTruncate(shimFile(file)->real(), size);
    }
    static int sync(sqlite3_file* file, int flags) {
        if (int rc = check(file, VfsCall::Sync)) {
            return rc;
        }
        return realMethods(file)->xSync(shimFile(file)->real(), flags);
    }
    static int fileSize(sqlite3_file* file, sqlite3_int64* size) {
        if (int rc = check(file, VfsCall::FileSize)) {
            return rc;
        }
        return realMethods(file)->xFileSize(shimFile(file)->real(), size);
    }
    static int lock(sqlite3_file* file, int level) {
        if (int rc = check(file, VfsCall::Lock)) {
            return rc;
        }
        return realMethods(file)->xLock(shimFile(file)->real(), level);
    }
    static int unlock(sqlite3_file* file, int level) {
        // Forwarded without asking the hook, so a hook that refuses locks cannot keep one from
        // being released.
        return realMethods(file)->xUnlock(shimFile(file)->real(), level);
    }
    static int checkReservedLock(sqlite3_file* file, int* result) {
        return realMethods(file)->xCheckReservedLock(shimFile(file)->real(), result);
    }
    static int fileControl(sqlite3_file* file, int op, void* arg) {
        return realMethods(file)->xFileControl(shimFile(file)->real(), op, arg);
    }
    static int sectorSize(sqlite3_file* file) {
        return realMethods(file)->xSectorSize(shimFile(file)->real());
    }
    static int deviceCharacteristics(sqlite3_file* file) {
        return realMethods(file)->xDeviceCharacteristics(shimFile(file)->real());
    }

    // --- shared memory: forwarded, or kept in the heap ---

    static int shmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
        if (int rc = check(file, VfsCall::ShmMap)) {
            return rc;
        }
        ShimFile* f = shimFile(file);
        if (!f->shim->m_privateWalIndex) {
            const sqlite3_io_methods* methods = realMethods(file);
            // Methods of version 1 have no shared-memory entries, and reading them would go past
            // the end of their table.
            return methods->iVersion >= 2 ? methods->xShmMap(f->real(), region, size, extend, out)
                                          : SQLITE_IOERR_SHMMAP;
        }
        if (f->walIndex == nullptr) {
            f->walIndex = new WalIndex();
        }
        WalIndex& index = *f->walIndex;
        const auto slot = static_cast<size_t>(region);
        // A slot can exist and still be empty: if region 2 is created first, the vector grows to 3
        // and slots 0 and 1 stay null.
        if (slot >= index.size() || !index[slot]) {
            // SQLite is only asking whether the region exists. A null pointer with SQLITE_OK means
            // it does not, and is no error.
            if (!extend) {
                *out = nullptr;
                return SQLITE_OK;
            }
            if (slot >= index.size()) {
                // Growing moves the owning pointers but not the blocks, so addresses handed to
                // SQLite earlier stay valid.
                index.resize(slot + 1);
            }
            index[slot] = std::make_unique<char[]>(static_cast<size_t>(size)); // zero-filled
        }
        *out = index[slot].get();
        return SQLITE_OK;
    }
    static int shmLock(sqlite3_file* file, int offset, int count, int flags) {
        ShimFile* f = shimFile(file);
        if (f->shim->m_privateWalIndex) {
            return SQLITE_OK; // the index is this connection's alone
        }
        return realMethods(file)->xShmLock(f->real(), offset, count, flags);
    }
    static void shmBarrier(sqlite3_file* file) {
        ShimFile* f = shimFile(file);
        if (f->shim->m_privateWalIndex) {
            // Memory order still has to be enforced here, because SQLite relies on the barrier
            // when it reads and writes the index.
            std::atomic_thread_fence(std::memory_order_seq_cst);
            return;
        }
        realMethods(file)->xShmBarrier(f->real());
    }
    static int shmUnmap(sqlite3_file* file, int deleteFlag) {
        ShimFile* f = shimFile(file);
        if (f->shim->m_privateWalIndex) {
            // The delete flag concerns a file on disk, and there is none in this mode. A later
            // shmMap starts again with an empty index.
            delete f->walIndex;
            f->walIndex = nullptr;
            return SQLITE_OK;
        }
        return realMethods(file)->xShmUnmap(f->real(), deleteFlag);
    }
    static int fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
        const sqlite3_io_methods* methods = realMethods(file);
        // The table below announces version 3 whatever the wrapped file supports. For an older
        // one, a null page with SQLITE_OK makes SQLite fall back to an ordinary read.
        if (methods->iVersion < 3) {
            *out = nullptr;
            return SQLITE_OK;
        }
        return methods->xFetch(shimFile(file)->real(), offset, amount, out);
    }
    static int unfetch(sqlite3_file* file, sqlite3_int64 offset, void* pointer) {
        const sqlite3_io_methods* methods = realMethods(file);
        // With an older wrapped file fetch never handed out a page, so there is nothing to give
        // back.
        return methods->iVersion < 3 ? SQLITE_OK : methods->xUnfetch(shimFile(file)->real(), offset, pointer);
    }

    // The entries are positional and must keep the order of sqlite3_io_methods. Version 3 covers
    // the shared-memory and the fetch functions.
    static constexpr sqlite3_io_methods kMethods = {
        3,
        close,
        read,
        write,
        truncate,
        sync,
        fileSize,
        lock,
        unlock,
        checkReservedLock,
        fileControl,
        sectorSize,
        deviceCharacteristics,
        shmMap,
        shmLock,
        shmBarrier,
        shmUnmap,
        fetch,
        unfetch,
    };

    // --- the VFS itself ---

    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        ShimFile* f = shimFile(file);
        // SQLite closes a file only if its methods are set. Clearing them first means that an open
        // refused by the hook is not followed by a close on a wrapped file that was never opened.
        f->base.pMethods = nullptr;
        f->shim = of(vfs);
        f->path = name;
        f->walIndex = nullptr;
        // The hook gets the address of the local flags, so what it changes is what the wrapped VFS
        // receives below.
        if (int rc = f->shim->check(VfsCall::Open, name, &flags)) {
            return rc;
        }
        sqlite3_file* real = f->real();
        // Cleared so that a non-null value after xOpen can only come from the wrapped VFS; the
        // memory may hold anything before.
        real->pMethods = nullptr;
        int rc = parent(vfs)->xOpen(parent(vfs), name, real, flags, outFlags);
        // SQLite closes a file whose methods are set even when the open failed; mirror the real one.
        if (real->pMethods != nullptr) {
            f->base.pMethods = &kMethods;
        }
        return rc;
    }
    static int remove(sqlite3_vfs* vfs, const char* name, int syncDir) {
        if (int rc = of(vfs)->check(VfsCall::Delete, name)) {
            return rc;
        }
        return parent(vfs)->xDelete(parent(vfs), name, syncDir);
    }
    static int access(sqlite3_vfs* vfs, const char* name, int flags, int* result) {
        if (int rc = of(vfs)->check(VfsCall::Access, name)) {
            return rc;
        }
        return parent(vfs)->xAccess(parent(vfs), name, flags, result);
    }
    static int fullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
        return parent(vfs)->xFullPathname(parent(vfs), name, size, out);
    }
    static void* dlOpen(sqlite3_vfs* vfs, const char* name) {
        return parent(vfs)->xDlOpen(parent(vfs), name);
    }
    static void dlError(sqlite3_vfs* vfs, int size, char* out) {
        parent(vfs)->xDlError(parent(vfs), size, out);
    }
    static void (*dlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
        return parent(vfs)->xDlSym(parent(vfs), handle, symbol);
    }
    static void dlClose(sqlite3_vfs* vfs, void* handle) { parent(vfs)->xDlClose(parent(vfs), handle); }
    static int randomness(sqlite3_vfs* vfs, int size, char* out) {
        return parent(vfs)->xRandomness(parent(vfs), size, out);
    }
    static int sleep(sqlite3_vfs* vfs, int microseconds) {
        return parent(vfs)->xSleep(parent(vfs), microseconds);
    }
    static int currentTime(sqlite3_vfs* vfs, double* out) {
        return parent(vfs)->xCurrentTime(parent(vfs), out);
    }
    static int lastError(sqlite3_vfs* vfs, int size, char* out) {
        // The entry may be missing in the wrapped VFS; 0 then stands for no error information.
        return parent(vfs)->xGetLastError != nullptr ? parent(vfs)->xGetLastError(parent(vfs), size, out) : 0;
    }
    static int currentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
        return parent(vfs)->xCurrentTimeInt64(parent(vfs), out);
    }
};

VfsShim::VfsShim(Options options) : m_privateWalIndex(options.privateWalIndex) {
    // A null name asks SQLite for its default VFS. If none is found, the name stays empty and
    // nothing is registered, which callers can see from name().
    m_parent = sqlite3_vfs_find(options.parent.empty() ? nullptr : options.parent.c_str());
    if (m_parent == nullptr) {
        return;
    }
    m_name = "busgame-shim-" + std::to_string(g_nextShim++);
    m_vfs = std::make_unique<sqlite3_vfs>();
    sqlite3_vfs& v = *m_vfs;
    std::memset(&v, 0, sizeof(v));
    // Version 2 adds xCurrentTimeInt64, so it is announced only when the wrapped VFS has it. A
    // version 3 parent also gives 2 here, as the system-call functions added in 3 are not
    // forwarded.
    v.iVersion = m_parent->iVersion >= 2 && m_parent->xCurrentTimeInt64 != nullptr ? 2 : 1;
    // SQLite allocates this many bytes for each open file. If ShimFile takes 32 and the wrapped
    // VFS wants 120, the result is 152, with the wrapped part starting at byte 32.
    v.szOsFile = static_cast<int>(sizeof(ShimFile)) + m_parent->szOsFile;
    v.mxPathname = m_parent->mxPathname;
    // SQLite keeps this pointer without copying the text, so m_name must not change while the VFS
    // is registered.
    v.zName = m_name.c_str();
    v.pAppData = this;
    v.xOpen = Glue::open;
    v.xDelete = Glue::remove;
    v.xAccess = Glue::access;
    v.xFullPathname = Glue::fullPathname;
    v.xDlOpen = Glue::dlOpen;
    v.xDlError = Glue::dlError;
    v.xDlSym = Glue::dlSym;
    v.xDlClose = Glue::dlClose;
    v.xRandomness = Glue::randomness;
    v.xSleep = Glue::sleep;
    v.xCurrentTime = Glue::currentTime;
    v.xGetLastError = Glue::lastError;
    if (v.iVersion >= 2) {
        v.xCurrentTimeInt64 = Glue::currentTimeInt64;
    }
    // The 0 leaves the default VFS as it is, so the shim serves just the connections that name it.
    // On failure the name is cleared, and the destructor finds nothing to unregister.
    if (sqlite3_vfs_register(m_vfs.get(), 0) != SQLITE_OK) {
        m_name.clear();
        m_vfs.reset();
    }
}

VfsShim::~VfsShim() {
    // Empty when the parent was not found or registration failed.
    if (m_vfs) {
        sqlite3_vfs_unregister(m_vfs.get());
    }
}

// Returns 0 (SQLITE_OK) to go on; any other value is handed to SQLite as the result of the call.
// `openFlags` is null except for an Open.
int VfsShim::check(VfsCall call, const char* path, int* openFlags) const {
    if (!m_hook) {
        return SQLITE_OK;
    }
    return m_hook(VfsCallInfo{call, path, openFlags});
}

} // namespace eng
