#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace eng {

/// Where data files are found: the assets folder of the repository and the folder of files the
/// build generates (audio clips and the like). Relative names are looked up in that order.
class Assets {
public:
    static void setDirectories(std::string assetsDir, std::string generatedDir);
    static const std::string& assetsDir();
    static const std::string& generatedDir();
    /// Changes each time setDirectories changes a folder, so caches of found files know to look again.
    static unsigned revision();
    /// Full path of a relative asset name, or nullopt when no folder has it.
    static std::optional<std::string> find(const std::string& relative);
    /// Largest data file read whole (scenes, settings, scripts, clips): far above any file the game
    /// ships, and a bound for what a wrong path (a device, a huge file) can make the game allocate.
    static constexpr size_t kMaxFileBytes = 64u << 20;

    /// Reads a whole text file; nullopt (and error text) when it cannot be read, is a folder, or
    /// holds more than `maxBytes`. Devices and pipes are read up to the same limit.
    static std::optional<std::string> readText(const std::string& path, std::string* error = nullptr,
                                               size_t maxBytes = kMaxFileBytes);
    /// Reads a whole binary file in one go, with the same refusals as readText.
    static std::optional<std::vector<uint8_t>>
    readBytes(const std::string& path, std::string* error = nullptr, size_t maxBytes = kMaxFileBytes);
};

} // namespace eng
