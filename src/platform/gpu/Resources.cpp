/*
 * Implements the storage and bookkeeping of surfaces, textures and vertex buffers. Pixels come
 * zeroed from pages or the heap, a texture owns one image and one surface per level, and each
 * level forwards its reference count to that texture. Locking a surface first settles queued
 * drawing through the shared DeviceContext, then hands out a pointer straight into the pixels.
 * Locks for writing move the texture's content version, and unlocking level 0 may mark the smaller
 * levels for a later rebuild by generateMipSubLevels. A context without a device settles nothing.
 */
#include "platform/gpu/Resources.h"

#include "platform/gpu/Device.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace platform::gpu {

// ---- pixel memory -----------------------------------------------------------------------------

namespace {
// From this size on a block gets pages of its own (a 128 x 128 texture and larger). The address
// sanitizer watches heap blocks only, so under it every block comes from the heap and a read or
// write past a surface's pixels is still caught.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DW_HEAP_PIXELS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(DW_HEAP_PIXELS)
// No real request reaches this size, so both the allocation and the release take the heap path.
constexpr std::size_t kPageBlock = ~std::size_t(0);
#else
// 128 x 128 pixels of 4 bytes are exactly 65536 bytes and the test is >=, so that size already
// gets pages, while 127 x 128 stays on the heap.
constexpr std::size_t kPageBlock = 64 * 1024;
#endif
} // namespace

