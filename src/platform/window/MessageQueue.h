#pragma once
// The posted-message queue of the window system: first in, first out, with filtered retrieval and
// the merging of waiting pointer moves.
#include "platform/window/Messages.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace platform::window {

/// True when message lies in [first, last]; first == last == 0 means "every message".
constexpr bool inMessageRange(std::uint32_t message, std::uint32_t first, std::uint32_t last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

/// True for the client-area and frame pointer messages (moves, buttons, wheels).
constexpr bool isPointerMessage(std::uint32_t message) {
    return (message >= msg::MouseMove && message <= msg::MouseHorizontalWheel) ||
           (message >= msg::NcMouseMove && message <= 0x00A9);
}

/// A FIFO of messages. Not thread-safe: main thread only. Owned by the WindowSystem.
class MessageQueue {
public:
    /// Appends a message.
    void post(const Message& m);

    /// Queues a client-area pointer move. When a move of the same window is still waiting and no
    /// other pointer message of that window was queued after it, that move takes the new position,
    /// wParam and time instead, so the receiver sees one move to the latest position (keys and
    /// focus messages in between do not break the merge: they do not depend on the pointer).
    void postPointerMove(const Message& m);

    /// Finds the first message for filter (NoWindow: any window, and messages of no window) whose
    /// number is in [first, last] (0, 0: all). Copies it to out and, when remove is set, takes it
    /// out of the queue. Returns false when none matches (out is left as it was).
    bool take(Message& out, WindowHandle filter, std::uint32_t first, std::uint32_t last, bool remove);

    /// Drops every message addressed to the window (used when it is destroyed).
    void dropWindow(WindowHandle w);

    /// True when a message with this number for this window is waiting.
    bool contains(WindowHandle w, std::uint32_t message) const;

    bool empty() const { return messages_.empty(); }
    std::size_t size() const { return messages_.size(); }
    void clear() { messages_.clear(); }

private:
    std::deque<Message> messages_;
};

} // namespace platform::window
