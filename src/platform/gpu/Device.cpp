// The adapter (display modes, device creation) and the device (state, frame, resources, draws).
#include "platform/gpu/Device.h"

#include "platform/backend/Backend.h"
#include "platform/backend/GpuBackend.h"
#include "platform/base/Clock.h"
#include "platform/window/Display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform::gpu {

// ---- Mode lists -------------------------------------------------------------------------------

std::vector<DisplayMode> completeModeList(std::vector<DisplayMode> modes, const DisplayMode& desktop) {
    // Window sizes that a desktop of this size can hold; the device shows any back-buffer size in
    // a window and scales it in full screen, so each of them is a usable mode.
    static const std::uint32_t kSizes[][2] = {{800, 600},   {1024, 768},  {1152, 864},  {1280, 720},
                                              {1280, 800},  {1280, 960},  {1280, 1024}, {1366, 768},
                                              {1440, 900},  {1600, 900},  {1600, 1200}, {1680, 1050},
                                              {1920, 1080}, {1920, 1200}, {2560, 1440}};
    DisplayMode desk = desktop;
    if (desk.width == 0 || desk.height == 0)
        desk = DisplayMode{1920, 1080, 60, Format::X8R8G8B8};
    if (desk.format == Format::Unknown)
        desk.format = Format::X8R8G8B8;
    auto has = [&](std::uint32_t w, std::uint32_t h, Format f) {
        return std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& m) {
            return m.width == w && m.height == h && m.format == f;
        });
    };
    if (!std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& m) { return m == desk; }))
        modes.push_back(desk);
    for (const auto& s : kSizes)
        if (s[0] <= desk.width && s[1] <= desk.height && !has(s[0], s[1], desk.format))
            modes.push_back(DisplayMode{s[0], s[1], desk.refreshRate, desk.format});
    if (!std::any_of(modes.begin(), modes.end(), [](const DisplayMode& m) { return m.width >= 800; }))
        modes.push_back(DisplayMode{800, 600, desk.refreshRate ? desk.refreshRate : 60, desk.format});
    std::stable_sort(modes.begin(), modes.end(), [](const DisplayMode& a, const DisplayMode& b) {
        if (a.width != b.width)
            return a.width < b.width;
        if (a.height != b.height)
            return a.height < b.height;
        return a.refreshRate < b.refreshRate;
    });
    return modes;
}

// ---- Adapter ----------------------------------------------------------------------------------

std::unique_ptr<Adapter> Adapter::create() {
    std::unique_ptr<Adapter> a(new Adapter());
    std::vector<DisplayMode> modes;
    if (!backendServices().gpu().queryModes(modes, a->desktop_))
        return nullptr;
    a->modes_ = completeModeList(std::move(modes), a->desktop_);
    if (a->desktop_.width == 0 || a->desktop_.height == 0)
        a->desktop_ = DisplayMode{1920, 1080, 60, Format::X8R8G8B8};
    return a;
}

std::uint32_t Adapter::modeCount(Format format) const {
    return std::uint32_t(std::count_if(modes_.begin(), modes_.end(),
                                       [&](const DisplayMode& m) { return m.format == format; }));
}

HRESULT Adapter::enumMode(Format format, std::uint32_t index, DisplayMode& out) const {
    std::uint32_t i = 0;
    for (const DisplayMode& m : modes_) {
        if (m.format != format)
            continue;
        if (i++ == index) {
            out = m;
            return S_OK;
        }
    }
    return kErrInvalidCall;
}

HRESULT Adapter::currentDisplayMode(DisplayMode& out) const {
    out = desktop_;
    return S_OK;
}

HRESULT Adapter::deviceCaps(DeviceCaps& out) const {
    out = DeviceCaps{};
    return S_OK;
}

HRESULT Adapter::createDevice(void*, std::uint32_t, PresentParameters& params, std::unique_ptr<Device>& out) {
    out.reset();
    if (params.backBufferWidth == 0)
        params.backBufferWidth = desktop_.width;
    if (params.backBufferHeight == 0)
        params.backBufferHeight = desktop_.height;
    if (params.backBufferWidth > 16384 || params.backBufferHeight > 16384)
        return kErrInvalidCall;
    if (const HRESULT hr = backendServices().gpu().beforeCreateDevice(params); FAILED(hr))
        return hr;
    out.reset(new Device(params));
    window::setFullscreen(!params.windowed);
    return S_OK;
}

// ---- Frame reuse ------------------------------------------------------------------------------

