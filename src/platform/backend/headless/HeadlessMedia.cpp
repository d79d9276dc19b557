/*
 * Answers the media graph's questions from a few file-scope variables that tests set, and logs its
 * calls as text. A file check gives the forced result if there is one, otherwise it looks on disk.
 * Live graphs are tracked by pointer so that completeAllHeadless() can reach them.
 */
#include "platform/backend/headless/HeadlessMedia.h"

#include "platform/backend/MediaBackend.h"
#include "platform/media/Graph.h"

#include <algorithm>
#include <filesystem>

namespace platform::media {

namespace {

std::vector<std::string> gCalls;
std::optional<HRESULT> gRenderResult;
// Not owned: a graph must be reported destroyed before its memory goes, or completeAllHeadless()
// would follow a dangling pointer.
std::vector<Graph*> gHeadlessGraphs;
bool gHeadlessDecoding = false;

/// Checks files instead of opening them (unless decoding is on) and records every call.
class HeadlessMediaBackend final : public MediaBackend {
public:
    void graphCreated(Graph& graph) override { gHeadlessGraphs.push_back(&graph); }
    void graphDestroyed(Graph& graph) override { std::erase(gHeadlessGraphs, &graph); }
    bool decodes() override { return gHeadlessDecoding; }
    HRESULT checkFile(const std::string& resolved) override {
        std::error_code ec;
        // A forced S_OK succeeds even for an absent file, as the disk is not consulted.
        return gRenderResult ? *gRenderResult
                             : (std::filesystem::is_regular_file(resolved, ec) ? S_OK : kErrorFileNotFound);
    }
    void record(std::string line) override { gCalls.push_back(std::move(line)); }
};

} // namespace

std::vector<std::string> headlessCalls() {
    return gCalls;
}
void clearHeadlessCalls() {
    gCalls.clear();
}
void setHeadlessRenderResult(std::optional<HRESULT> hr) {
    gRenderResult = hr;
}
void setHeadlessDecoding(bool on) {
    gHeadlessDecoding = on;
}

void completeAllHeadless() {
    for (Graph* g : gHeadlessGraphs)
        if (g->state_ == GraphState::Running)
            g->headlessEnd_ = true;
}

MediaBackend& headlessMediaBackend() {
    static HeadlessMediaBackend backend;
    return backend;
}

} // namespace platform::media
