#pragma once
// The backend's part of the media graph: whether files are decoded, how a file is checked before
// it is rendered, and the record of the calls made on graphs. A graph asks the backend selected
// when it was made (platform::backendServices().media()). Main thread only.
#include "platform/base/Result.h"

#include <string>

namespace platform::media {

class Graph;

class MediaBackend {
public:
    virtual ~MediaBackend() = default;

    /// A graph came into being, or is going.
    virtual void graphCreated(Graph& graph) = 0;
    virtual void graphDestroyed(Graph& graph) = 0;
    /// Whether a graph made now decodes its file (sound and pictures) for real.
    virtual bool decodes() = 0;
    /// Before a file is rendered (path resolved): S_OK, or the error rendering fails with.
    virtual HRESULT checkFile(const std::string& resolved) = 0;
    /// One call made on a graph ("render intro.wmv", "run", "volume -693", ...).
    virtual void record(std::string line) = 0;
};

} // namespace platform::media