namespace {
FrameReuseCounts reuseCounts;

bool reuseFromEnvironment() {
    const char* v = std::getenv(kFrameReuseVariable);
    return !(v && std::strcmp(v, "0") == 0);
}

bool& reuseSwitch() {
    static bool on = reuseFromEnvironment();
    return on;
}

/// A rectangle clamped to a target of that size.
Rect clampedTo(const Rect& r, int width, int height) {
    return {std::clamp(r.left, 0, width), std::clamp(r.top, 0, height), std::clamp(r.right, 0, width),
            std::clamp(r.bottom, 0, height)};
}

/// Sorts ranges and merges them in place (touching ranges become one; empty ones go).
void mergeInPlace(std::vector<std::pair<int, int>>& rows) {
    std::sort(rows.begin(), rows.end());
    std::size_t out = 0;
    for (const auto& r : rows) {
        if (r.second <= r.first)
            continue;
        if (out > 0 && r.first <= rows[out - 1].second)
            rows[out - 1].second = std::max(rows[out - 1].second, r.second);
        else
            rows[out++] = r;
    }
    rows.resize(out);
}

/// Row ranges sorted and merged (touching ranges become one).
std::vector<std::pair<int, int>> mergedRows(std::vector<std::pair<int, int>> rows) {
    mergeInPlace(rows);
    return rows;
}

/// Rectangles covering the pixels of areas once each, ordered by their tops: the areas cut into
/// runs of rows in which the same of them begin and end, the spans of each run merged (touching
/// spans become one), and a run with the same spans as the run right above it joined to it. The
/// runs are swept from the top, each looking only at the areas that cross it.
std::vector<Rect> disjointAreas(const std::vector<Rect>& areas) {
    std::vector<int> edges;
    std::vector<const Rect*> byTop;
    edges.reserve(areas.size() * 2);
    byTop.reserve(areas.size());
    for (const Rect& a : areas)
        if (!a.empty()) {
            edges.push_back(a.top);
            edges.push_back(a.bottom);
            byTop.push_back(&a);
        }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::stable_sort(byTop.begin(), byTop.end(),
                     [](const Rect* a, const Rect* b) { return a->top < b->top; });
    std::vector<Rect> out;
    std::vector<const Rect*> crossing;
    std::vector<std::pair<int, int>> spans, above;
    std::size_t next = 0;
    int aboveBottom = -1;
    for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
        const int y0 = edges[k], y1 = edges[k + 1];
        // Every top and bottom is an edge: an area crossing y0 covers the whole run to y1.
        std::erase_if(crossing, [y0](const Rect* a) { return a->bottom <= y0; });
        while (next < byTop.size() && byTop[next]->top <= y0)
            crossing.push_back(byTop[next++]);
        spans.clear();
        for (const Rect* a : crossing)
            spans.emplace_back(a->left, a->right);
        mergeInPlace(spans);
        if (spans.empty()) {
            above.clear();
            continue;
        }
        if (spans == above && aboveBottom == y0) {
            for (std::size_t i = out.size() - spans.size(); i < out.size(); ++i)
                out[i].bottom = y1;
        } else {
            for (const auto& [x0, x1] : spans)
                out.push_back(Rect{x0, y0, x1, y1});
        }
        std::swap(above, spans);
        aboveBottom = y1;
    }
    return out;
}
} // namespace

FrameReuseCounts frameReuseCounts() {
    return reuseCounts;
}

bool frameReuse() {
    return reuseSwitch();
}

bool setFrameReuse(bool on) {
    const bool was = reuseSwitch();
    reuseSwitch() = on;
    return was;
}

// ---- Device -----------------------------------------------------------------------------------

Device::Device(const PresentParameters& params)
    : context_(std::make_shared<DeviceContext>()), params_(params), backend_(&backendServices().gpu()) {
    context_->device = this;
    SurfaceDesc d{params.backBufferFormat == Format::Unknown ? Format::X8R8G8B8 : params.backBufferFormat,
                  kUsageRenderTarget, Pool::Default, params.backBufferWidth, params.backBufferHeight};
    // The back buffer is the device's own; it is not counted among the default-pool resources a
    // reset checks (its extra references are checked instead).
    backBuffer_ = Ref<Surface>::adopt(new Surface(context_, Pool::Default, d, nullptr, nullptr, 0));
    target_ = backBuffer_;
    renderStates_[std::uint32_t(RenderState::SrcBlend)] = std::uint32_t(BlendFactor::One);
    renderStates_[std::uint32_t(RenderState::DestBlend)] = std::uint32_t(BlendFactor::Zero);
}

Device::~Device() {
    pending_.clear();
    deferred_.clear();
    pendingTarget_.reset();
    context_->device = nullptr;
}

