#pragma once
// The backend's part of the keyboard: the result of creating the input system. The input system
// asks the backend selected at the time of the call (platform::backendServices().input()).
// Main thread only.
#include "platform/base/Result.h"

namespace platform::input {

class InputBackend {
public:
    virtual ~InputBackend() = default;

    /// Before the input system is made: S_OK, or the error the creation fails with.
    virtual HRESULT beforeCreateInput() = 0;
};

} // namespace platform::input
