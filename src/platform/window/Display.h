#pragma once
// What the graphics device and the video player need of the window system: showing a finished
// frame in the window, the window's full-screen and minimised state, and the conversion of window
// pixels into back-buffer pixels while the frame is shown scaled. Implemented by the window layer
// for both backends; main thread only.
#include "platform/base/Types.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace platform::window {

/// Rectangles of a frame, apart and ordered by their tops.
using FrameAreas = std::vector<Rect>;

/// Shows an ARGB image (bytes B, G, R, A in memory; pitch in bytes; the caller keeps the memory,
/// which is read before the call returns) in the primary window.
/// dest == nullptr: the whole client area; 1:1 when the client area has the image's size (a
/// window), otherwise scaled with the aspect ratio kept, centred, the rest black (full screen).
/// Otherwise the image is scaled into dest (client pixels) and the rest is black.
/// Does nothing without a window or with an empty image. The headless backend only counts the
/// call and keeps the frame size; the device keeps what tests read.
/// changedAreas: the only rectangles (image pixels) in which the image differs from the one this
/// caller presented last, given only while the window still shows that one (shownFrameSerial
/// unchanged since); the window then sends on just the window pixels made from them, 1:1 or
/// scaled, when the image lands where the last one did. Null: any pixel may differ.
void presentFrame(const std::uint32_t* argb, int width, int height, int pitchBytes,
                  const Rect* dest = nullptr, const FrameAreas* changedAreas = nullptr);

/// A number that changes whenever what the primary window shows may differ from the frame
/// presented into it last: at every present, when the window system asks for a repaint (an
/// expose, the window shown, resized or restored), and when the window's geometry, the full-screen
/// state or the primary window changes. A caller that presented a frame and finds the same number
/// later knows the window still shows that frame. Never repeats within the process.
std::uint64_t shownFrameSerial();

/// Counts a frame that is not presented because the window still shows it (as presentFrame
/// counts a frame for the start-up report), and sends nothing to the window.
void keepShownFrame();

/// Called by the window before memory it lent (lendFrameMemory) changes or goes, or when
/// something else is presented into it. intact: the memory still holds what was drawn into it
/// (false only when the window system replaced it unannounced: it must not be read then). Returns
/// where the borrower's frame now is (rows width * 4 bytes apart), to be shown instead; null for
/// nothing to show.
using FrameReclaim = std::function<const std::uint32_t*(bool intact)>;

/// Memory the primary window shows, for a frame of width x height to be drawn straight into it
/// (0xAARRGGBB, rows width * 4 bytes apart): presenting exactly these pixels then sends them to
/// the window system without a copy. Null when the window cannot take such a frame 1:1 in its
/// own memory (another pixel layout, another size, the texture path, headless). The memory stays
/// lent, holding what was drawn into it across presents, until reclaim is called; it is not used
/// after that. Lending again ends an earlier loan (with its reclaim).
std::uint32_t* lendFrameMemory(int width, int height, FrameReclaim reclaim);

/// Desktop full screen on or off for the primary window (the back-buffer size stays the
/// device's; the frame is scaled to the screen).
void setFullscreen(bool on);
bool isFullscreen();
/// True while the window is minimised (a full-screen device then reports itself lost).
bool isMinimized();

/// Where an image of frameWidth x frameHeight lands in a client area of clientWidth x
/// clientHeight: the whole area when the sizes match, else the largest centred rectangle with
/// the image's aspect ratio. Empty when any size is not positive.
Rect fitFrame(int clientWidth, int clientHeight, int frameWidth, int frameHeight);

/// A point in whole pixels.
struct PixelPoint {
    int x = 0;
    int y = 0;
    constexpr bool operator==(const PixelPoint&) const = default;
};

/// Converts a client-area point to image pixels, for an image of frameWidth x frameHeight shown
/// in the rectangle shown (client pixels). The result lies outside the image for points on the
/// black bars or outside the window; callers clamp. An empty shown rectangle maps 1:1.
PixelPoint clientToFrame(int x, int y, const Rect& shown, int frameWidth, int frameHeight);

/// clientToFrame for the primary window with the last presented frame (1:1 before the first
/// present, or when the frame fills the client area exactly).
PixelPoint windowToBackBuffer(int x, int y);

} // namespace platform::window
