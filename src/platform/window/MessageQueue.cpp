/*
 * Keeps waiting messages in arrival order in one deque: posting appends at the back, and take()
 * searches from the front, so a filtered take can remove from the middle without reordering the
 * rest. Pointer moves search from the back instead, to fold into a move still waiting.
 */
#include "platform/window/MessageQueue.h"

#include <algorithm>

namespace platform::window {

void MessageQueue::post(const Message& m) {
    messages_.push_back(m);
}

void MessageQueue::postPointerMove(const Message& m) {
    // The newest pointer message of this window decides. Move, KeyDown, move leaves one updated
    // move, still ahead of the key; move, LeftButtonDown, move keeps all three.
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
        if (it->window != m.window || !isPointerMessage(it->message))
            continue;
        if (it->message == msg::MouseMove) {
            it->wParam = m.wParam;
            it->lParam = m.lParam;
            it->time = m.time;
            return;
        }
        break; // a press, release, wheel or frame message follows the last move: keep the order
    }
    messages_.push_back(m);
}

bool MessageQueue::take(Message& out, WindowHandle filter, std::uint32_t first, std::uint32_t last,
                        bool remove) {
    for (auto it = messages_.begin(); it != messages_.end(); ++it) {
        if (filter != NoWindow && it->window != filter)
            continue;
        if (!inMessageRange(it->message, first, last))
            continue;
        out = *it;
        // Erasing invalidates the iterator, so the message is copied out first and the loop is
        // left at once.
        if (remove)
            messages_.erase(it);
        return true;
    }
    return false;
}

void MessageQueue::dropWindow(WindowHandle w) {
    std::erase_if(messages_, [w](const Message& m) { return m.window == w; });
}

bool MessageQueue::contains(WindowHandle w, std::uint32_t message) const {
    return std::any_of(messages_.begin(), messages_.end(),
                       [&](const Message& m) { return m.window == w && m.message == message; });
}

} // namespace platform::window
