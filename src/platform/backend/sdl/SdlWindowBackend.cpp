// Sections: video start-up | windows | events | services | keyboard | presentation.
#include "platform/backend/sdl/SdlWindowBackend.h"

#include "platform/backend/sdl/SdlBoxWait.h"
#include "platform/backend/sdl/SdlEventTranslator.h"
#include "platform/backend/sdl/SdlPresent.h"
#include "platform/backend/sdl/SdlX11Guard.h"
#include "platform/base/Sanitizer.h"
#include "platform/base/Text.h"
#include "platform/input/KeyCodes.h"
#include "platform/window/OpenUrl.h"
#include "platform/window/WindowSystem.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace platform::sdl {

using namespace platform::window;

namespace {

struct NativeWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    // Set once the present path is chosen: frames go to the window's surface instead of through
    // the renderer.
    bool presentChosen = false;
    bool toSurface = false;
    // The window surface while its memory is lent for frames drawn straight into it, and who to
    // hand it back to.
    SDL_Surface* lentSurface = nullptr;
    std::uint32_t* lentPixels = nullptr;
    FrameReclaim reclaim;
    Rect client;
    bool bordered = false;
    bool visible = false;
    // The window system's id of the window (0 when unknown), and whether the window or its
    // display is gone: nothing is sent to it any more, it only waits to be destroyed.
    std::uint64_t nativeId = 0;
    bool gone = false;
};

