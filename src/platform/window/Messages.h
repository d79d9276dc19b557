#pragma once
// The vocabulary of the window system: window handles, the message record, message numbers and
// the flag values that callers pass. The numbers keep the values the game's logic was written
// against, so code that compares or stores them behaves the same.
#include <cstdint>
#include <functional>

namespace platform::window {

/// Identifies one window. Handles are never reused within a run, so a stale handle simply names no
/// window. NoWindow (0) is "none" (or "any window" as a message filter).
enum class WindowHandle : std::uintptr_t {};
inline constexpr WindowHandle NoWindow{0};

/// One queued message. time is the layer clock's tick count (milliseconds) when it was queued.
struct Message {
    WindowHandle window = NoWindow;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    std::uint32_t time = 0;
};

/// A window procedure: called with (window, message, wParam, lParam); its result goes back to the
/// sender. Called on the main thread from dispatch, send and the default handling.
using WindowProcedure =
    std::function<std::intptr_t(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t)>;

/// Message numbers.
namespace msg {
inline constexpr std::uint32_t Create = 0x0001;
inline constexpr std::uint32_t Destroy = 0x0002;
inline constexpr std::uint32_t SetFocus = 0x0007;
inline constexpr std::uint32_t KillFocus = 0x0008;
inline constexpr std::uint32_t Paint = 0x000F;
inline constexpr std::uint32_t Close = 0x0010;
inline constexpr std::uint32_t Quit = 0x0012;
inline constexpr std::uint32_t NcMouseMove = 0x00A0;
inline constexpr std::uint32_t NcLeftButtonDown = 0x00A1;
inline constexpr std::uint32_t NcRightButtonDown = 0x00A4;
inline constexpr std::uint32_t NcMiddleButtonDown = 0x00A7;
inline constexpr std::uint32_t KeyDown = 0x0100;
inline constexpr std::uint32_t KeyUp = 0x0101;
inline constexpr std::uint32_t MouseMove = 0x0200;
inline constexpr std::uint32_t LeftButtonDown = 0x0201;
inline constexpr std::uint32_t LeftButtonUp = 0x0202;
inline constexpr std::uint32_t LeftButtonDoubleClick = 0x0203;
inline constexpr std::uint32_t RightButtonDown = 0x0204;
inline constexpr std::uint32_t RightButtonUp = 0x0205;
inline constexpr std::uint32_t RightButtonDoubleClick = 0x0206;
inline constexpr std::uint32_t MiddleButtonDown = 0x0207;
inline constexpr std::uint32_t MiddleButtonUp = 0x0208;
inline constexpr std::uint32_t MiddleButtonDoubleClick = 0x0209;
inline constexpr std::uint32_t MouseWheel = 0x020A;
inline constexpr std::uint32_t ExtraButtonDown = 0x020B;
inline constexpr std::uint32_t ExtraButtonUp = 0x020C;
inline constexpr std::uint32_t ExtraButtonDoubleClick = 0x020D;
inline constexpr std::uint32_t MouseHorizontalWheel = 0x020E;
inline constexpr std::uint32_t Moving = 0x0216;
} // namespace msg

/// Window styles (bits of a 32-bit style word).
namespace style {
inline constexpr std::uint32_t MaximizeBox = 0x00010000;
inline constexpr std::uint32_t MinimizeBox = 0x00020000;
inline constexpr std::uint32_t ThickFrame = 0x00040000;
inline constexpr std::uint32_t SystemMenu = 0x00080000;
inline constexpr std::uint32_t DialogFrame = 0x00400000;
inline constexpr std::uint32_t Border = 0x00800000;
inline constexpr std::uint32_t Caption = 0x00C00000; // Border | DialogFrame
inline constexpr std::uint32_t ClipSiblings = 0x04000000;
inline constexpr std::uint32_t Visible = 0x10000000;
inline constexpr std::uint32_t Child = 0x40000000;
inline constexpr std::uint32_t Popup = 0x80000000;
inline constexpr std::uint32_t OverlappedWindow = 0x00CF0000; // caption, system menu, frame, boxes
} // namespace style

/// Window class styles.
namespace classStyle {
inline constexpr std::uint32_t VerticalRedraw = 0x0001;
inline constexpr std::uint32_t HorizontalRedraw = 0x0002;
inline constexpr std::uint32_t DoubleClicks = 0x0008; // button presses in quick succession give double clicks
inline constexpr std::uint32_t OwnDeviceContext = 0x0020;
} // namespace classStyle

/// Commands of a window's system menu.
namespace systemCommand {
inline constexpr std::uint32_t Size = 0xF000;
inline constexpr std::uint32_t Move = 0xF010;
inline constexpr std::uint32_t Minimize = 0xF020;
inline constexpr std::uint32_t Maximize = 0xF030;
inline constexpr std::uint32_t Close = 0xF060;
inline constexpr std::uint32_t Restore = 0xF120;
} // namespace systemCommand

/// Flags of WindowSystem::setPlacement.
namespace placement {
inline constexpr std::uint32_t NoSize = 0x0001;
inline constexpr std::uint32_t NoMove = 0x0002;
inline constexpr std::uint32_t NoZOrder = 0x0004;
inline constexpr std::uint32_t NoActivate = 0x0010;
inline constexpr std::uint32_t FrameChanged = 0x0020;
inline constexpr std::uint32_t Show = 0x0040;
inline constexpr std::uint32_t Hide = 0x0080;
} // namespace placement

/// Flags of WindowSystem::peekMessage.
namespace peek {
inline constexpr std::uint32_t NoRemove = 0x0000;
inline constexpr std::uint32_t Remove = 0x0001;
} // namespace peek

/// Indexes of WindowSystem::systemMetric.
namespace metric {
inline constexpr int ScreenWidth = 0;
inline constexpr int ScreenHeight = 1;
inline constexpr int FullScreenClientWidth = 16;  // usable width of a maximised window's client area
inline constexpr int FullScreenClientHeight = 17; // usable height less a title bar
inline constexpr int SwapButton = 23;
} // namespace metric

/// Message-box style bits (buttons in the low nibble, icon in the next) and answers.
namespace box {
inline constexpr std::uint32_t Ok = 0x00;
inline constexpr std::uint32_t OkCancel = 0x01;
inline constexpr std::uint32_t YesNoCancel = 0x03;
inline constexpr std::uint32_t YesNo = 0x04;
inline constexpr std::uint32_t RetryCancel = 0x05;
inline constexpr std::uint32_t ButtonMask = 0x0F;
inline constexpr std::uint32_t IconError = 0x10;
inline constexpr std::uint32_t IconQuestion = 0x20;
inline constexpr std::uint32_t IconWarning = 0x30;
inline constexpr std::uint32_t IconInformation = 0x40;
inline constexpr std::uint32_t IconMask = 0xF0;
} // namespace box
namespace answer {
inline constexpr int None = 0; // the box could not be shown
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Retry = 4;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
} // namespace answer

/// Bits of wParam in mouse messages: which buttons and modifier keys are down.
namespace mouseKey {
inline constexpr std::uintptr_t Left = 0x0001;
inline constexpr std::uintptr_t Right = 0x0002;
inline constexpr std::uintptr_t Shift = 0x0004;
inline constexpr std::uintptr_t Control = 0x0008;
inline constexpr std::uintptr_t Middle = 0x0010;
inline constexpr std::uintptr_t Extra1 = 0x0020;
inline constexpr std::uintptr_t Extra2 = 0x0040;
} // namespace mouseKey

/// Wheel movement per notch, in the high word of a wheel message's wParam.
inline constexpr int WheelNotch = 120;

/// Packs a point into a mouse message's lParam: x in the low 16 bits, y in the high 16 bits, each
/// taken as an unsigned 16-bit number (callers clamp first; see the translation of pointer events).
constexpr std::intptr_t packPoint(int x, int y) {
    return std::intptr_t((std::uint32_t(std::uint16_t(y)) << 16) | std::uint32_t(std::uint16_t(x)));
}
/// The low and high 16 bits of a message parameter, unsigned.
constexpr unsigned lowWord(std::uintptr_t v) {
    return unsigned(v & 0xFFFF);
}
constexpr unsigned highWord(std::uintptr_t v) {
    return unsigned((v >> 16) & 0xFFFF);
}
/// A wheel message's wParam: the signed delta in the high word, the mouseKey bits in the low word.
constexpr std::uintptr_t packWheel(int delta, std::uintptr_t keys) {
    return std::uintptr_t((std::uint32_t(std::uint16_t(std::int16_t(delta))) << 16) |
                          std::uint32_t(keys & 0xFFFF));
}
/// The signed wheel delta of a wheel message's wParam.
constexpr int wheelDelta(std::uintptr_t wParam) {
    return int(std::int16_t(std::uint16_t(highWord(wParam))));
}

} // namespace platform::window
