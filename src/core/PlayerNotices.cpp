/*
 * Keeps two separate records: a queue of notice texts, shown oldest first and filtered by the
 * causes already told, and a list of files whose last write failed, one entry per path.
 */
#include "core/PlayerNotices.h"

PlayerNotices* PlayerNotices::getInstance() {
    return SingleInstance<PlayerNotices>::get("PlayerNotices");
}

bool PlayerNotices::exists() {
    return SingleInstance<PlayerNotices>::exists();
}

void PlayerNotices::tell(const std::string& cause, std::string text) {
    // The cause outlives its notice, so a failure that repeats after dismissal queues nothing.
    if (!told.insert(cause).second)
        return;
    queue.push_back(std::move(text));
}

void PlayerNotices::dismiss() {
    if (!queue.empty())
        queue.pop_front();
    // The next notice gets no press on the old button area before its own is set.
    okButton = {};
}

void PlayerNotices::clear() {
    told.clear();
    queue.clear();
    okButton = {};
    unsaved.clear();
}

bool PlayerNotices::press(float x, float y) {
    if (queue.empty())
        return false;
    if (float(okButton.left) < x && x < float(okButton.right) && float(okButton.top) < y &&
        y < float(okButton.bottom))
        dismiss();
    return true;
}

void PlayerNotices::writeFailed(std::string what, std::string path, std::string reason) {
    for (Unsaved& u : unsaved)
        if (u.path == path) {
            u.what = std::move(what);
            u.reason = std::move(reason);
            return;
        }
    unsaved.push_back({std::move(what), std::move(path), std::move(reason)});
}

void PlayerNotices::written(const std::string& path) {
    std::erase_if(unsaved, [&](const Unsaved& u) { return u.path == path; });
}