HRESULT Device::testCooperativeLevel() {
    const bool lostNow = backend_->deviceLost(params_);
    if (lostNow)
        cooperative_ = Cooperative::Lost;
    else if (cooperative_ == Cooperative::Lost)
        cooperative_ = Cooperative::NotReset;
    switch (cooperative_) {
    case Cooperative::Ok:
        return S_OK;
    case Cooperative::Lost:
        return kErrDeviceLost;
    case Cooperative::NotReset:
        return kErrDeviceNotReset;
    }
    return S_OK;
}

HRESULT Device::reset(PresentParameters& params) {
    flush();
    drawn_.clear();
    ++backBufferVersion_;
    // What the device itself holds goes back to the defaults, as after a creation.
    target_ = backBuffer_;
    for (auto& t : textures_)
        t.reset();
    stream_.reset();
    program_.reset();
    inScene_ = false;

    keepBackBufferHome();
    ResetRecord rec;
    rec.params = params;
    rec.liveResources = context_->liveDefaultPoolResources();
    if (backBuffer_->refCount() > 2) // the device's own reference and target_
        rec.liveResources.push_back("back buffer (" + std::to_string(backBuffer_->refCount() - 2) +
                                    " reference(s) held)");
    HRESULT hr = S_OK;
    if (!rec.liveResources.empty())
        hr = kErrInvalidCall;
    else if (const HRESULT injected = backend_->beforeReset(); FAILED(injected))
        hr = injected;
    else if (params.backBufferWidth > 16384 || params.backBufferHeight > 16384)
        hr = kErrInvalidCall;
    if (SUCCEEDED(hr)) {
        if (params.backBufferWidth == 0)
            params.backBufferWidth = params_.backBufferWidth;
        if (params.backBufferHeight == 0)
            params.backBufferHeight = params_.backBufferHeight;
        params_ = params;
        backBuffer_->image().resize(int(params.backBufferWidth), int(params.backBufferHeight));
        backBuffer_->desc_.width = params.backBufferWidth;
        backBuffer_->desc_.height = params.backBufferHeight;
        if (params.backBufferFormat != Format::Unknown)
            backBuffer_->desc_.format = params.backBufferFormat;
        cooperative_ = Cooperative::Ok;
        window::setFullscreen(!params.windowed);
    }
    rec.result = hr;
    backend_->resetDone(rec);
    return hr;
}

HRESULT Device::beginScene() {
    if (inScene_)
        return kErrInvalidCall;
    inScene_ = true;
    return S_OK;
}

HRESULT Device::endScene() {
    return closeIfOpen(inScene_, kErrInvalidCall);
}

HRESULT Device::present() {
    flush();
    if (testCooperativeLevel() == kErrDeviceLost)
        return kErrDeviceLost;
    const PixelImage& img = backBuffer_->image();
    const std::uint32_t* pixels = windowPixels_ ? windowPixels_ : img.pixels.data();
    const Shown now{backBufferVersion_, pixels, img.width, img.height, window::shownFrameSerial()};
    // A frame whose drawing was reused whole leaves the back buffer as the window shows it: it is
    // not sent again (sending costs a copy of the whole frame or more).
    const bool kept = frameReuse() && now == shown_;
    // The rectangles that changed since the last frame presented, when every change since was
    // drawn by rectangles.
    static std::uint64_t frameNumbers = 0;
    FrameChange change;
    change.frame = ++frameNumbers;
    change.kept = kept;
    if (frameNumber_ != 0 && areasTip_ == backBufferVersion_ && img.width == shown_.width &&
        img.height == shown_.height) {
        change.since = frameNumber_;
        // The rectangles of one drawing are apart and ordered already (and the same worked out
        // again); those of several may overlap.
        change.areas = changedDrawings_ == 1 ? changedAreas_ : disjointAreas(changedAreas_);
    }
    frameNumber_ = change.frame;
    changedAreas_.clear();
    changedDrawings_ = 0;
    areasTip_ = backBufferVersion_;
    if (kept) {
        window::keepShownFrame();
    } else {
        // The window may send on only the changed rectangles while it still shows the last frame.
        const bool areasHold = change.since != 0 && !change.areas.empty() && now.serial == shown_.serial;
        window::presentFrame(pixels, img.width, img.height, img.width * 4, nullptr,
                             areasHold ? &change.areas : nullptr);
        // Presenting may have handed the window's memory back.
        pixels = windowPixels_ ? windowPixels_ : img.pixels.data();
        shown_ = Shown{backBufferVersion_, pixels, img.width, img.height, window::shownFrameSerial()};
    }
    backend_->presented(pixels, img.width, img.height, change);
    platform::clock().onPresent();
    scaledCopies().frameShown();
    return S_OK;
}

