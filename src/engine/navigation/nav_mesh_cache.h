#pragma once
#include "engine/navigation/nav_system.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

/// Baked navmeshes kept on disk, each under a key made of everything the bake depends on, so that a
/// scene whose walkable surfaces have not changed loads its navmesh instead of baking it again.
///
/// Stored navmeshes are looked up in the read-only folders first (those written when the program
/// was built), then in the writable folder (beside the saved data), where new bakes are stored.
/// Each file carries its key and a checksum of its contents: a file that is damaged, cut short or
/// stored under another key is not used (a logged warning; the navmesh is then baked again).
class NavMeshCache {
public:
    /// Either list may be empty: without a writable folder nothing new is stored.
    NavMeshCache(std::vector<std::string> readOnlyFolders, std::string writableFolder);

    /// The key of a bake: the back end's data form, the area, the settings and every triangle (the
    /// triangles of other areas block, so they count too). 32 hexadecimal digits.
    static std::string key(std::string_view format, NavArea area, std::span<const NavTriangle> triangles,
                           const NavBakeSettings& settings);

    /// The stored bytes for this area and key, or nullopt when none are stored or they are unusable.
    std::optional<std::vector<uint8_t>> load(NavArea area, const std::string& key) const;
    /// Stores the bytes in the writable folder (replacing a file of the same key), then keeps only the
    /// newest few files of the area there. False, logged, when nothing could be written.
    bool store(NavArea area, const std::string& key, std::span<const uint8_t> data) const;

    /// The file name of an area's navmesh with this key.
    static std::string fileName(NavArea area, const std::string& key);
    /// How many stored navmeshes of one area the writable folder keeps.
    static constexpr size_t kKeptPerArea = 4;

private:
    std::optional<std::vector<uint8_t>> read(const std::string& path, const std::string& key) const;
    void prune(NavArea area) const;

    std::vector<std::string> m_readOnly;
    std::string m_writable;
};

} // namespace eng
