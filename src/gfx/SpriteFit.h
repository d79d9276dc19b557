#pragma once
// How a picture is fitted into a target rectangle: the flag bits of Sprite::drawInRect,
// Sprite::drawTexturInRect and Canvas::drawTexturInRect, given per axis. A header of its own, so
// that screens that fit pictures through the canvas need not include the sprite wrapper.
namespace spriteFit {
inline constexpr unsigned char kStretch = 1;
inline constexpr unsigned char kTile = 2;
inline constexpr unsigned char kCentre = 4;
inline constexpr unsigned char kFit = 8;
inline constexpr unsigned char kNoOffset = 0x10;
inline constexpr unsigned char kFarEdge = 0x20;
} // namespace spriteFit
