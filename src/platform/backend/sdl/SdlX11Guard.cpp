#include "platform/backend/sdl/SdlX11Guard.h"

#include "platform/backend/sdl/SdlBoxWait.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace platform::sdl::x11 {

namespace {

std::atomic<bool> gLost{false};
Display* gDisplay = nullptr; // the display guarded last
// The X ids of windows known to be gone. Few windows are ever ours, so a small table that wraps
// around is enough: only the newest entries matter.
constexpr int kGoneSlots = 32;
std::atomic<std::uint64_t> gGone[kGoneSlots] = {};
std::atomic<int> gGoneCount{0};
// The first errors are said on the terminal; a window that goes may cause a burst of them.
constexpr int kErrorsSaid = 3;
std::atomic<int> gErrors{0};
// The process that installed the handlers. Another process running them is a child forked from
// it: the one SDL shows a message box from, on a connection of its own.
pid_t gOwner = 0;

// In the box's process every X error and a broken connection mean the box is gone: its window
// was destroyed by another client (each request on it fails, and no event of it comes any more),
// its connection was killed or the server stopped. It ends at once, without running this
// program's exit handlers and static destructors, which belong to the parent (its raster workers,
// its sound and pictures are not in this process).
void endIfBoxProcess() {
    if (gOwner != 0 && ::getpid() != gOwner) {
        BoxWait::boxLost();
        ::_exit(BoxWait::kBoxOverExitCode);
    }
}

void markGone(std::uint64_t xid) {
    if (xid == 0 || windowGone(xid))
        return;
    gGone[gGoneCount.fetch_add(1) % kGoneSlots] = xid;
}

// A failed request. Xlib's default prints it and ends the process; none of them is worth that
// here. A request on a window that no longer exists marks the window as gone.
int onError(Display* display, XErrorEvent* e) {
    endIfBoxProcess();
    if (e->error_code == BadWindow || e->error_code == BadDrawable)
        markGone(e->resourceid);
    if (gErrors.fetch_add(1) < kErrorsSaid) {
        char text[160] = "";
        XGetErrorText(display, e->error_code, text, sizeof text);
        std::fprintf(stderr, "X error ignored: %s (request %d.%d on 0x%lx)\n", text, int(e->request_code),
                     int(e->minor_code), static_cast<unsigned long>(e->resourceid));
    }
    return 0;
}

// The connection broke. Xlib calls the display's exit handler next: ours returns, Xlib's own
// ends the process (a connection this program did not guard, such as a message box's).
int onIOError(Display*) {
    endIfBoxProcess();
    if (!gLost.exchange(true))
        std::fprintf(stderr, "the connection to the X display was lost: the program ends\n");
    return 0;
}

// Returning lets Xlib mark the connection broken and return from the call that met the loss;
// later calls on that display return at once.
void onIOExit(Display*, void*) {}

bool drawsThroughX() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}

} // namespace

void installHandlers() {
    if (!drawsThroughX())
        return;
    gOwner = ::getpid();
    XSetErrorHandler(onError);
    XSetIOErrorHandler(onIOError);
    // Windows destroyed by other clients are seen in X's own events.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void prepareBoxProcess() {
    if (gOwner != 0)
        return;
    // No window of this process draws through X: the handlers only ever run in the box's.
    gOwner = ::getpid();
    XSetErrorHandler(onError);
    XSetIOErrorHandler(onIOError);
}

std::uint64_t guardWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    XSetIOErrorExitHandler(info.info.x11.display, onIOExit, nullptr);
    gDisplay = info.info.x11.display;
    return info.info.x11.window;
}

void settle() {
    if (gDisplay && !gLost.load())
        XSync(gDisplay, False);
}

void forgetDisplay() {
    gDisplay = nullptr;
}

void noteNativeEvent(const SDL_Event& e) {
    if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& x = e.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify)
        markGone(x.xdestroywindow.window);
}

bool displayLost() {
    return gLost.load();
}

bool windowGone(std::uint64_t xid) {
    if (xid == 0)
        return false;
    const int count = std::min(gGoneCount.load(), kGoneSlots);
    for (int i = 0; i < count; ++i)
        if (gGone[i].load() == xid)
            return true;
    return false;
}

} // namespace platform::sdl::x11
