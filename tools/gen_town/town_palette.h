/*
 * Holds the colours as "#RRGGBB" strings, the form meshRenderer() writes into the template. Single
 * constants colour parts that look the same everywhere, such as the promenade or the water, while
 * the lists offer variants to draw from with Rng::pick. Being inline, each constant is one object
 * shared by the sources that include this header.
 */
#pragma once
// The town's colours: warm, sunny and clearly apart from each other, so streets, sidewalks, lots and
// buildings read at a glance from the chase camera and on the mini-map.
#include <string>
#include <vector>

namespace gentown::palette {

inline const std::string kGrass = "#6FA84E";
inline const std::string kMeadow = "#7FB85A";
inline const std::string kAsphalt = "#4B5059";
inline const std::string kJunction = "#474C55";
inline const std::string kLaneWhite = "#F4F1E6";
inline const std::string kZebra = "#EDEBE3";
inline const std::string kSidewalk = "#B7AEA0";
inline const std::string kKerb = "#D9D3C7";
inline const std::string kLawn = "#84B65C";
inline const std::string kPaving = "#C9B690";
inline const std::string kPlaza = "#B5A893";
inline const std::string kMarketPaving = "#D1A86E";
inline const std::string kPath = "#D3BF92";
inline const std::string kPond = "#4FA3D9";
inline const std::string kSand = "#E6CB86";
// Colours the 6 m Shore strip, whose top lies 0.01 m above the sand so that this colour shows
// instead of kSand.
inline const std::string kWetSand = "#C9AC6E";
inline const std::string kPromenade = "#CFA57A";
inline const std::string kWater = "#2F8FCF";
inline const std::string kSeaBed = "#1E5A84";
// Benches, the pier and the bar's deck share this; the pier's mini-map box uses it as well, so
// both views of the pier change together.
inline const std::string kWood = "#9A6B43";
inline const std::string kDarkWood = "#5E3F28";
inline const std::string kTrunk = "#6B4C2E";
inline const std::string kPole = "#3E434B";
inline const std::string kLamp = "#FFF0B0";
inline const std::string kGlassDark = "#34495E";
inline const std::string kShopGlass = "#5C87A8";
inline const std::string kDoor = "#6A4630";
inline const std::string kMapBuilding = "#857868";
inline const std::string kMapTower = "#5F6F88";
inline const std::string kHill = "#6FA552";

// A list given to Rng::pick must not be empty. The pick is the random number modulo the list's
// length, so adding, removing or reordering entries recolours a town even with the same seed.
inline const std::vector<std::string> kHouseWalls = {"#F2D3A5", "#EBAA80", "#F7E8C3", "#C8D8EA",
                                                     "#E8BCC4", "#B9D9B4", "#F4C873", "#DDE3E8"};
inline const std::vector<std::string> kRoofs = {"#B4513A", "#8C5A48", "#5F6E80", "#A5452F", "#6B4F3F"};
inline const std::vector<std::string> kShopWalls = {"#F4A35A", "#5E9C88", "#E9C46A", "#F2878A",
                                                    "#86B0A4", "#F0E2C4", "#C77DBA", "#7FB3D5"};
// Drawn twice per beach sunshade, first for the canopy and then for the towel. A random number of
// 10 picks entry 10 % 7 = 3, "#457B9D"; with an eighth colour it would pick entry 2.
inline const std::vector<std::string> kAwnings = {"#E63946", "#2A9D8F", "#F77F00", "#457B9D",
                                                  "#FFB703", "#8E44AD", "#06A77D"};
inline const std::vector<std::string> kApartmentWalls = {"#E9D8A6", "#D9875A", "#9ED4C0", "#C9A57A",
                                                         "#E6C5A0", "#B7C7D9", "#E5A9A0"};
inline const std::vector<std::string> kFlatRoofs = {"#B9AE9C", "#B0735A", "#8E9AA6", "#CDB994", "#9FA88F"};
inline const std::vector<std::string> kTowerGlass = {"#6FA8DC", "#4F83B5", "#7FB8C9", "#5B7FA8"};
inline const std::vector<std::string> kTowerBands = {"#E4E9EF", "#CFD8E0", "#F1EEE6"};
inline const std::vector<std::string> kCrowns = {"#3E8E34", "#4DA84A", "#2F7D36", "#68B04A", "#5C9E3C"};
inline const std::vector<std::string> kGoods = {"#E74C3C", "#F39C12", "#F1C40F",
                                                "#27AE60", "#8E44AD", "#D35400"};

} // namespace gentown::palette
