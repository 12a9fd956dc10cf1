#pragma once

namespace eng {

struct DrawList;
class RenderSystem;
class SpriteLibrary;

/// Draws the mini-map markers that have an icon as sprites: for every mini-map view among the draw
/// list's cameras (a viewport that draws the mini-map layer), each such marker's icon at the point
/// of the view where its object is drawn, `iconSizePx` wide, clipped to the view. Their sprites are
/// requested and uploaded to the render system's renderer.
void appendMiniMapIcons(RenderSystem& render, DrawList& list, SpriteLibrary& sprites);

} // namespace eng
