#pragma once
// Passing a device loss or reset on to the device objects a holder keeps. Any of them may be
// absent (not made yet, or its load failed): an absent object has nothing to release or rebuild,
// so it is passed over. Several objects are told in the order given. What a call answers (some
// answer an HRESULT) is not looked at.

/// Calls onLostDevice on each held object that is there, first to last.
template <class... Held> void passLostDevice(const Held&... held) {
    const auto pass = [](const auto& one) {
        if (one)
            one->onLostDevice();
    };
    (pass(held), ...);
}

/// Calls onResetDevice on each held object that is there, first to last.
template <class... Held> void passResetDevice(const Held&... held) {
    const auto pass = [](const auto& one) {
        if (one)
            one->onResetDevice();
    };
    (pass(held), ...);
}
