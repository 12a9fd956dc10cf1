#pragma once
#include "engine/core/color.h"
#include "engine/core/registry.h"

#include <string>
#include <vector>

namespace game {

/// Dresses the level tiles of the menu: each tile shows the picture of its level's place in the
/// town (rendered at build time into previews/level_N.png; a tile whose picture is missing keeps its
/// colour) and the best star rating reached in that level (three stars, the earned ones lit). The
/// carousel's level picture uses the same pictures. The stars are read again whenever the tiles
/// are shown.
class LevelTiles : public eng::Component {
public:
    /// The tiles in level order.
    std::vector<eng::ObjectRef> tiles;
    eng::Color starOn{1.0f, 0.82f, 0.2f, 1.0f};
    eng::Color starOff{0.0f, 0.0f, 0.0f, 0.35f};

    /// The sprite name of a level's picture ("preview:level_N").
    static std::string pictureName(int level);
    /// Stars lit on the tile of `level` now (0 when it has no star row).
    int shownStars(int level) const;
    /// Levels whose picture was found and loaded.
    int picturesLoaded() const { return m_pictures; }

    void onStart() override;
    void onEnabled() override;
    static void describe(eng::TypeBuilder<LevelTiles>& t);

private:
    void loadPictures();
    void makeStarRow(eng::GameObject& tile);
    void refreshStars();

    int m_pictures = 0;
    bool m_started = false;
};

} // namespace game