HRESULT Device::clear(std::uint32_t count, const Rect* rects, std::uint32_t flags, Color color, float,
                      std::uint32_t) {
    if (count > 0 && !rects)
        return kErrInvalidCall;
    if (!(flags & kClearTarget))
        return S_OK;
    const int w = targetWidth(), h = targetHeight();
    if (count == 0) {
        // A whole-target clear makes every earlier queued draw invisible (submit drops them).
        submit(makeFillCommand(Rect{0, 0, w, h}, color, w, h));
        return S_OK;
    }
    for (std::uint32_t i = 0; i < count; ++i)
        submit(makeFillCommand(rects[i], color, w, h));
    return S_OK;
}

HRESULT Device::colorFill(Surface* surface, const Rect* rect, Color color) {
    if (!surface)
        return kErrInvalidCall;
    PixelImage& img = surface->image();
    Rect r{0, 0, img.width, img.height};
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > img.width || rect->bottom > img.height ||
            rect->left > rect->right || rect->top > rect->bottom)
            return kErrInvalidCall;
        r = *rect;
    }
    // The drawing that waits lands first (it records the target's version as it leaves it), then
    // the fill writes and raises the version, as a lock does: the next frame's drawing is then
    // never taken for what the target still holds.
    flush();
    const bool isBackBuffer = surface == backBuffer_.get();
    if (isBackBuffer)
        keepBackBufferHome();
    for (int y = r.top; y < r.bottom; ++y)
        fillSpan(img.row(y) + r.left, std::size_t(r.right - r.left), color);
    if (isBackBuffer)
        ++backBufferVersion_;
    if (Texture* t = surface->container()) {
        t->contentChanged();
        if (surface->level() == 0 && (t->usage() & kUsageAutoGenMipmap))
            t->markMipsDirty();
    }
    return S_OK;
}

HRESULT Device::getBackBuffer(std::uint32_t swapChain, std::uint32_t index, Surface** out) {
    if (!out)
        return kErrInvalidCall;
    *out = nullptr;
    if (swapChain != 0 || index != 0)
        return kErrInvalidCall;
    backBuffer_->addRef();
    *out = backBuffer_.get();
    return S_OK;
}

HRESULT Device::getRenderTarget(std::uint32_t index, Surface** out) {
    if (!out)
        return kErrInvalidCall;
    *out = nullptr;
    if (index != 0)
        return kErrInvalidCall;
    target_->addRef();
    *out = target_.get();
    return S_OK;
}

HRESULT Device::setRenderTarget(std::uint32_t index, Surface* surface) {
    if (index != 0 || !surface)
        return kErrInvalidCall;
    const bool isBackBuffer = surface == backBuffer_.get();
    const Texture* owner = surface->container();
    if (!isBackBuffer && !(owner && (owner->usage() & kUsageRenderTarget)))
        return kErrInvalidCall;
    if (surface != target_.get())
        flushPending();
    target_ = Ref<Surface>::share(surface);
    return S_OK;
}

HRESULT Device::createTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                              std::uint32_t usage, Format format, Pool pool, Texture** out) {
    if (!out)
        return kErrInvalidCall;
    *out = nullptr;
    const DeviceCaps caps;
    if (width == 0 || height == 0 || width > caps.maxTextureWidth || height > caps.maxTextureHeight)
        return kErrInvalidCall;
    if (format != Format::A8R8G8B8 && format != Format::X8R8G8B8)
        return kErrNotAvailable;
    if ((usage & kUsageRenderTarget) && pool != Pool::Default)
        return kErrInvalidCall;
    if (const HRESULT hr = backend_->beforeCreateTexture(); FAILED(hr))
        return hr;
    *out = new Texture(context_, int(width), int(height), int(levels > 32 ? 0 : levels), usage, format, pool);
    return S_OK;
}

HRESULT Device::createVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, Pool pool,
                                   VertexBuffer** out) {
    if (!out)
        return kErrInvalidCall;
    *out = nullptr;
    if (length == 0 || length > (64u << 20))
        return kErrInvalidCall;
    if (const HRESULT hr = backend_->beforeCreateVertexBuffer(); FAILED(hr))
        return hr;
    *out = new VertexBuffer(context_, length, usage, fvf, pool);
    return S_OK;
}

HRESULT Device::setRenderState(RenderState state, std::uint32_t value) {
    renderStates_[std::uint32_t(state)] = value;
    return S_OK;
}

std::uint32_t Device::renderState(RenderState state) const {
    auto it = renderStates_.find(std::uint32_t(state));
    return it == renderStates_.end() ? 0 : it->second;
}

