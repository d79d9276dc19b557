// The intro video: played in the main window before the graphics device exists, handling the
// main window's messages while it runs, until its end, until Escape is held or until the player
// closes the window.
#include "core/Application.h"
#include "core/Engine.h"
#include "core/GraphicsService.h"
#include "platform/base/Clock.h"
#include "platform/media/Graph.h"
#include "platform/window/WindowSystem.h"

#include <algorithm>

namespace win = platform::window;
namespace media = platform::media;

namespace {

// One pass of the loop waits this long before it looks at Escape again.
constexpr std::uint32_t kPassMillis = 100;
// Frames are handed to the window on this thread, so the wait is cut into short slices with the
// graph pumped between them; the video then runs at its own rate while a pass still lasts 100 ms.
constexpr std::uint32_t kSliceMillis = 10;
// The name was converted into 1024 wide characters.
constexpr std::size_t kMaxNameChars = 1023;

void pauseWhilePumping(media::Graph& graph) {
    platform::Clock& clock = platform::clock();
    const std::uint32_t start = clock.tickCount();
    for (;;) {
        const std::uint32_t waited = clock.tickCount() - start;
        if (waited >= kPassMillis)
            break;
        clock.sleep(std::min(kSliceMillis, kPassMillis - waited));
        graph.pump();
    }
}

} // namespace

HRESULT playVideo(const char* fileName, Engine* hub) {
    if (!fileName || !hub)
        return E_INVALIDARG;
    win::WindowSystem& ws = win::windowSystem();
    const win::WindowHandle window = hub->getMainWindow();

    media::Graph graph;
    HRESULT hr = graph.renderFile(std::string(fileName).substr(0, kMaxNameChars));
    if (FAILED(hr))
        return hr;

    // The picture fills the configured mode, but never more than the screen.
    GraphicsService* d3d = hub->getD3D();
    const float modeWidth = d3d ? float(d3d->getWidth()) : hub->screenWidth;
    const float modeHeight = d3d ? float(d3d->getHeight()) : hub->screenHeight;
    const int width = int(std::min(modeWidth, hub->screenWidth));
    const int height = int(std::min(modeHeight, hub->screenHeight));
    hr = graph.setVideoWindow(platform::Rect{0, 0, width, height});
    if (FAILED(hr))
        return hr;

    ws.updateWindow(window);
    ws.activate(window);
    hr = graph.run();
    if (FAILED(hr))
        return hr;

    bool playing = true;
    while (playing) {
        win::Message m;
        while (ws.peekMessage(m, window, 0, 0, win::peek::Remove)) {
            ws.translateMessage(m);
            ws.dispatchMessage(m);
        }
        graph.pump();
        std::int32_t code = 0;
        std::intptr_t param1 = 0;
        std::intptr_t param2 = 0;
        if (graph.getEvent(&code, &param1, &param2, 0) == S_OK) {
            if (code == media::kEventComplete)
                playing = false;
            else
                pauseWhilePumping(graph);
        } else {
            pauseWhilePumping(graph);
        }
        // Closing the window destroys it and posts the quit message: the program is to end, not
        // to play on into a window that is gone.
        win::Message quit;
        if (!ws.isWindow(window) ||
            (ws.peekMessage(quit, win::NoWindow, win::msg::Quit, win::msg::Quit, win::peek::NoRemove) &&
             quit.message == win::msg::Quit)) {
            hr = graph.stop();
            playing = false;
        } else if (ws.isEscapeDown()) {
            hr = graph.stop();
            playing = false;
        }
    }
    const HRESULT stopped = graph.stop();
    return FAILED(hr) ? hr : stopped;
}