class SdlWindowBackend final : public WindowBackend {
public:
    ~SdlWindowBackend() override {
        for (auto& [handle, native] : natives_)
            release(native);
        natives_.clear();
        if (joystickReady_)
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        // Without its display SDL's video teardown would wait for ever for the server to confirm
        // that windows went: it is left to the end of the process.
        if (x11::displayLost())
            return;
        x11::forgetDisplay();
        if (videoReady_)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last part of SDL to stop also releases what SDL set up for itself (its desktop-bus
        // connection among others).
        if ((videoReady_ || joystickReady_) && SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
            SDL_Quit();
    }

    // ---- video start-up -----------------------------------------------------------------------

    bool ensureVideo() {
        if (videoReady_)
            return true;
        if (videoFailed_)
            return false;
        // Closing the window is reported as the close message, not as a request to quit; a
        // click that activates the window also counts as a click, as players expect.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        // A window surface stays plain memory sent to the window system; by default SDL would put
        // a renderer behind it.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            videoError_ = noDisplayText() + " (" + SDL_GetError() + ")";
            std::fprintf(stderr, "video could not be started: %s\n", videoError_.c_str());
            videoFailed_ = true;
            return false;
        }
        // Without a display SDL falls back to drivers that show nothing; a game nobody can see
        // would run on unseen. They are taken only when SDL_VIDEODRIVER asks for them.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        if (driver && (!asked || !*asked) &&
            (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            videoError_ = noDisplayText();
            std::fprintf(stderr, "video could not be started: %s\n", videoError_.c_str());
            videoFailed_ = true;
            return false;
        }
        videoReady_ = true;
        x11::installHandlers();
        SDL_ShowCursor(cursorVisible_ ? SDL_ENABLE : SDL_DISABLE);
        return true;
    }

    // The display the player's environment names, for messages.
    static std::string noDisplayText() {
        const char* x = std::getenv("DISPLAY");
        const char* wl = std::getenv("WAYLAND_DISPLAY");
        std::string text = "no display could be opened: ";
        text += (x && *x) ? "DISPLAY=\"" + std::string(x) + "\"" : std::string("DISPLAY is not set");
        if (wl && *wl)
            text += ", WAYLAND_DISPLAY=\"" + std::string(wl) + "\"";
        return text;
    }

    bool displayAvailable(std::string& why) override {
        if (x11::displayLost()) {
            why = "the connection to the display was lost";
            return false;
        }
        if (ensureVideo()) {
            why.clear();
            return true;
        }
        why = videoError_;
        return false;
    }

    // ---- windows ------------------------------------------------------------------------------

    NativeWindow* find(WindowHandle w) {
        auto it = natives_.find(w);
        return it == natives_.end() ? nullptr : &it->second;
    }

    static void release(NativeWindow& n) {
        reclaimFrameMemory(n);
        // Destroying a window waits for the server to confirm it is unmapped, which a lost
        // display never does: what SDL holds for it stays until the process ends.
        if (x11::displayLost()) {
            n = NativeWindow{};
            return;
        }
        if (n.texture)
            SDL_DestroyTexture(n.texture);
        if (n.renderer)
            SDL_DestroyRenderer(n.renderer);
        if (n.window)
            SDL_DestroyWindow(n.window);
        x11::settle();
        n = NativeWindow{};
    }

    bool createWindow(WindowHandle w, const std::string& titleCp1252, std::uint32_t s,
                      const Rect& client) override {
        if (!ensureVideo())
            return false;
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if ((s & style::Caption) != style::Caption)
            flags |= SDL_WINDOW_BORDERLESS;
        SDL_Window* win = SDL_CreateWindow(cp1252ToUtf8(titleCp1252).c_str(), client.left, client.top,
                                           std::max(client.width(), 1), std::max(client.height(), 1), flags);
        if (!win) {
            std::fprintf(stderr, "window could not be created: %s\n", SDL_GetError());
            return false;
        }
        NativeWindow n;
        n.window = win;
        n.client = client;
        n.bordered = !(flags & SDL_WINDOW_BORDERLESS);
        // The renderer is made while the window is still hidden: making it later may make SDL
        // recreate the native window for its drawing context, which the player sees as a flicker
        // and which gives the window a new id under the window manager.
        ensureRenderer(n);
        // After the renderer: making it may have replaced the native window.
        n.nativeId = x11::guardWindow(win);
        natives_[w] = n;
        return true;
    }

    void destroyWindow(WindowHandle w) override {
        if (NativeWindow* n = find(w)) {
            release(*n);
            natives_.erase(w);
        }
    }

    // The window to send requests to: null when it is not ours or is gone.
    NativeWindow* live(WindowHandle w) {
        NativeWindow* n = find(w);
        return n && !n->gone && !x11::displayLost() ? n : nullptr;
    }

    void applyGeometry(WindowHandle w, std::uint32_t s, const Rect& client, bool visible) override {
        NativeWindow* n = live(w);
        if (!n)
            return;
        n->client = client;
        n->bordered = (s & style::Caption) == style::Caption;
        SDL_SetWindowResizable(n->window, SDL_FALSE);
        if (!(SDL_GetWindowFlags(n->window) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
            SDL_SetWindowBordered(n->window, n->bordered ? SDL_TRUE : SDL_FALSE);
            SDL_SetWindowSize(n->window, std::max(client.width(), 1), std::max(client.height(), 1));
            SDL_SetWindowPosition(n->window, client.left, client.top);
        }
        if (visible && !n->visible)
            SDL_ShowWindow(n->window);
        else if (!visible && n->visible)
            SDL_HideWindow(n->window);
        n->visible = visible;
    }

    void applyTitle(WindowHandle w, const std::string& titleCp1252) override {
        if (NativeWindow* n = live(w))
            SDL_SetWindowTitle(n->window, cp1252ToUtf8(titleCp1252).c_str());
    }

    void applyIcon(WindowHandle w, const WindowIcon& icon) override {
        NativeWindow* n = find(w);
        if (!n)
            return;
        // SDL copies the pixels; the surface only lends them for the call.
        SDL_Surface* s =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(icon.pixels.data()), icon.width,
                                               icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!s)
            return;
        SDL_SetWindowIcon(n->window, s);
        SDL_FreeSurface(s);
    }

    void activate(WindowHandle w) override {
        if (NativeWindow* n = live(w))
            SDL_RaiseWindow(n->window);
    }

    bool nativeClientSize(WindowHandle w, int& width, int& height) override {
        NativeWindow* n = find(w);
        if (!n)
            return false;
        SDL_GetWindowSize(n->window, &width, &height);
        return width > 0 && height > 0;
    }

    // ---- events -------------------------------------------------------------------------------

    NativeWindowInfo resolve(std::uint32_t id) {
        NativeWindowInfo info;
        SDL_Window* win = SDL_GetWindowFromID(id);
        if (!win)
            return info;
        for (auto& [handle, n] : natives_) {
            if (n.window == win) {
                info.handle = handle;
                SDL_GetWindowSize(win, &info.clientWidth, &info.clientHeight);
                break;
            }
        }
        return info;
    }

    void pump(WindowEventSink& sink) override {
        if (!videoReady_)
            return;
        const SdlEventTranslator::Resolve r = [this](std::uint32_t id) { return resolve(id); };
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // With no quit on the last window's close, SDL's quit event is a close request of the
            // system (SIGTERM, SIGINT).
            if (e.type == SDL_QUIT)
                closeRequested_ = true;
            if (e.type == SDL_SYSWMEVENT)
                x11::noteNativeEvent(e);
            else
                translator_.translate(e, r, sink);
        }
        closeLostWindows(sink);
    }

