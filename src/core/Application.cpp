#include "core/Application.h"

#include "core/AppResources.h"
#include "core/DInput.h"
#include "core/DSound.h"
#include "core/FrameTimer.h"
#include "core/Logger.h"
#include "core/MusicPlayer.h"
#include "core/PlayerNotices.h"
#include "core/SingleInstances.h"
#include "platform/base/Clock.h"
#include "platform/gpu/Image.h"
#include "platform/window/WindowSystem.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace win = platform::window;

namespace {

// The codes the device reports while it is lost and once it can be reset.
constexpr HRESULT kDeviceLost = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT kDeviceNotReset = static_cast<HRESULT>(0x88760869u);

constexpr const char* kWindowClass = "MYWINDOWCLASS";
constexpr std::uint32_t kClassStyle = win::classStyle::VerticalRedraw | win::classStyle::HorizontalRedraw |
                                      win::classStyle::DoubleClicks | win::classStyle::OwnDeviceContext;
constexpr const char* kSplashFile = "Menu\\splash_1024x768.jpg";
constexpr std::uint32_t kSplashMillis = 3000;
constexpr std::uint32_t kSplashFrameMillis = 20; // the splash's frame interval (50 frames a second)
constexpr int kFailedStartExitCode = 1;
// The program ended but a file of the player's state could not be written.
constexpr int kUnsavedExitCode = 1;

// A start-up failure: named in the log (channel 0) with its cause. The box text of a failure that
// ends the program goes to stderr too; one that the program goes on after (no sound) is only
// logged, so the terminal stays quiet on a machine without a sound device.
void failureBox(const char* text, const std::string& cause, bool fatal = true) {
    logLine(0, 2, std::string("WinMain   ") + text + "  " + cause);
    win::windowSystem().messageBox(win::NoWindow, text, "Failure!", win::box::IconError, fatal);
}

// True when the quit message waits (the window was closed) or the main window, once made, is gone.
bool closeRequested(win::WindowHandle window) {
    win::WindowSystem& ws = win::windowSystem();
    win::Message m;
    if (ws.peekMessage(m, win::NoWindow, win::msg::Quit, win::msg::Quit, win::peek::NoRemove) &&
        m.message == win::msg::Quit) {
        shellState().exitCode = int(m.wParam);
        return true;
    }
    return window != win::NoWindow && !ws.isWindow(window);
}

std::string hexCode(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", unsigned(hr));
    return buf;
}

double notNegative(double seconds) {
    return seconds > 0.0 ? seconds : 0.0;
}

} // namespace

// ---- loop arithmetic -----------------------------------------------------------------------------

int framePauseMillis(double d, double lastDelta) {
    // Seconds and milliseconds are mixed on purpose: steady frames pause 10 ms, or 9 ms when the
    // last frame was shorter than the one before.
    const double x = notNegative(d) - notNegative(lastDelta) + 10.0;
    return x > 0.0 ? int(x) : 0;
}

bool PollAccumulator::add(double rawDelta) {
    total += notNegative(rawDelta);
    if (total > kPollInterval) {
        total -= kPollInterval;
        return true;
    }
    return false;
}

// ---- shell state ---------------------------------------------------------------------------------

ShellState& shellState() {
    // Never destroyed: a library that ends the process with exit() in the middle of a frame would
    // otherwise run the front end's teardown from a static destructor, after the platform's own
    // statics (sound, pictures, raster workers) were already gone. runApplication releases all it
    // holds on the way out.
    static ShellState& state = *new ShellState;
    return state;
}

void resetShellState() {
    ShellState& s = shellState();
    s.frontEnd.reset();
    s = ShellState{};
}

// ---- window ----------------------------------------------------------------------------------

