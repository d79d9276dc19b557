#include "core/PlayerNotices.h"

PlayerNotices* PlayerNotices::getInstance() {
    return SingleInstance<PlayerNotices>::get("PlayerNotices");
}

bool PlayerNotices::exists() {
    return SingleInstance<PlayerNotices>::exists();
}

void PlayerNotices::tell(const std::string& cause, std::string text) {
    if (!told.insert(cause).second)
        return;
    queue.push_back(std::move(text));
}

void PlayerNotices::dismiss() {
    if (!queue.empty())
        queue.pop_front();
    okButton = {};
}

bool PlayerNotices::press(float x, float y) {
    if (queue.empty())
        return false;
    if (float(okButton.left) < x && x < float(okButton.right) && float(okButton.top) < y &&
        y < float(okButton.bottom))
        dismiss();
    return true;
}