    // A window destroyed by another program, or the display gone under it, is closed as if the
    // player had closed it: the program ends the way it always does, saving what it saves.
    void closeLostWindows(WindowEventSink& sink) {
        const bool lost = x11::displayLost();
        for (auto& [handle, n] : natives_) {
            if (n.gone || !(lost || x11::windowGone(n.nativeId)))
                continue;
            n.gone = true;
            reclaimFrameMemory(n);
            if (!lost)
                std::fprintf(stderr, "the window 0x%llx was destroyed by another program: it is closed\n",
                             static_cast<unsigned long long>(n.nativeId));
            if (!sink.isWaiting(handle, msg::Close))
                sink.post(Message{handle, msg::Close, 0, 0, 0});
        }
    }

    bool waitForEvent(int timeoutMs) override {
        if (!videoReady_)
            return false;
        SDL_WaitEventTimeout(nullptr, timeoutMs);
        return true;
    }

    // ---- services -----------------------------------------------------------------------------

    void setCursorVisible(bool visible) override {
        cursorVisible_ = visible;
        if (videoReady_)
            SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    }

    int showMessageBox(const std::string& textCp1252, const std::string& captionCp1252,
                       std::uint32_t s) override {
        const std::string text = cp1252ToUtf8(textCp1252);
        const std::string caption = cp1252ToUtf8(captionCp1252);
        std::vector<SDL_MessageBoxButtonData> buttons;
        const Uint32 enter = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        const Uint32 escape = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        switch (s & box::ButtonMask) {
        case box::OkCancel:
            buttons = {{enter, answer::Ok, "OK"}, {escape, answer::Cancel, "Cancel"}};
            break;
        case box::YesNoCancel:
            buttons = {
                {enter, answer::Yes, "Yes"}, {0, answer::No, "No"}, {escape, answer::Cancel, "Cancel"}};
            break;
        case box::YesNo:
            buttons = {{enter, answer::Yes, "Yes"}, {escape, answer::No, "No"}};
            break;
        case box::RetryCancel:
            buttons = {{enter, answer::Retry, "Retry"}, {escape, answer::Cancel, "Cancel"}};
            break;
        default:
            buttons = {{enter | escape, answer::Ok, "OK"}};
            break;
        }
        Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
        switch (s & box::IconMask) {
        case box::IconError:
            flags = SDL_MESSAGEBOX_ERROR;
            break;
        case box::IconWarning:
            flags = SDL_MESSAGEBOX_WARNING;
            break;
        default:
            break;
        }
        SDL_MessageBoxData data{};
        data.flags = flags;
        data.window = nullptr; // works without a window, before and after the game's window exists
        data.title = caption.c_str();
        data.message = text.c_str();
        data.numbuttons = int(buttons.size());
        data.buttons = buttons.data();
        // The box runs in a process of its own (SDL forks it), which ends quietly when the box
        // loses its window or display; after a close request its wait is bounded. Either way the
        // box counts as closed without an answer.
        x11::prepareBoxProcess();
        int pressed = -1;
        int shown = -1;
        {
            const BoxWait wait(closeRequested_);
            shown = SDL_ShowMessageBox(&data, &pressed);
        }
        if (shown != 0)
            return answer::None;
        // Closing the box without a button counts as its escape button.
        if (pressed < 0)
            for (const auto& b : buttons)
                if (b.flags & escape)
                    pressed = b.buttonid;
        return pressed;
    }

