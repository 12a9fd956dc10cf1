/*
 * Hands the program its DisplayBackends in one of two ways, chosen at build time: by calling the
 * entry function linked into the program, or by loading the shared module on the first request and
 * looking that function up by name. The loaded result, good or bad, is kept for the whole process,
 * so a failed load is not tried again.
 */
#include "app/display_module.h"

#if BUSGAME_DISPLAY_BUILT_IN
extern "C" app::DisplayBackends* busgame_display_backends();

namespace app {

DisplayBackends* displayBackends(std::string*) {
    return busgame_display_backends();
}

} // namespace app
#else
#include <dlfcn.h>
#include <filesystem>
#include <system_error>

namespace app {

namespace {

struct LoadedModule {
    DisplayBackends* backends = nullptr;
    std::string error;
};

// Follows the link Linux keeps to the running program; an empty path means the link could not be
// read.
std::filesystem::path programFolder() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
}

LoadedModule openModule() {
    LoadedModule loaded;
    const std::filesystem::path folder = programFolder();
    if (folder.empty()) {
        loaded.error = "the program's own folder cannot be found";
        return loaded;
    }
    const std::string path = (folder / kDisplayModuleName).string();
    // Never closed: the window, the sound device and the overlay's code stay in use until exit.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror(); // names the file and the reason
        loaded.error = why ? why : "cannot open " + path;
        return loaded;
    }
    using Entry = DisplayBackends* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, kDisplayModuleEntry));
    if (!entry) {
        loaded.error = path + " has no " + kDisplayModuleEntry;
        return loaded;
    }
    loaded.backends = entry();
    if (!loaded.backends) {
        loaded.error = path + " gave no back ends";
    }
    return loaded;
}

} // namespace

DisplayBackends* displayBackends(std::string* error) {
    // The static is initialised once, even with several threads calling; later failing calls copy
    // out the same stored message. A null error pointer is accepted.
    static const LoadedModule loaded = openModule();
    if (!loaded.backends && error) {
        *error = loaded.error;
    }
    return loaded.backends;
}

} // namespace app
#endif