BlendState Device::blendState() const {
    BlendState b;
    b.enabled = renderState(RenderState::AlphaBlendEnable) != 0;
    b.src = BlendFactor(renderState(RenderState::SrcBlend));
    b.dest = BlendFactor(renderState(RenderState::DestBlend));
    auto valid = [](BlendFactor f) { return std::uint32_t(f) >= 1 && std::uint32_t(f) <= 11; };
    if (!valid(b.src))
        b.src = BlendFactor::One;
    if (!valid(b.dest))
        b.dest = BlendFactor::Zero;
    return b;
}

HRESULT Device::setTexture(std::uint32_t stage, Texture* texture) {
    if (stage >= 8)
        return kErrInvalidCall;
    textures_[stage] = Ref<Texture>::share(texture);
    return S_OK;
}

HRESULT Device::setStreamSource(std::uint32_t stream, VertexBuffer* buffer, std::uint32_t offset,
                                std::uint32_t stride) {
    if (stream != 0)
        return kErrInvalidCall;
    stream_ = Ref<VertexBuffer>::share(buffer);
    streamOffset_ = offset;
    streamStride_ = stride;
    return S_OK;
}

HRESULT Device::setFVF(std::uint32_t fvf) {
    fvf_ = fvf;
    return S_OK;
}

HRESULT Device::drawPrimitive(PrimitiveType type, std::uint32_t startVertex, std::uint32_t primitiveCount) {
    if (!stream_ || (fvf_ & 0x00E) != kFvfXyzRhw || primitiveCount == 0)
        return kErrInvalidCall;
    if (type != PrimitiveType::TriangleList && type != PrimitiveType::TriangleStrip)
        return kErrInvalidCall;
    // Vertex layout: x y z rhw, then a diffuse and a specular colour when present, then sets of u v.
    std::uint32_t texOffset = 16;
    if (fvf_ & 0x40)
        texOffset += 4;
    if (fvf_ & 0x80)
        texOffset += 4;
    const std::uint32_t sets = (fvf_ >> 8) & 0xF;
    const std::uint32_t needed = texOffset + 8 * sets;
    const std::uint32_t stride = streamStride_;
    if (stride < needed || primitiveCount > (1u << 20))
        return kErrInvalidCall;
    const std::uint64_t vertexCount = type == PrimitiveType::TriangleList ? std::uint64_t(primitiveCount) * 3
                                                                          : std::uint64_t(primitiveCount) + 2;
    const std::uint64_t end =
        std::uint64_t(streamOffset_) + (std::uint64_t(startVertex) + vertexCount) * stride;
    if (end > stream_->length())
        return kErrInvalidCall;
    auto vertexAt = [&](std::uint64_t i) {
        const std::uint8_t* p = stream_->data() + streamOffset_ + (std::uint64_t(startVertex) + i) * stride;
        float f[8] = {};
        std::memcpy(f, p, 8);
        float tex[4] = {};
        std::memcpy(tex, p + texOffset, 4 * std::size_t(std::min(sets, 2u)) * 2);
        TriVertex v;
        v.x = f[0];
        v.y = f[1];
        v.u0 = tex[0];
        v.v0 = tex[1];
        v.u1 = sets >= 2 ? tex[2] : tex[0];
        v.v1 = sets >= 2 ? tex[3] : tex[1];
        return v;
    };
    std::vector<TriVertex> tris;
    tris.reserve(std::size_t(primitiveCount) * 3);
    for (std::uint32_t i = 0; i < primitiveCount; ++i) {
        if (type == PrimitiveType::TriangleList) {
            for (int k = 0; k < 3; ++k)
                tris.push_back(vertexAt(std::uint64_t(i) * 3 + std::uint64_t(k)));
        } else {
            for (int k = 0; k < 3; ++k)
                tris.push_back(vertexAt(std::uint64_t(i) + std::uint64_t(k)));
        }
    }
    submit(makeTriangleCommand(tris.data(), primitiveCount, textures_[0], program_, blendState(),
                               targetWidth(), targetHeight()));
    return S_OK;
}

void Device::submit(std::unique_ptr<DrawCommand> command) {
    if (!command)
        return;
    if (pendingTarget_.get() != target_.get()) {
        flushPending();
        pendingTarget_ = target_;
    }
    // What a command hides need not be drawn: everything under a whole-target clear or an opaque
    // picture over the whole target, and the rows of a clear that an opaque backdrop covers.
    const int w = targetWidth(), h = targetHeight();
    const bool waiting = target_.get() == backBuffer_.get() && !deferred_.empty();
    const Rect hidden = pending_.empty() && !waiting ? Rect{} : command->opaqueArea(w, h);
    if (hidden == Rect{0, 0, w, h}) {
        pending_.clear();
        if (waiting) {
            deferred_.clear();
            deferredReads_.clear();
            deferredReadsAll_ = false;
        }
    } else if (!hidden.empty() && hidden.left == 0 && hidden.right == w)
        for (auto& queued : pending_)
            queued->hideRows(hidden.top, hidden.bottom);
    pending_.push_back(std::move(command));
}