    int systemMetric(int index) override {
        if (index == metric::SwapButton)
            return 0;
        if (!ensureVideo())
            return 0;
        switch (index) {
        case metric::ScreenWidth:
        case metric::ScreenHeight: {
            SDL_DisplayMode mode{};
            if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
                return 0;
            return index == metric::ScreenWidth ? mode.w : mode.h;
        }
        case metric::FullScreenClientWidth:
        case metric::FullScreenClientHeight: {
            SDL_Rect r{};
            if (SDL_GetDisplayUsableBounds(0, &r) != 0)
                return 0;
            return index == metric::FullScreenClientWidth ? r.w : std::max(r.h - TitleBarHeight, 0);
        }
        default:
            return 0;
        }
    }

    bool openUrl(const std::string& url) override { return launchUrlOpener(url); }

    // ---- keyboard -----------------------------------------------------------------------------

    bool keyboardAvailable() override { return ensureVideo(); }

    void readKeys(KeyStates& out) override {
        if (!videoReady_)
            return;
        int count = 0;
        const Uint8* state = SDL_GetKeyboardState(&count);
        for (int sc = 0; sc < count; ++sc) {
            if (!state[sc])
                continue;
            if (const std::uint8_t code = input::keyCodeForScancode(sc))
                out[code] = input::KeyDownBit;
        }
    }

    int controllerCount() override {
        if (!joystickReady_) {
            if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
                return 0;
            joystickReady_ = true;
        }
        return std::max(SDL_NumJoysticks(), 0);
    }

    // ---- presentation -------------------------------------------------------------------------

    // Hands lent surface memory back to its borrower (intact: it still holds what was drawn into
    // it) and returns where the borrower's frame is now. Called before anything that may make SDL
    // free the surface: SDL keeps a window's surface until the first SDL_GetWindowSurface after
    // a change of size, or until the window goes.
    static const std::uint32_t* reclaimFrameMemory(NativeWindow& n, bool intact = true) {
        if (!n.lentPixels)
            return nullptr;
        FrameReclaim back = std::move(n.reclaim);
        n.reclaim = nullptr;
        n.lentSurface = nullptr;
        n.lentPixels = nullptr;
        return back ? back(intact) : nullptr;
    }

    std::uint32_t* lendFrameMemory(WindowHandle w, int width, int height, FrameReclaim reclaim) override {
        NativeWindow* n = live(w);
        if (!n || !ensureRenderer(*n) || !n->toSurface)
            return nullptr;
        reclaimFrameMemory(*n);
        int ww = 0, wh = 0;
        SDL_GetWindowSize(n->window, &ww, &wh);
        if (ww != width || wh != height)
            return nullptr;
        SDL_Surface* surface = SDL_GetWindowSurface(n->window);
        if (!takesFrameDirectly(surface, width, height))
            return nullptr;
        n->lentSurface = surface;
        n->lentPixels = static_cast<std::uint32_t*>(surface->pixels);
        n->reclaim = std::move(reclaim);
        return n->lentPixels;
    }

