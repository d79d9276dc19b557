#include "platform/backend/headless/HeadlessAudio.h"

#include "platform/backend/AudioBackend.h"

#include <mutex>

namespace platform::audio {

namespace {

// 48 frames a millisecond: whole milliseconds of the manual clock are whole output frames, so
// headless positions are exactly elapsed time x byte rate.
constexpr int kHeadlessRate = 48000;

std::mutex gCallsMutex;
std::vector<std::string> gCalls;
HRESULT gHeadlessCreateResult = S_OK;

class HeadlessAudioBackend final : public AudioBackend {
public:
    HRESULT beforeCreateDevice() override {
        return FAILED(gHeadlessCreateResult) ? gHeadlessCreateResult : S_OK;
    }
    std::shared_ptr<Mixer> openOutput() override { return std::make_shared<Mixer>(kHeadlessRate, true); }
    void record(std::string line) override {
        std::lock_guard lock(gCallsMutex);
        gCalls.push_back(std::move(line));
    }
};

} // namespace

std::vector<std::string> headlessCalls() {
    std::lock_guard lock(gCallsMutex);
    return gCalls;
}

void clearHeadlessCalls() {
    std::lock_guard lock(gCallsMutex);
    gCalls.clear();
}

void setHeadlessCreateResult(HRESULT hr) {
    gHeadlessCreateResult = hr;
}

AudioBackend& headlessAudioBackend() {
    static HeadlessAudioBackend backend;
    return backend;
}

} // namespace platform::audio
