#pragma once
// What the player must be told about the files that hold their own state: a save that failed, a
// damaged file that was moved aside, a file that cannot be read and is therefore never saved
// over. The services that read and write those files queue a notice here; the front end shows
// the oldest one in a box with an "OK" button over every screen, and while it shows a left press
// goes to that box and to no screen. Each cause is told once per run. One instance for the
// process (getInstance creates it). Main thread only.
#include "core/SingleInstances.h"
#include "platform/base/Types.h"

#include <deque>
#include <set>
#include <string>
#include <vector>

class PlayerNotices {
public:
    static PlayerNotices* getInstance();
    /// True while the instance exists (never creates it).
    static bool exists();

    PlayerNotices(const PlayerNotices&) = delete;
    PlayerNotices& operator=(const PlayerNotices&) = delete;

    /// Queues the text (cp1252, "\n" for line breaks) unless the cause was told before in this
    /// run. cause: what went wrong and where, such as the kind of failure and the file's path.
    void tell(const std::string& cause, std::string text);
    /// The notice to show, or null when there is none.
    const std::string* current() const { return queue.empty() ? nullptr : &queue.front(); }
    /// The player has read the current notice: the next one (if any) shows.
    void dismiss();

    /// Where the box shows its "OK" button, set by whoever draws it; a press strictly inside it
    /// dismisses the current notice.
    void setOkButton(const platform::Rect& r) { okButton = r; }
    /// A left press while a notice shows: dismisses it when the point is on the "OK" button.
    /// False (nothing happens) when no notice shows.
    bool press(float x, float y);

    /// A file of the player's state whose last write failed: what it holds ("profiles",
    /// "settings"), its path and why.
    struct Unsaved {
        std::string what;
        std::string path;
        std::string reason;
    };
    /// The write of the file at path failed (replaces what an earlier failure of it said).
    void writeFailed(std::string what, std::string path, std::string reason);
    /// The file at path was written: it no longer counts as unsaved.
    void written(const std::string& path);
    /// The files whose last write failed, in the order they first failed. The shell tells the
    /// player about them as the program ends.
    const std::vector<Unsaved>& unsavedFiles() const { return unsaved; }

    /// Forgets every notice, every cause told and every unsaved file: the state of a new run.
    void clear();

private:
    friend class SingleInstance<PlayerNotices>;
    PlayerNotices() = default;

    std::set<std::string> told;
    std::deque<std::string> queue;
    platform::Rect okButton{};
    std::vector<Unsaved> unsaved;
};