    // Shows the frame drawn in the lent surface when the window can still show it as it is (only
    // the changed rectangles when they are known); otherwise takes the memory back and returns
    // where the frame is now (null: nothing to show).
    static const std::uint32_t* showLentFrame(NativeWindow& n, int width, int height, const Rect& shown,
                                              const FrameAreas* changedAreas) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(n.window, &ww, &wh);
        const bool fits = ww == n.lentSurface->w && wh == n.lentSurface->h && width == ww && height == wh &&
                          shown == Rect{0, 0, width, height};
        if (!fits)
            return reclaimFrameMemory(n);
        SDL_Surface* surface = SDL_GetWindowSurface(n.window);
        if (surface != n.lentSurface || !surface || surface->pixels != n.lentPixels)
            return reclaimFrameMemory(n, false); // replaced unannounced: the old memory is gone
        if (changedAreas && !changedAreas->empty()) {
            std::vector<SDL_Rect> rects;
            rects.reserve(changedAreas->size());
            for (const Rect& r : *changedAreas)
                rects.push_back(SDL_Rect{r.left, r.top, r.width(), r.height()});
            SDL_UpdateWindowSurfaceRects(n.window, rects.data(), int(rects.size()));
        } else {
            SDL_UpdateWindowSurface(n.window);
        }
        return nullptr;
    }

    bool ensureRenderer(NativeWindow& n) {
        if (n.presentChosen)
            return n.toSurface || n.renderer;
        n.presentChosen = true;
        const std::optional<PresentPath> forced = presentPathOverride(std::getenv(kPresentVariable));
        // Without a graphics device any renderer would draw in software: loading one costs memory
        // and start-up time for nothing.
        if (forced == PresentPath::Surface || (!forced && !hasGraphicsDevice())) {
            n.toSurface = true;
            return true;
        }
        // The GL driver loaded here keeps what it sets up until exit and is unloaded by SDL_Quit.
        [[maybe_unused]] const ForeignAllocationScope foreign;
        // No vertical sync: presentation must not wait for the retrace.
        n.renderer = SDL_CreateRenderer(n.window, -1, 0);
        if (n.renderer && !forced && rendererDrawsInSoftware(n.renderer)) {
            SDL_DestroyRenderer(n.renderer);
            n.renderer = nullptr;
        }
        if (!n.renderer && !forced) {
            n.toSurface = true;
            return true;
        }
        if (!n.renderer)
            n.renderer = SDL_CreateRenderer(n.window, -1, SDL_RENDERER_SOFTWARE);
        if (!n.renderer) {
            std::fprintf(stderr, "no renderer for the window: %s\n", SDL_GetError());
            return false;
        }
        return true;
    }

    void present(WindowHandle w, const std::uint32_t* argb, int width, int height, int pitchBytes,
                 const Rect& shown, const FrameAreas* changedAreas) override {
        NativeWindow* n = live(w);
        if (!n || !ensureRenderer(*n))
            return;
        if (n->toSurface) {
            if (n->lentPixels && argb == n->lentPixels) {
                argb = showLentFrame(*n, width, height, shown, changedAreas);
                pitchBytes = width * 4;
                // The surface held this frame's pixels as drawn, not the last frame shown there.
                changedAreas = nullptr;
            } else if (n->lentPixels) {
                // Another frame replaces what the surface holds.
                reclaimFrameMemory(*n);
                changedAreas = nullptr;
            }
            if (argb)
                presentToWindowSurface(n->window, argb, width, height, pitchBytes, shown, changedAreas);
            return;
        }
        // The GL driver also sets up lasting state of its own on the first textures and draws.
        [[maybe_unused]] const ForeignAllocationScope foreign;
        if (!n->texture || n->textureWidth != width || n->textureHeight != height) {
            changedAreas = nullptr; // a new texture holds nothing yet
            if (n->texture)
                SDL_DestroyTexture(n->texture);
            n->texture = SDL_CreateTexture(n->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                           width, height);
            n->textureWidth = n->texture ? width : 0;
            n->textureHeight = n->texture ? height : 0;
            if (!n->texture)
                return;
        }
        if (changedAreas && !changedAreas->empty()) {
            // The texture holds the frame the window shows: only the changed rectangles are
            // uploaded.
            for (const Rect& r : *changedAreas) {
                const SDL_Rect area{r.left, r.top, r.width(), r.height()};
                SDL_UpdateTexture(n->texture, &area,
                                  reinterpret_cast<const std::uint8_t*>(argb) +
                                      std::size_t(r.top) * pitchBytes + std::size_t(r.left) * 4,
                                  pitchBytes);
            }
        } else {
            SDL_UpdateTexture(n->texture, nullptr, argb, pitchBytes);
        }
        const bool oneToOne = shown.width() == width && shown.height() == height;
        SDL_SetTextureScaleMode(n->texture, oneToOne ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        // The shown rectangle is in window pixels; the renderer may have more (high density).
        int ww = 0, wh = 0, ow = 0, oh = 0;
        SDL_GetWindowSize(n->window, &ww, &wh);
        SDL_GetRendererOutputSize(n->renderer, &ow, &oh);
        SDL_Rect dst{shown.left, shown.top, shown.width(), shown.height()};
        if (ww > 0 && wh > 0 && (ow != ww || oh != wh)) {
            dst.x = int(std::int64_t(dst.x) * ow / ww);
            dst.y = int(std::int64_t(dst.y) * oh / wh);
            dst.w = int(std::int64_t(dst.w) * ow / ww);
            dst.h = int(std::int64_t(dst.h) * oh / wh);
        }
        SDL_SetRenderDrawColor(n->renderer, 0, 0, 0, 255);
        SDL_RenderClear(n->renderer);
        SDL_RenderCopy(n->renderer, n->texture, nullptr, &dst);
        SDL_RenderPresent(n->renderer);
    }

    void setFullscreen(WindowHandle w, bool on) override {
        NativeWindow* n = live(w);
        if (!n)
            return;
        reclaimFrameMemory(*n);
        if (on) {
            // Cover the display first: without a window manager the full-screen request alone
            // leaves the window at its old size while SDL reports the display's.
            SDL_Rect bounds{};
            const int display = std::max(SDL_GetWindowDisplayIndex(n->window), 0);
            if (SDL_GetDisplayBounds(display, &bounds) == 0) {
                SDL_SetWindowBordered(n->window, SDL_FALSE);
                SDL_SetWindowPosition(n->window, bounds.x, bounds.y);
                SDL_SetWindowSize(n->window, bounds.w, bounds.h);
            }
            SDL_SetWindowFullscreen(n->window, SDL_WINDOW_FULLSCREEN_DESKTOP);
            return;
        }
        SDL_SetWindowFullscreen(n->window, 0);
        // Back in a window: the frame, size and place the window system asked for last.
        SDL_SetWindowBordered(n->window, n->bordered ? SDL_TRUE : SDL_FALSE);
        SDL_SetWindowSize(n->window, std::max(n->client.width(), 1), std::max(n->client.height(), 1));
        SDL_SetWindowPosition(n->window, n->client.left, n->client.top);
    }

    bool isMinimized(WindowHandle w) override {
        NativeWindow* n = find(w);
        return n && (SDL_GetWindowFlags(n->window) & SDL_WINDOW_MINIMIZED) != 0;
    }

    bool pointerPosition(WindowHandle w, int& x, int& y) override {
        NativeWindow* n = find(w);
        if (!n || !(SDL_GetWindowFlags(n->window) & SDL_WINDOW_MOUSE_FOCUS))
            return false;
        // Asked of the display server: SDL's own mouse state (and the position it stamps on
        // button events) only follows motion events, which a pointer at rest does not send when
        // the window moves or changes size under it.
        int gx = 0;
        int gy = 0;
        int wx = 0;
        int wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(n->window, &wx, &wy);
        x = gx - wx;
        y = gy - wy;
        return true;
    }

private:
    std::map<WindowHandle, NativeWindow> natives_;
    SdlEventTranslator translator_;
    bool videoReady_ = false;
    bool videoFailed_ = false;
    std::string videoError_;
    bool joystickReady_ = false;
    // A close request of the system (SDL's quit event) came: a message box shown now cannot hold
    // the program for ever.
    bool closeRequested_ = false;
    bool cursorVisible_ = true;
};

} // namespace

std::unique_ptr<WindowBackend> makeSdlWindowBackend() {
    return std::make_unique<SdlWindowBackend>();
}

} // namespace platform::sdl
