#pragma once
// Helpers shared by the layered background and the story dialogs: the back-buffer size (the
// canvas's), the resource archive, the game log channel and the ALIGN scale tokens.
#include "platform/base/Types.h"

#include <string_view>

class GobArchive;
class Textur;
class Node;

namespace story {

/// The back buffer's width and height in pixels (1024 x 768 before a device exists).
struct ScreenSize {
    float w = 1024.f;
    float h = 768.f;
};
ScreenSize screenSize();

/// The open resource archive of the game's global resources, or null (loose files).
GobArchive* archive();

/// The size of a texture part's rectangle (0 x 0 for null): what is drawn of it, not the
/// padded texture it lies in.
platform::Vec2 partSize(const Textur* texture);

/// Writes "<method>   <text>" to the game log (channel 8).
void logGame(std::string_view method, std::string_view text);

/// Degrees to radians with the single-precision factor the data was tuned with.
inline constexpr double kDegToRad = 0.01745329238474369;

/// Applies the ALIGN tokens of node (null: none) to scale, in order. width and height: the size
/// the stretch tokens fit (the image's or the current frame's). A token that matches nothing is
/// skipped; SCALE_X_FROM / SCALE_Y_FROM without a value behind them or with 0 leave the factor
/// as it is.
void applyAlign(const Node* node, float width, float height, ScreenSize screen, platform::Vec2& scale);

} // namespace story