void Device::flush() {
    flushPending();
    settleDeferred();
}

void Device::settleWritesInto(const Surface& surface) {
    if (&surface == backBuffer_.get())
        flush();
    else if (&surface == pendingTarget_.get())
        flushPending();
}

void Device::settleUsesOf(const Surface& surface) {
    if (&surface == backBuffer_.get()) {
        flush();
        return;
    }
    // Drawing queued for the back buffer joins its waiting drawing (which records what it
    // reads); drawing queued for a texture is rasterised.
    flushPending();
    const Texture* t = surface.container();
    if (t && !deferred_.empty() &&
        (deferredReadsAll_ ||
         std::find(deferredReads_.begin(), deferredReads_.end(), t->serial()) != deferredReads_.end()))
        settleDeferred();
}

void Device::settleDeferred() {
    if (deferred_.empty())
        return;
    DrawList list = std::move(deferred_);
    deferred_.clear();
    deferredReads_.clear();
    deferredReadsAll_ = false;
    PixelImage& img = backBuffer_->image();
    const RasterTarget rt{backBufferPixels(), img.width, img.height, img.width};
    rasterise(*backBuffer_, rt, list);
}

void Device::flushPending() {
    if (pending_.empty())
        return;
    if ((frameReuse() || !deferred_.empty()) && pendingTarget_.get() == backBuffer_.get()) {
        for (auto& cmd : pending_) {
            CommandKey key;
            if (!cmd || !cmd->describe(key))
                deferredReadsAll_ = true;
            deferredReads_.insert(deferredReads_.end(), key.textures.begin(), key.textures.end());
            deferred_.push_back(std::move(cmd));
        }
        pending_.clear();
        pendingTarget_.reset();
        return;
    }
    // The back buffer's waiting drawing sees a texture as it was when it was queued.
    if (const Texture* t = pendingTarget_->container();
        t && !deferred_.empty() &&
        (deferredReadsAll_ ||
         std::find(deferredReads_.begin(), deferredReads_.end(), t->serial()) != deferredReads_.end()))
        settleDeferred();
    // Take the list first: a command's destructor may release a texture, which must not find it.
    DrawList list = std::move(pending_);
    pending_.clear();
    Ref<Surface> target = std::move(pendingTarget_);
    PixelImage& img = target->image();
    RasterTarget rt{target.get() == backBuffer_.get() ? backBufferPixels() : img.pixels.data(), img.width,
                    img.height, img.width};
    rasterise(*target, rt, list);
}

namespace {

/// Whether some command of list sets every pixel any command of it may touch whatever was there
/// (a clear of the area a post-effect pass draws into, say): the pixels the drawing leaves then
/// do not depend on what the target held, and pixels outside that area keep what they held.
bool coveredByOneCommand(const DrawList& list, int width, int height) {
    Rect touched{};
    for (const auto& cmd : list) {
        if (!cmd || cmd->bounds.empty())
            continue;
        const Rect& b = cmd->bounds;
        touched = touched.empty()
                      ? b
                      : Rect{std::min(touched.left, b.left), std::min(touched.top, b.top),
                             std::max(touched.right, b.right), std::max(touched.bottom, b.bottom)};
    }
    if (touched.empty())
        return false;
    for (const auto& cmd : list) {
        if (!cmd)
            continue;
        const Rect o = cmd->opaqueArea(width, height);
        if (o.left <= touched.left && o.top <= touched.top && o.right >= touched.right &&
            o.bottom >= touched.bottom)
            return true;
    }
    return false;
}

} // namespace

