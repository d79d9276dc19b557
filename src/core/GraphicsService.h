#pragma once
// What the shell and the hub need of the Direct3D wrapper, which lives in gfx/ above this layer.
// D3D implements it; the shell receives the instance through its factories and the hub links it
// while reading the settings. Main thread only.
#include "platform/base/Result.h"

#include <cstdint>
#include <string_view>

class Node;

class GraphicsService {
public:
    virtual ~GraphicsService() = default;

    /// Creates the device once the main window exists. S_OK or E_FAIL.
    virtual HRESULT initDevice() = 0;
    /// Resets the lost device. S_OK when the device is usable again; a failure leaves it lost
    /// (nothing may be drawn) and the caller tries again later.
    virtual HRESULT resetDevice() = 0;
    /// Style, size, placement and system menu of the main window for the current mode.
    virtual void setWindowStyle() = 0;
    /// The device's state: S_OK, kErrDeviceLost or kErrDeviceNotReset (E_FAIL without a device).
    virtual HRESULT testCooperativeLevel() = 0;

    /// The back-buffer size (the current mode) and the size of the confirmed mode.
    virtual std::uint32_t getWidth() const = 0;
    virtual std::uint32_t getHeight() const = 0;
    virtual std::uint32_t getConfirmedWidth() const = 0;
    virtual std::uint32_t getConfirmedHeight() const = 0;
    virtual bool isFullscreen() const = 0;

    /// Appends the "Display" section to the new settings root.
    virtual void saveConfig(Node* root) = 0;
    /// On a running shell: chooses the display mode from the settings root as at start-up and
    /// brings the device to it. A service without a mode choice of its own does nothing.
    virtual void applySettings(const Node* /*config*/) {}

    /// The display-mode confirmation: whether a box is open and its answer (-1 waiting, 0 undo,
    /// 1 keep).
    virtual bool hasConfirmationBox() const = 0;
    virtual int confirmationAnswer() const = 0;
    virtual void confirmResolution() = 0;
    virtual void revertResolution() = 0;
    virtual bool canToggleFullscreen(bool leavingFullscreen) = 0;
    /// Sets the full-screen flag (and the windowed flag to its negation) for a following change.
    virtual void setFullscreenFlag(bool fullscreen) = 0;
    virtual void changeResolution(bool restore) = 0;

    /// The splash picture: loads it into the global texture cache (keep), then draws and presents
    /// one frame of it.
    virtual void loadSplash(std::string_view file) = 0;
    virtual void drawSplash() = 0;
    /// The splash has been shown for the last time: its picture stays kept, but its memory may go
    /// until it is drawn again.
    virtual void splashShown() {}
};
