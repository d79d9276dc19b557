#pragma once
// Opening a web address in the user's browser.
#include <string>
#include <string_view>

namespace platform::window {

/// True for an address the layer is willing to hand to the browser: it starts with http:// or
/// https:// (any case), has something after the scheme, and holds no blank, no control character
/// and no byte above 0x7E. Any thread.
bool isAcceptableUrl(std::string_view url);

/// Starts the desktop's opener ("xdg-open") with the address as its only argument, through
/// fork and exec (never a shell), detached so that no child is left to reap. Returns true when
/// the opener program was started; false when it could not be (not installed, fork failed). Does
/// not check the address: callers use isAcceptableUrl first. Main thread.
bool launchUrlOpener(const std::string& url);

} // namespace platform::window