void loadApplicationIcon() {
    ShellState& s = shellState();
    if (s.applicationIcon)
        return;
    const std::span<const unsigned char> bytes = resources::applicationIcon();
    platform::gpu::DecodedImage image;
    std::string why;
    if (!platform::gpu::decodeImage(bytes.data(), bytes.size(), image, &why)) {
        logLine(0, 2, "WinMain   the application icon could not be read: " + why);
        return;
    }
    auto icon = std::make_shared<win::WindowIcon>();
    icon->width = image.width;
    icon->height = image.height;
    icon->pixels = std::move(image.pixels);
    s.applicationIcon = std::move(icon);
}

HRESULT createMainWindow() {
    ShellState& s = shellState();
    win::WindowSystem& ws = win::windowSystem();
    ws.registerClass({kWindowClass, kClassStyle, &WndProc, s.applicationIcon});

    GraphicsService* d3d = s.hub->getD3D();
    const bool fullscreen = d3d ? d3d->isFullscreen() : false;
    const int width = d3d ? int(d3d->getConfirmedWidth()) : 1024;
    const int height = d3d ? int(d3d->getConfirmedHeight()) : 768;
    const std::uint32_t style = fullscreen ? win::style::Border : win::style::OverlappedWindow;
    const win::WindowHandle w =
        ws.createWindow(kWindowClass, Engine::getInternalName(), style, 0, 0, width, height);
    s.hub->setMainWindow(w);
    return w == win::NoWindow ? E_FAIL : S_OK;
}

std::intptr_t WndProc(win::WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                      std::intptr_t lParam) {
    win::WindowSystem& ws = win::windowSystem();
    switch (message) {
    case win::msg::Create:
        return 0;
    case win::msg::Destroy:
        ws.postQuitMessage(0);
        return 0;
    case win::msg::Paint:
        ws.validate(window);
        return 0;
    case win::msg::KeyDown:
    case win::msg::KeyUp:
        // The keyboard is polled, not read from messages.
        return ws.defaultProcedure(window, message, wParam, lParam);
    case win::msg::Moving:
        if (shellState().hub)
            ws.redrawWindow(shellState().hub->getMainWindow());
        return ws.defaultProcedure(window, message, wParam, lParam);
    default:
        break;
    }
    ShellState& s = shellState();
    if (s.engineUp && s.hub && s.hub->getDInput())
        s.hub->getDInput()->handleMessage(window, message, wParam, lParam);
    return ws.defaultProcedure(window, message, wParam, lParam);
}

// ---- splash ----------------------------------------------------------------------------------

void drawSplash() {
    ShellState& s = shellState();
    if (s.hub && s.hub->getD3D())
        s.hub->getD3D()->drawSplash();
}

void showSplash() {
    ShellState& s = shellState();
    platform::Clock& clock = platform::clock();
    const std::uint32_t start = clock.tickCount();
    if (GraphicsService* d3d = s.hub->getD3D())
        d3d->loadSplash(kSplashFile);
    // The test comes first: a load that took the whole time draws no frame. Each frame presents,
    // and presenting moves the clock on. The picture does not change, so frames are paced to
    // kSplashFrameMillis instead of being drawn as fast as the machine can.
    for (;;) {
        const std::uint32_t frameStart = clock.tickCount();
        if (std::uint32_t(frameStart - start) >= kSplashMillis)
            break;
        drawSplash();
        win::windowSystem().updateWindow(s.hub->getMainWindow());
        const std::uint32_t now = clock.tickCount();
        const std::uint32_t shown = now - start, drawn = now - frameStart;
        if (shown < kSplashMillis && drawn < kSplashFrameMillis)
            clock.sleep(std::min(kSplashFrameMillis - drawn, kSplashMillis - shown));
    }
    if (GraphicsService* d3d = s.hub->getD3D())
        d3d->splashShown();
}

// ---- start-up --------------------------------------------------------------------------------

