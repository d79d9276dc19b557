#pragma once
// Helpers shared by the files that implement D3D (D3D.cpp, D3DModes.cpp, D3DDevice.cpp,
// D3DReset.cpp, D3DModeChange.cpp, D3DSplash.cpp, D3DTextures.cpp); nothing else includes it.
#include "core/Engine.h"
#include "core/Logger.h"
#include "gfx/D3D.h"
#include "platform/window/WindowSystem.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace d3dInternal {

inline void log4(std::string_view method, std::string_view text) {
    logMethod(4, 2, method, text);
}

inline platform::window::WindowHandle mainWindow() {
    return Engine::exists() ? Engine::getInstance()->getMainWindow() : platform::window::NoWindow;
}

// The formats asked of the adapter, in this order.
inline constexpr platform::gpu::Format kListedFormats[] = {
    platform::gpu::Format::A1R5G5B5, platform::gpu::Format::A2R10G10B10, platform::gpu::Format::A8R8G8B8,
    platform::gpu::Format::R5G6B5,   platform::gpu::Format::X1R5G5B5,    platform::gpu::Format::X8R8G8B8};

inline std::int32_t formatCode(const D3DDISPLAYMODE& m) {
    return std::int32_t(m.format);
}

inline bool sameSizeAndFormat(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    return a.width == b.width && a.height == b.height && a.format == b.format;
}

} // namespace d3dInternal