void Device::differingAreas(const Drawn& now, std::size_t i, const Drawn& last, std::size_t j, int width,
                            int height, std::vector<Rect>& damage) {
    const std::string &a = now.keys[i], &b = last.keys[j];
    if (a == b && now.areas[i] == last.areas[j])
        return;
    const Drawn::Parts &pa = now.parts[i], &pb = last.parts[j];
    const std::size_t count = pa.areas.size();
    const bool inParts = pa.size > 0 && pa.size == pb.size && pa.at == pb.at && count == pb.areas.size() &&
                         a.size() == b.size() && a.size() == pa.at + pa.size * count &&
                         a.compare(0, pa.at, b, 0, pa.at) == 0;
    if (!inParts) {
        // A command whose parts have shapes changes pixels only inside them, however it differs.
        for (const auto& [parts, area] : {std::pair{&pa, &now.areas[i]}, std::pair{&pb, &last.areas[j]}}) {
            if (parts->shaped())
                for (std::size_t k = 0; k < parts->areas.size(); ++k)
                    parts->addChanges(k, width, height, damage);
            else
                damage.push_back(*area);
        }
        return;
    }
    for (std::size_t k = 0; k < count; ++k)
        if (pa.areas[k] != pb.areas[k] ||
            a.compare(pa.at + k * pa.size, pa.size, b, pa.at + k * pa.size, pa.size) != 0) {
            pa.addChanges(k, width, height, damage);
            pb.addChanges(k, width, height, damage);
        }
}

void Device::Drawn::Parts::addChanges(std::size_t k, int width, int height, std::vector<Rect>& damage) const {
    const std::size_t begin = shaped() && k > 0 ? shapeEnds[k - 1] : 0, end = shaped() ? shapeEnds[k] : 0;
    if (begin == end) {
        damage.push_back(clampedTo(areas[k], width, height));
        return;
    }
    for (std::size_t s = begin; s < end; ++s)
        damage.push_back(clampedTo(shapes[s], width, height));
}

void Device::rasterise(Surface& target, const RasterTarget& rt, DrawList& list) {
    Texture* texture = target.container();
    const bool isBackBuffer = &target == backBuffer_.get();
    const std::pair<std::uint64_t, int> slot{texture ? texture->serial() : 0, texture ? target.level() : 0};
    auto version = [&] { return texture ? texture->contentVersion() : backBufferVersion_; };
    auto changed = [&] {
        if (texture) {
            texture->contentChanged();
            if (target.level() == 0 && (texture->usage() & kUsageAutoGenMipmap))
                texture->markMipsDirty();
        } else {
            ++backBufferVersion_;
        }
    };
    // A texture is drawn into for a later drawing to read, most often the next pass of a chain
    // in the same frame: the workers of its job wait a moment for that one.
    auto drawAll = [&] {
        ++jobs_;
        if (isBackBuffer) {
            ++reuseCounts.drawn;
            reuseCounts.pixels += std::uint64_t(rt.width) * std::uint64_t(rt.height);
        }
        rasterizer().execute(rt, list, !isBackBuffer);
        changed();
    };
    // What this drawing is, when every command can say so and its commands set every pixel of the
    // target whatever was there (so the result does not depend on what the target held).
    Drawn now;
    bool known = frameReuse();
    if (known) {
        std::vector<std::pair<int, int>> opaque;
        for (const auto& cmd : list)
            if (cmd)
                cmd->opaqueRows(rt.width, rt.height, opaque);
        opaque = mergedRows(std::move(opaque));
        known = opaque.size() == 1 && opaque.front().first <= 0 && opaque.front().second >= rt.height;
        if (!known)
            known = coveredByOneCommand(list, rt.width, rt.height);
    }
    if (known) {
        now.keys.reserve(list.size());
        now.areas.reserve(list.size());
        for (const auto& cmd : list) {
            CommandKey key;
            if (!cmd || !cmd->describe(key)) {
                known = false;
                break;
            }
            now.keys.push_back(std::move(key.bytes));
            now.areas.push_back(clampedTo(cmd->changeArea(), rt.width, rt.height));
            now.parts.push_back({key.partsAt, key.partSize, std::move(key.partAreas),
                                 std::move(key.partShapes), std::move(key.partShapeEnds)});
            for (auto& a : key.anchors)
                now.anchors.push_back(std::move(a));
        }
    }
    const auto before = drawn_.find(slot);
    if (!known) {
        if (before != drawn_.end())
            drawn_.erase(before);
        drawAll();
        return;
    }
    now.width = rt.width;
    now.height = rt.height;
    const bool comparable = before != drawn_.end() && before->second.version == version() &&
                            before->second.width == rt.width && before->second.height == rt.height;
    if (!comparable) {
        drawAll();
    } else {
        // The commands the two drawings share at their start and at their end; rows that only
        // those touch come out the same. The others' rows, before and now, are drawn again.
        const Drawn& last = before->second;
        const std::size_t n = now.keys.size(), m = last.keys.size();
        std::size_t head = 0;
        while (head < n && head < m && now.keys[head] == last.keys[head] &&
               now.areas[head] == last.areas[head])
            ++head;
        std::size_t tail = 0;
        while (tail < n - head && tail < m - head && now.keys[n - 1 - tail] == last.keys[m - 1 - tail] &&
               now.areas[n - 1 - tail] == last.areas[m - 1 - tail])
            ++tail;
        std::vector<Rect> damage;
        if (n - head - tail == m - head - tail) {
            // As many commands between as before: each is compared with the one in its place, and
            // only the pixels where the two may draw differently are drawn again.
            for (std::size_t i = head; i < n - tail; ++i)
                differingAreas(now, i, last, i, rt.width, rt.height, damage);
        } else {
            damage.assign(now.areas.begin() + std::ptrdiff_t(head), now.areas.end() - std::ptrdiff_t(tail));
            damage.insert(damage.end(), last.areas.begin() + std::ptrdiff_t(head),
                          last.areas.end() - std::ptrdiff_t(tail));
        }
        // Commands that keep to the columns they are given draw the damaged rectangles alone;
        // otherwise the damaged rows are drawn from end to end.
        const bool byColumns = std::all_of(list.begin(), list.end(),
                                           [](const auto& cmd) { return !cmd || cmd->clipsColumns(); });
        std::vector<Rect> areas;
        if (byColumns) {
            // Each rectangle widened to a grid of 32 x 8 pixels: fewer, larger rectangles, whose
            // every command and row costs its setting up once (the pixels drawn beyond what
            // changed come out as they are).
            for (Rect& r : damage)
                r = clampedTo(Rect{r.left & ~31, r.top & ~7, (r.right + 31) & ~31, (r.bottom + 7) & ~7},
                              rt.width, rt.height);
            areas = disjointAreas(damage);
        } else {
            std::vector<std::pair<int, int>> rows;
            for (const Rect& r : damage)
                rows.emplace_back(r.top, r.bottom);
            mergeInPlace(rows);
            for (const auto& [y0, y1] : rows)
                areas.push_back(Rect{0, y0, rt.width, y1});
        }
        std::int64_t pixels = 0;
        for (const Rect& r : areas)
            pixels += std::int64_t(r.width()) * r.height();
        if (areas.empty()) {
            if (isBackBuffer)
                ++reuseCounts.reused;
        } else if (pixels >= std::int64_t(rt.width) * rt.height) {
            drawAll();
        } else {
            ++jobs_;
            if (isBackBuffer) {
                ++reuseCounts.drawn;
                ++reuseCounts.partial;
                reuseCounts.pixels += std::uint64_t(pixels);
            }
            rasterizer().execute(rt, list, areas, !isBackBuffer);
            // The back buffer's rectangles drawn since its last present, while every change was
            // drawn so.
            const bool areasKnown = isBackBuffer && areasTip_ == backBufferVersion_;
            changed();
            if (areasKnown) {
                changedAreas_.insert(changedAreas_.end(), areas.begin(), areas.end());
                ++changedDrawings_;
                areasTip_ = backBufferVersion_;
            }
        }
    }
    now.version = version();
    // Records of targets that went are dropped now and then (a serial is never used again).
    if (before == drawn_.end() && drawn_.size() >= 64)
        drawn_.clear();
    drawn_[slot] = std::move(now);
}

