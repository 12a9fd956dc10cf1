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
    /// Reads a whole text file; nullopt (and error text) when it cannot be read.
    static std::optional<std::string> readText(const std::string& path, std::string* error = nullptr);
    /// Reads a whole binary file in one go; nullopt (and error text) when it cannot be read.
    static std::optional<std::vector<uint8_t>> readBytes(const std::string& path,
                                                         std::string* error = nullptr);
};

} // namespace eng
