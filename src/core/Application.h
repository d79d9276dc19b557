#pragma once
// The application shell: start-up in its fixed order, the main window and its procedure, the
// splash, the main loop and shutdown. Everything runs on the calling thread.
//
// The shell sits in core/ and reaches the layers above through the factories main.cpp hands it:
// the game's global resources, the Direct3D wrapper and the front-end screen.
//
// Sections: factories | loop arithmetic | shell state | the steps of a run.
#include "core/Engine.h"
#include "core/FrontEnd.h"
#include "core/GraphicsService.h"
#include "platform/base/Result.h"
#include "platform/window/Messages.h"
#include "platform/window/WindowBackend.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// ---- factories -----------------------------------------------------------------------------------

/// What the shell creates from the layers above. Every member must be set for a real run.
struct ShellFactories {
    /// The game's global resources (opens the archive, waits a second).
    std::function<std::unique_ptr<APIGlobals>()> globals;
    /// The Direct3D wrapper's accessor; the hub calls it while reading the settings.
    std::function<GraphicsService*()> d3d;
    /// The front-end screen, created after the splash.
    std::function<std::unique_ptr<FrontEnd>()> frontEnd;
    /// Checks the game data once the global resources are there: "" when the game can start on
    /// it, else what is missing or broken. A failed check ends the start before the settings are
    /// read, so nothing is written. Unset: no check.
    std::function<std::string()> dataCheck;
    /// Further links of the hub (text table, tutorial overlay); d3d is filled in from above.
    EngineLinks links;
};

// ---- loop arithmetic -----------------------------------------------------------------------------

/// The pause before a frame in milliseconds: x = d - lastDelta + 10.0 truncated toward zero, 0
/// when x is not above zero. d and lastDelta are frame times in seconds; negative ones count as 0.
int framePauseMillis(double d, double lastDelta);

/// The pause per pass while the device is lost or its reset failed, so the loop does not spin.
inline constexpr std::uint32_t kLostDevicePauseMillis = 10;

/// Sums raw frame times; a keyboard poll is due once the sum is above 0.025 s (strictly), and
/// then 0.025 s is taken off once, so at most one poll runs per frame.
class PollAccumulator {
public:
    static constexpr double kPollInterval = 0.025;
    /// Adds a frame time (negative counts as 0). True when a poll is due now.
    bool add(double rawDelta);
    double sum() const { return total; }
    void clear() { total = 0.0; }

private:
    double total = 0.0;
};

/// What one pass of the main loop did.
enum class LoopPass {
    Message,     // handled one window message
    Quit,        // took the quit message; the loop ends
    DeviceLost,  // the device is lost: sound stopped, music paused, nothing drawn
    DeviceReset, // the device was reset
    ResetFailed, // the reset did not succeed; the device stays lost until a later pass
    Frame,       // ran one frame
};

// ---- shell state ---------------------------------------------------------------------------------

/// The process-wide values of the shell.
struct ShellState {
    Engine* hub = nullptr;
    std::unique_ptr<FrontEnd> frontEnd;
    /// Set once Direct3D, input and sound have been initialised; until then the window
    /// procedure passes nothing to the input service.
    bool engineUp = false;
    PollAccumulator pollAccumulator;
    /// The scaled frame time read in the previous frame pass.
    double lastDelta = 0.0;
    int exitCode = 0;
    /// Set once loadConfig has read the settings (shutdown writes them only then).
    bool configLoaded = false;
    /// Set when start-up ran to its end.
    bool started = false;
    /// Set when the player closed the window before start-up ended (a clean end, not a failure).
    bool closedDuringStartUp = false;
    /// Milliseconds the loop paused before the last frame (for diagnostics and tests).
    int lastPauseMillis = 0;
    /// The program's icon, loaded once at start-up; the main window class's icon. Null when it
    /// could not be decoded (the window then shows the system's own).
    std::shared_ptr<const platform::window::WindowIcon> applicationIcon;
    ShellFactories factories;
};

ShellState& shellState();
/// Clears the shell's state (tests; the run's own objects must be gone already).
void resetShellState();

// ---- the steps of a run --------------------------------------------------------------------------

/// The whole run: start-up, splash, main loop, shutdown, then the single instances destroyed in
/// reverse order of creation. Returns the exit code: the quit message's code (also when the
/// window was closed during the intro), or 1 when there is no display or Direct3D or input could
/// not be started; each such failure is logged on channel 0 naming its cause.
int runApplication(const ShellFactories& factories);

/// Start-up through the creation of the front end and the first timer tick. False when there is
/// no display (said on stderr and in the log), when Direct3D or input failed (the box was shown;
/// shutdown follows) or when the window was closed during the intro (closedDuringStartUp).
bool startUp(const ShellFactories& factories);
/// One pass of the main loop.
LoopPass mainLoopPass();
/// Passes while the hub's running flag is set and no quit message came.
void mainLoop();
/// Deletes the front end and writes the settings. Returns the exit code.
int shutdown();

/// Decodes the icon built into the program (core/AppResources.h) into shellState's
/// applicationIcon, once; a failure is logged on channel 0 and leaves it null.
void loadApplicationIcon();
/// Registers "MYWINDOWCLASS" with the application icon and creates the main window (stored in
/// the hub). S_OK or E_FAIL.
HRESULT createMainWindow();
/// The window procedure of the main window.
std::intptr_t WndProc(platform::window::WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                      std::intptr_t lParam);
/// Plays the intro video in the main window until its end or until Escape is held (checked
/// once per pass of about 100 ms); handles the main window's messages meanwhile. Returns the
/// last result (the render error when the file cannot be played). Defined in IntroVideo.cpp.
HRESULT playVideo(const char* fileName, Engine* hub);
/// Shows the splash picture until 3000 ms have passed since before its load.
void showSplash();
/// Draws and presents one splash frame.
void drawSplash();
/// The frame update: timer tick, keyboard poll when due, sound queue, front end.
void updateFrame();
/// Draws one front-end frame (the loop's drawing step).
void renderFrame();