bool startUp(const ShellFactories& factories) {
    ShellState& s = shellState();
    s.factories = factories;

    s.hub = Engine::getInstance();
    // Checked before anything slow: without a display nothing the game does can be seen.
    if (std::string why; !win::windowSystem().displayAvailable(why)) {
        logLine(0, 2, "WinMain   the game cannot start: " + why);
        std::fprintf(stderr, "%s: the game cannot start: %s\n", Engine::getInternalName().c_str(),
                     why.c_str());
        return false;
    }
    EngineLinks links = factories.links;
    links.d3d = factories.d3d;
    Engine::setLinks(links);

    if (factories.globals)
        s.hub->setAPIGlobals(factories.globals());
    // Without usable data the window would stay black for ever; nothing is read or written yet.
    if (const std::string trouble = factories.dataCheck ? factories.dataCheck() : std::string();
        !trouble.empty()) {
        const std::string text = "The game cannot start: " + trouble + ".";
        logLine(0, 2, "WinMain   " + text);
        // The box says it on the terminal too.
        win::windowSystem().messageBox(win::NoWindow, text, "Failure!", win::box::IconError);
        return false;
    }
    s.hub->loadConfig();
    s.configLoaded = true;

    loadApplicationIcon();
    if (FAILED(createMainWindow()))
        logLine(0, 2, "WinMain   the main window could not be created");
    if (GraphicsService* d3d = s.hub->getD3D())
        d3d->setWindowStyle();
    win::windowSystem().showCursor(false);

    if (APIGlobals* globals = s.hub->getAPIGlobals(); globals && globals->wantsIntro())
        playVideo("intro.wmv", s.hub);
    if (closeRequested(s.hub->getMainWindow())) {
        s.closedDuringStartUp = true;
        logLine(0, 0, "WinMain   the window was closed before the game started");
        return false;
    }

    GraphicsService* d3d = s.hub->getD3D();
    if (!d3d) {
        failureBox("Failed to initialize Direct 3D!", "(no graphics service)");
        return false;
    }
    if (const HRESULT hr = d3d->initDevice(); FAILED(hr)) {
        failureBox("Failed to initialize Direct 3D!",
                   "(the graphics device could not be created: " + hexCode(hr) + ")");
        return false;
    }
    if (const HRESULT hr = s.hub->getDInput()->initDInput(nullptr); FAILED(hr)) {
        failureBox("Failed to initialize Direct Input!",
                   "(the keyboard could not be opened: " + hexCode(hr) + ")");
        return false;
    }
    if (const HRESULT hr = s.hub->getDSound()->initDSound(); FAILED(hr))
        failureBox("Failed to initialize Direct Sound!",
                   "(no sound device: " + hexCode(hr) + "); the game runs without sound", false);
    s.engineUp = true;

    showSplash();

    if (factories.frontEnd)
        s.frontEnd = factories.frontEnd();
    s.hub->getFrameTimer()->tick();
    s.lastDelta = 0.0;
    s.started = true;
    return true;
}

// ---- main loop -------------------------------------------------------------------------------

void updateFrame() {
    ShellState& s = shellState();
    FrameTimer* timer = s.hub->getFrameTimer();
    timer->tick();
    if (s.pollAccumulator.add(timer->getRawDelta()))
        s.hub->getDInput()->update();
    s.hub->getDSound()->update();
    if (s.frontEnd)
        s.frontEnd->update();
}

void renderFrame() {
    ShellState& s = shellState();
    if (s.frontEnd)
        s.frontEnd->render();
}