void* allocatePages(std::size_t bytes) {
    if (bytes >= kPageBlock) {
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        return p;
    }
    // calloc may return null for zero bytes, which would look like a failed allocation, so an
    // empty request takes one byte.
    void* p = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

// bytes must be the count given to allocatePages, because it alone tells whether the block goes
// back through munmap or free. A different count could send a heap block to munmap.
void freePages(void* p, std::size_t bytes) noexcept {
    if (!p)
        return;
    if (bytes >= kPageBlock)
        ::munmap(p, bytes);
    else
        std::free(p);
}

// ---- DeviceContext / DeviceResource -----------------------------------------------------------

void DeviceContext::flush() {
    if (device)
        device->flush();
}

void DeviceContext::settleWritesInto(const Surface& surface) {
    if (device)
        device->settleWritesInto(surface);
}

void DeviceContext::settleUsesOf(const Surface& surface) {
    if (device)
        device->settleUsesOf(surface);
}

std::vector<std::string> DeviceContext::liveDefaultPoolResources() const {
    std::vector<std::string> out;
    for (const DeviceResource* r : defaultPool)
        out.push_back(r->describe());
    return out;
}

// tracked_ ends up true only for the default pool, so the destructor needs no pool test of its
// own. Untracked resources with a context still use up an id.
DeviceResource::DeviceResource(std::shared_ptr<DeviceContext> context, Pool pool, bool tracked)
    : context_(std::move(context)), pool_(pool), tracked_(tracked && pool == Pool::Default) {
    if (context_) {
        id_ = context_->nextId++;
        if (tracked_)
            context_->defaultPool.push_back(this);
    }
}

DeviceResource::~DeviceResource() {
    if (context_ && tracked_) {
        auto& list = context_->defaultPool;
        // remove keeps the order of the remaining entries, which is why liveDefaultPoolResources
        // can report them in creation order.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

// ---- Surface ----------------------------------------------------------------------------------

Surface::Surface(std::shared_ptr<DeviceContext> context, Pool pool, SurfaceDesc desc, PixelImage* image,
                 Texture* container, int level)
    : DeviceResource(container ? nullptr : std::move(context), pool, false), desc_(desc), image_(image),
      container_(container), level_(level) {
    // A level arrives with an image inside its texture; a surface made without one allocates its
    // own. Either way image_ is set from here on, so the other methods use it without a test.
    if (!image_) {
        ownImage_ = std::make_unique<PixelImage>();
        ownImage_->resize(int(desc.width), int(desc.height));
        image_ = ownImage_.get();
    }
}

// A level's own count is never touched: the texture owns the level, so a reference to the level
// has to hold the texture.
std::uint32_t Surface::addRef() {
    return container_ ? container_->addRef() : DeviceResource::addRef();
}
std::uint32_t Surface::release() {
    return container_ ? container_->release() : DeviceResource::release();
}
std::uint32_t Surface::refCount() const {
    return container_ ? container_->refCount() : DeviceResource::refCount();
}

std::string Surface::describe() const {
    if (container_)
        return container_->describe() + " level " + std::to_string(level_);
    return "surface " + std::to_string(image_->width) + "x" + std::to_string(image_->height);
}

HRESULT Surface::lockRect(LockedRect& out, const Rect* rect, std::uint32_t flags) {
    if (locked_)
        return kErrInvalidCall;
    Rect r{0, 0, image_->width, image_->height};
    if (rect) {
        // The right and bottom edges are exclusive and may equal the size. An empty rectangle such
        // as left 5, right 5 passes.
        if (rect->left < 0 || rect->top < 0 || rect->right > image_->width || rect->bottom > image_->height ||
            rect->left > rect->right || rect->top > rect->bottom)
            return kErrInvalidCall;
        r = *rect;
    }
    const bool readOnly = (flags & kLockReadOnly) != 0;
    // A level was built with a null context, so it has to borrow its texture's.
    const auto& ctx = container_ ? container_->context() : context_;
    if (readOnly) {
        // A read needs the drawing into this surface to have landed, and changes nothing: what
        // reads the surface may stay queued, and its content version stays (a hit test reading a
        // texel every frame must not make the frame differ from the one before).
        if (ctx)
            ctx->settleWritesInto(*this);
        if (!container_ && ctx && ctx->device)
            ctx->device->keepBackBufferHome(); // the back buffer may be drawn in the window's memory
    } else {
        // What the device queued into the surface or reading it must land before the caller
        // reads or writes the pixels.
        if (ctx)
            ctx->settleUsesOf(*this);
        // The version moves here and again in unlockRect, so anything noted about the content
        // while the lock is open no longer matches once the writing is done.
        if (container_)
            container_->contentChanged();
        else if (ctx && ctx->device) {
            ctx->device->keepBackBufferHome();
            ctx->device->backBufferWritten();
        }
    }
    locked_ = true;
    lockedReadOnly_ = readOnly;
    // The pitch is that of the whole surface even for a partial lock. With width 256 and a
    // rectangle at left 3, top 2, bits points 2 * 256 + 3 = 515 words in and the pitch is 1024
    // bytes.
    out.pitch = image_->width * 4;
    out.bits = image_->pixels.data() + std::size_t(r.top) * std::size_t(image_->width) + std::size_t(r.left);
    return S_OK;
}

HRESULT Surface::unlockRect() {
    if (!locked_)
        return kErrInvalidCall;
    locked_ = false;
    if (lockedReadOnly_)
        return S_OK;
    if (container_)
        container_->contentChanged();
    // Only marks the smaller levels; several writes before the next rebuild therefore cost one
    // rebuild.
    if (container_ && level_ == 0 && (container_->usage() & kUsageAutoGenMipmap))
        container_->markMipsDirty();
    return S_OK;
}

// ---- Texture ----------------------------------------------------------------------------------

namespace {
// Counts levels down to 1 x 1, halving with rounding down and holding a side at 1 once it gets
// there: 5 x 3, 2 x 1, 1 x 1 gives 3.
int fullChainLength(int w, int h) {
    int n = 1;
    while (w > 1 || h > 1) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        ++n;
    }
    return n;
}
} // namespace

Texture::Texture(std::shared_ptr<DeviceContext> context, int width, int height, int levels,
                 std::uint32_t usage, Format format, Pool pool)
    : DeviceResource(std::move(context), pool), usage_(usage), format_(format) {
    static std::atomic<std::uint64_t> serials{0};
    // The increment comes first, so serials start at 1 and no texture carries 0.
    serial_ = ++serials;
    const int full = fullChainLength(width, height);
    // Zero or negative levels ask for the full chain, automatic mips force it, and a request
    // beyond the full length is cut to it.
    int count = (levels <= 0 || (usage & kUsageAutoGenMipmap)) ? full : std::min(levels, full);
    // Sized once before the loop, because each surface keeps a pointer to its element; growing the
    // vector later would leave those pointers dangling.
    images_.resize(std::size_t(count));
    int w = width, h = height;
    for (int i = 0; i < count; ++i) {
        images_[std::size_t(i)].resize(w, h);
        // The automatic mip flag belongs to the texture as a whole, so the level descriptions
        // leave it out.
        SurfaceDesc d{format, usage & ~kUsageAutoGenMipmap, pool, std::uint32_t(w), std::uint32_t(h)};
        levels_.push_back(
            std::unique_ptr<Surface>(new Surface(context_, pool, d, &images_[std::size_t(i)], this, i)));
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
}

Texture::~Texture() = default;

std::string Texture::describe() const {
    std::string s =
        "texture #" + std::to_string(id_) + " " + std::to_string(width()) + "x" + std::to_string(height());
    if (usage_ & kUsageRenderTarget)
        s += " render target";
    return s;
}

std::uint32_t Texture::levelCount() const {
    return (usage_ & kUsageAutoGenMipmap) ? 1u : std::uint32_t(levels_.size());
}

HRESULT Texture::levelDesc(std::uint32_t level, SurfaceDesc& out) const {
    if (level >= levelCount())
        return kErrInvalidCall;
    out = levels_[level]->desc();
    return S_OK;
}

HRESULT Texture::surfaceLevel(std::uint32_t level, Surface** out) {
    if (!out)
        return kErrInvalidCall;
    *out = nullptr;
    if (level >= levelCount())
        return kErrInvalidCall;
    // The reference lands on the texture, and the caller gives it back by releasing the surface.
    levels_[level]->addRef();
    *out = levels_[level].get();
    return S_OK;
}

HRESULT Texture::lockRect(std::uint32_t level, LockedRect& out, const Rect* rect, std::uint32_t flags) {
    if (level >= levelCount())
        return kErrInvalidCall;
    return levels_[level]->lockRect(out, rect, flags);
}

HRESULT Texture::unlockRect(std::uint32_t level) {
    if (level >= levelCount())
        return kErrInvalidCall;
    return levels_[level]->unlockRect();
}

// The texture holds the only lasting strong reference to the anchor, so destroying the texture
// expires every handle made from it. Later calls share the first anchor.
WeakTexture Texture::weak() {
    if (!anchor_)
        anchor_ = std::make_shared<Texture* const>(this);
    WeakTexture w;
    w.anchor_ = anchor_;
    return w;
}

Ref<Texture> WeakTexture::lock() const {
    const std::shared_ptr<Texture* const> alive = anchor_.lock();
    return alive ? Ref<Texture>::share(*alive) : Ref<Texture>();
}

void Texture::generateMipSubLevels() {
    std::vector<PixelImage*> chain;
    for (auto& img : images_)
        chain.push_back(&img);
    buildMipChain(chain);
    mipsDirty_ = false;
}

// Each level is read from the one just filled, so the list must run from largest to smallest. The
// first level is only read, and an empty or single-entry list does nothing.
void buildMipChain(std::vector<PixelImage*>& levels) {
    for (std::size_t i = 1; i < levels.size(); ++i) {
        const PixelImage& src = *levels[i - 1];
        PixelImage& dst = *levels[i];
        for (int y = 0; y < dst.height; ++y) {
            // The clamp matters once a side is down to 1: both rows are then row 0, counted twice.
            // For an odd size the last row drops out: height 5 gives 2 rows, made from source rows
            // 0 to 3.
            const int y0 = std::min(2 * y, src.height - 1), y1 = std::min(2 * y + 1, src.height - 1);
            const std::uint32_t* r0 = src.row(y0);
            const std::uint32_t* r1 = src.row(y1);
            std::uint32_t* out = dst.row(y);
            for (int x = 0; x < dst.width; ++x) {
                const int x0 = std::min(2 * x, src.width - 1), x1 = std::min(2 * x + 1, src.width - 1);
                const std::uint32_t a = r0[x0], b = r0[x1], c = r1[x0], d = r1[x1];
                std::uint32_t v = 0;
                for (int sh = 0; sh < 32; sh += 8) {
                    const std::uint32_t sum =
                        ((a >> sh) & 0xFF) + ((b >> sh) & 0xFF) + ((c >> sh) & 0xFF) + ((d >> sh) & 0xFF);
                    // Adding 2 rounds to nearest, so a sum of 2 gives 1 and a sum of 1 gives 0.
                    // The largest sum, 1020, gives 255, so no channel spills into the next.
                    v |= ((sum + 2) / 4) << sh;
                }
                out[x] = v;
            }
        }
    }
}

// ---- VertexBuffer -----------------------------------------------------------------------------

VertexBuffer::VertexBuffer(std::shared_ptr<DeviceContext> context, std::uint32_t length, std::uint32_t usage,
                           std::uint32_t fvf, Pool pool)
    : DeviceResource(std::move(context), pool), bytes_(length, 0), usage_(usage), fvf_(fvf) {}

std::string VertexBuffer::describe() const {
    return "vertex buffer #" + std::to_string(id_) + " " + std::to_string(bytes_.size()) + " bytes";
}

HRESULT VertexBuffer::lock(std::uint32_t offset, std::uint32_t sizeToLock, void** data, std::uint32_t) {
    if (!data || locked_)
        return kErrInvalidCall;
    *data = nullptr;
    // The offset is tested first so that the subtraction cannot wrap. In a buffer of 100 bytes,
    // offset 60 allows 40 bytes and refuses 41; size 0 passes with any offset up to 100.
    if (offset > bytes_.size() || (sizeToLock != 0 && sizeToLock > bytes_.size() - offset))
        return kErrInvalidCall;
    // Draws copy the vertices they need when they are recorded: the queued ones need not be
    // finished first (the clear of a target and the pass drawn into it, with its quad written in
    // between, stay one job for the raster workers).
    locked_ = true;
    *data = bytes_.data() + offset;
    return S_OK;
}

HRESULT VertexBuffer::unlock() {
    return closeIfOpen(locked_, kErrInvalidCall);
}

} // namespace platform::gpu
