/*
 * Bundles the headless backends into one BackendServices object, created at the first call of
 * headlessServices(). Window backends are made anew for each request and handed to the caller,
 * while the other backends are shared objects returned by reference.
 */
#include "platform/backend/headless/HeadlessServices.h"

#include "platform/backend/InputBackend.h"
#include "platform/backend/headless/HeadlessAudio.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/backend/headless/HeadlessMedia.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"

namespace platform::headless {

namespace {

/// The input system fails as the test set it on the headless window.
class HeadlessInputBackend final : public input::InputBackend {
public:
    // Reads the code from the current window backend, so the headless one must be selected by
    // then: headlessWindow() aborts the process otherwise.
    HRESULT beforeCreateInput() override { return headlessWindow().inputCreateResult(); }
};

class HeadlessServices final : public BackendServices {
public:
    std::unique_ptr<window::WindowBackend> makeWindowBackend() override {
        return std::make_unique<HeadlessWindowBackend>();
    }
    gpu::GpuBackend& gpu() override { return gpu::headlessGpuBackend(); }
    audio::AudioBackend& audio() override { return audio::headlessAudioBackend(); }
    media::MediaBackend& media() override { return media::headlessMediaBackend(); }
    input::InputBackend& input() override { return inputBackend; }

private:
    HeadlessInputBackend inputBackend;
};

} // namespace

BackendServices& headlessServices() {
    static HeadlessServices services;
    return services;
}

} // namespace platform::headless
