#pragma once
// The backend's part of the sound device: the output every device's mixer plays into, the result
// of creating a device, and the record of the calls made on devices and buffers. The sound
// device asks the backend selected at the time of the call (platform::backendServices().audio()).
// Main thread, except record, which any thread may call.
#include "platform/audio/Mixer.h"
#include "platform/base/Result.h"

#include <memory>
#include <string>

namespace platform::audio {

class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    /// Before a device is made: S_OK, or the error the creation fails with.
    virtual HRESULT beforeCreateDevice() = 0;
    /// A new output with its mixer, or null when no output can be opened. Closing happens when
    /// the last reference goes.
    virtual std::shared_ptr<Mixer> openOutput() = 0;
    /// One call made on a device or buffer ("create device", "play #3 loop", ...).
    virtual void record(std::string line) = 0;
};

} // namespace platform::audio
