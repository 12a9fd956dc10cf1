// Debian's static libimgui leaves stb_truetype and stb_rect_pack to the system libstb. Compiling them
// here keeps engine_gl self-contained whatever the link line says; the engine's own font code uses
// a private (static) copy, so the two never clash.
#define STB_TRUETYPE_IMPLEMENTATION
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>

namespace eng {

// Referenced from the renderer so the linker always pulls this object out of the archive before it
// reaches libimgui.
void linkStbForImGui() {}

} // namespace eng
