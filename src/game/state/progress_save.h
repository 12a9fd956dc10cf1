#pragma once

namespace eng {
class Engine;
}

namespace game {

/// Makes the progress written to the preferences durable at the end of this frame: one save however
/// many coins a frame collects, and never inside the trigger hook that collected them (a save waits
/// for the disk). The save still comes before anything of the next frame, so a collected coin that
/// has been shown survives the program being killed.
void saveProgressAtEndOfFrame(eng::Engine& engine);

} // namespace game