int Device::targetWidth() const {
    return target_->width();
}
int Device::targetHeight() const {
    return target_->height();
}

std::uint32_t* Device::backBufferPixels() {
    PixelImage& img = backBuffer_->image();
    if (!windowPixels_) {
        // Drawn straight into the window's memory, a frame needs no copy to be shown. The window
        // hands it back (through the context, which outlives the device) before it changes.
        const std::weak_ptr<DeviceContext> context = context_;
        std::uint32_t* lent =
            window::lendFrameMemory(img.width, img.height, [context](bool intact) -> const std::uint32_t* {
                const auto c = context.lock();
                return c && c->device ? c->device->keepBackBufferHome(intact) : nullptr;
            });
        if (lent) {
            std::memcpy(lent, img.pixels.data(), img.pixels.size() * sizeof(std::uint32_t));
            windowPixels_ = lent;
        }
    }
    return windowPixels_ ? windowPixels_ : img.pixels.data();
}

const std::uint32_t* Device::keepBackBufferHome(bool intact) {
    PixelImage& img = backBuffer_->image();
    if (windowPixels_ && intact)
        std::memcpy(img.pixels.data(), windowPixels_, img.pixels.size() * sizeof(std::uint32_t));
    else if (windowPixels_)
        ++backBufferVersion_; // the frame drawn there is lost
    windowPixels_ = nullptr;
    return img.pixels.data();
}

void Device::recordSpriteDraw(const SpriteDrawRecord& record) {
    backend_->spriteDrawn(record);
}

} // namespace platform::gpu
