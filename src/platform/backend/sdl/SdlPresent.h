#pragma once
// How the SDL backend puts a finished frame on the screen, in the cheapest way the machine has:
//   surface  the frame is copied (or scaled, bilinear) into the window's own pixel surface and
//            that is sent to the window system. No graphics driver is loaded. Used where drawing
//            through SDL's renderer would itself be done in software (no graphics device, or a
//            software OpenGL rasteriser), which costs far more processor time and memory.
//   texture  the frame is uploaded into a streaming texture of an accelerated SDL renderer, which
//            draws it into the window (scaled by the graphics processor). Used with a real GPU.
// DW_PRESENT=surface or DW_PRESENT=texture overrides the choice. Main thread only.
#include "platform/base/Types.h"

#include <SDL2/SDL_rect.h>

#include <cstdint>
#include <optional>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Window;

namespace platform::sdl {

enum class PresentPath { Surface, Texture };

/// The environment variable that forces a present path.
inline constexpr const char* kPresentVariable = "DW_PRESENT";

/// The path a DW_PRESENT value forces: "surface" or "texture" (any case); nothing for null or an
/// empty value. Other values force nothing and are reported on stderr.
std::optional<PresentPath> presentPathOverride(const char* value);

/// True for the renderer names software OpenGL implementations report (GL_RENDERER).
bool isSoftwareGlRenderer(const char* glRenderer);

/// True when the machine has a graphics device node a renderer could draw on directly.
bool hasGraphicsDevice();

/// True when an SDL renderer draws in software: SDL's own software renderer, or an OpenGL
/// renderer whose driver rasterises in software. The renderer's context must be current (as it
/// is right after it was made).
bool rendererDrawsInSoftware(SDL_Renderer* renderer);

/// Shows width x height pixels (0xAARRGGBB, rows pitchBytes apart) in the window's surface at
/// shown (window coordinates; scaled bilinear when its size differs), the rest of the window
/// black. changed (null: any pixel): the only rectangles of the frame that differ from the one the
/// surface shows at the same place; then only the window pixels made from them are drawn and sent.
/// False when the window has no surface.
bool presentToWindowSurface(SDL_Window* window, const std::uint32_t* argb, int width, int height,
                            int pitchBytes, const Rect& shown, const std::vector<Rect>* changed = nullptr);

/// Draws a frame of width x height (0xAARRGGBB, rows pitchBytes apart) into the surface at dst
/// (surface pixels, scaled bilinear when its size differs), the rest of the surface black, and
/// returns the rectangles of the surface that it wrote. changed as for presentToWindowSurface:
/// then only the surface pixels whose value depends on those frame pixels are written, each the
/// same as drawing the whole frame would make it.
std::vector<SDL_Rect> drawFrameIntoSurface(SDL_Surface* surface, const std::uint32_t* argb, int width,
                                           int height, int pitchBytes, SDL_Rect dst,
                                           const std::vector<Rect>* changed = nullptr);

/// True when a frame of width x height (0xAARRGGBB, rows packed) can be drawn straight into the
/// surface's pixels and shown 1:1: the same size, a layout whose low 24 bits are ours, rows
/// width * 4 bytes apart, and pixels that need no lock.
bool takesFrameDirectly(const SDL_Surface* surface, int width, int height);

} // namespace platform::sdl