LoopPass mainLoopPass() {
    ShellState& s = shellState();
    win::WindowSystem& ws = win::windowSystem();
    platform::Clock& clock = platform::clock();

    win::Message m;
    if (ws.peekMessage(m, win::NoWindow, 0, 0, win::peek::NoRemove)) {
        const int got = ws.getMessage(m, win::NoWindow, 0, 0);
        if (got == 0) {
            s.exitCode = int(m.wParam);
            return LoopPass::Quit;
        }
        if (got > 0) {
            ws.translateMessage(m);
            ws.dispatchMessage(m);
        }
        return LoopPass::Message;
    }

    GraphicsService* d3d = s.hub->getD3D();
    const HRESULT state = d3d ? d3d->testCooperativeLevel() : S_OK;
    if (state == kDeviceLost) {
        if (DSound* sound = s.hub->getDSound())
            sound->stopAll();
        if (MusicPlayer* music = s.hub->getMusicPlayer())
            music->pause();
        clock.sleep(kLostDevicePauseMillis);
        return LoopPass::DeviceLost;
    }
    if (state == kDeviceNotReset) {
        if (FAILED(d3d->resetDevice())) {
            clock.sleep(kLostDevicePauseMillis);
            return LoopPass::ResetFailed;
        }
        s.hub->getFrameTimer()->tick();
        s.hub->getFrameTimer()->tick();
        MusicPlayer* music = s.hub->getMusicPlayer();
        DSound* sound = s.hub->getDSound();
        if (music && sound && sound->getMusicVolume() > 0.f)
            music->play();
        if (Logger* logger = s.hub->getLogger())
            logger->log(8, 2, "WinMain   device not reset error: -> resetparams!");
        return LoopPass::DeviceReset;
    }

    const double d = notNegative(s.hub->getFrameTimer()->getDelta());
    s.lastPauseMillis = framePauseMillis(d, s.lastDelta);
    if (s.lastPauseMillis > 0)
        clock.sleep(std::uint32_t(s.lastPauseMillis));
    updateFrame();
    renderFrame();
    if (d3d && d3d->hasConfirmationBox()) {
        const int answer = d3d->confirmationAnswer();
        if (answer == 0) {
            d3d->revertResolution();
            if (s.frontEnd)
                s.frontEnd->buildMenu(2);
        } else if (answer == 1) {
            d3d->confirmResolution();
        }
    }
    s.lastDelta = d;
    return LoopPass::Frame;
}

void mainLoop() {
    ShellState& s = shellState();
    while (s.hub->isRunning()) {
        if (mainLoopPass() == LoopPass::Quit)
            break;
    }
}

// The files of the player's state that the last write did not reach, told as the program ends
// by whatever way it ends: one line each on the terminal, one box while a display is there to show
// it on, and an exit code that is not 0. The files themselves are as they were before.
void reportUnsavedFiles() {
    if (!PlayerNotices::exists())
        return;
    const std::vector<PlayerNotices::Unsaved>& files = PlayerNotices::getInstance()->unsavedFiles();
    if (files.empty())
        return;
    std::string text;
    for (const PlayerNotices::Unsaved& f : files) {
        std::fprintf(stderr, "dunewick: the %s could not be saved to %s: %s\n", f.what.c_str(),
                     f.path.c_str(), f.reason.c_str());
        logLine(0, 2, "WinMain   the " + f.what + " could not be saved to " + f.path + ": " + f.reason);
        text += "Your " + f.what + " could not be saved to\n" + f.path + "\n(" + f.reason + ").\n\n";
    }
    std::fflush(stderr);
    text +=
        files.size() == 1 ? "The file is kept as it was before." : "The files are kept as they were before.";
    win::WindowSystem& ws = win::windowSystem();
    if (std::string why; ws.displayAvailable(why))
        ws.messageBox(win::NoWindow, text, "Not saved!", win::box::IconError, false);
    if (shellState().exitCode == 0)
        shellState().exitCode = kUnsavedExitCode;
}

int shutdown() {
    ShellState& s = shellState();
    s.frontEnd.reset();
    // After a failed start nothing the player set has changed: a settings file that was read stays
    // exactly as it was (the services may have settled on stand-in values, such as full screen
    // for a desktop of size 0). Without a file the defaults are written, as on a first start.
    if (s.hub && s.configLoaded) {
        if (s.started || !s.hub->configWasRead())
            s.hub->saveConfig();
        else
            logLine(0, 0, "WinMain   the settings file is left as it was read");
    }
    reportUnsavedFiles();
    return s.exitCode;
}

int runApplication(const ShellFactories& factories) {
    resetShellState();
    const bool started = startUp(factories);
    if (started)
        mainLoop();
    else if (!shellState().closedDuringStartUp)
        shellState().exitCode = kFailedStartExitCode;
    const int code = shutdown();
    shellState().hub = nullptr;
    singleInstances::destroyAll();
    return code;
}
