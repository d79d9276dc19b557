#include "platform/window/Display.h"

// Placeholder bodies until the window layer provides them.
namespace platform::window {
namespace {
bool gFullscreen = false;
}
void presentFrame(const std::uint32_t*, int, int, int, const Rect*) {}
void setFullscreen(bool on) { gFullscreen = on; }
bool isFullscreen() { return gFullscreen; }
bool isMinimized() { return false; }
} // namespace platform::window
