#pragma once
// Keeps a window or display lost under the running program from ending it. Xlib's own handlers
// end the process from inside whichever X call met the trouble: a protocol error (a request on a
// window that another client destroyed) prints and calls exit(), a broken connection (the server
// stopped, or closed our connection) calls exit() after its handler. That exit() comes in the
// middle of a frame, and the static objects are torn down while the frame still uses them.
//
// The handlers installed here only record what happened. The window backend asks on each pump
// whether its windows or the display are gone, turns that into a close request, and from then on
// sends nothing to them. X's own types stay in the implementation file (its headers define names
// such as None and Bool). Main thread only, except that the handlers run wherever Xlib calls them.
#include <SDL2/SDL_events.h>
#include <SDL2/SDL_video.h>

#include <cstdint>

namespace platform::sdl::x11 {

/// Installs the process's X error and I/O error handlers. Called after SDL's video start-up,
/// which puts in place a handler of its own that ends with Xlib's default (exit). Does nothing
/// when SDL does not draw through X.
void installHandlers();
/// Readies the handlers for a message box, which SDL shows from a child process forked from this
/// one that inherits them: in that process an X error or a broken connection ends the process at
/// once (_exit), instead of the errors being ignored while the box waits for ever for a window
/// another client destroyed, or Xlib ending the process through exit(), which would run this
/// program's static destructors there. Installs the handlers when installHandlers did not.
void prepareBoxProcess();
/// Lets Xlib return from a broken connection to the display this window is on, instead of ending
/// the process (the connection is then marked broken and later calls on it return at once).
/// Returns the window's X id, 0 when it is not an X window.
std::uint64_t guardWindow(SDL_Window* window);
/// Waits until the server has answered every request sent so far, so that the errors they cause
/// reach the handlers installed here. SDL puts Xlib's default handler back as its video stops; an
/// error still on its way then (destroying a window that another client destroyed already)
/// would end the process. Does nothing without a guarded display or once it is lost.
void settle();
/// SDL's video stops: the guarded display is closed.
void forgetDisplay();
/// Takes note of a native event SDL passed on (SDL_SYSWMEVENT): a window destroyed by another
/// client counts as gone.
void noteNativeEvent(const SDL_Event& e);
/// True once the connection to the display broke.
bool displayLost();
/// True once the window with this X id was destroyed from outside, or a request on it failed
/// because it no longer exists.
bool windowGone(std::uint64_t xid);

} // namespace platform::sdl::x11
