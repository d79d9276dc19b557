#pragma once
// Device resources: surfaces (32-bit ARGB pixel rectangles), textures (a chain of surfaces, one
// per mip level) and vertex buffers (plain bytes). All are reference counted (GpuTypes.h) and
// created by a Device. Pixels are stored as 32-bit words 0xAARRGGBB, which is bytes B, G, R, A in
// memory; a row is width words long.
//
// Locking a surface first finishes the drawing the device has queued into it and, for a lock that
// may write, the drawing that reads it, so a lock always sees every earlier draw and a draw never
// sees a half-written lock; other drawing may stay queued (a frame that fills a new texture while
// it is drawn is still compared with the frame before as a whole). A read-only lock
// (kLockReadOnly) is no change of the surface's content: the texture's content version stays, and
// what the device keeps of drawing that read it stays valid. Main thread only.
#include "platform/gpu/GpuTypes.h"

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace platform::gpu {

class Device;
class Surface;
class Texture;
class DeviceResource;

/// A handle to a texture that does not keep it alive (Texture::weak). Empty handles and handles
/// of a texture whose last reference went give null. Main thread only, like the counts.
class WeakTexture {
public:
    /// A counted reference for the caller while the texture lives, else null.
    Ref<Texture> lock() const;
    bool expired() const { return anchor_.expired(); }

private:
    friend class Texture;
    std::weak_ptr<Texture* const> anchor_;
};

/// What resources share with the device that made them: the list of live default-pool resources
/// (a reset must not find any) and the way to finish queued drawing. Outlives the device when
/// resources do; then it only keeps the list.
class DeviceContext {
public:
    /// Finishes the device's queued drawing (nothing once the device is gone).
    void flush();
    /// Finishes the queued drawing into surface alone (nothing once the device is gone).
    void settleWritesInto(const Surface& surface);
    /// Finishes the queued drawing into surface and that reading it (nothing once the device is
    /// gone).
    void settleUsesOf(const Surface& surface);
    /// Descriptions of the default-pool resources still alive, in creation order.
    std::vector<std::string> liveDefaultPoolResources() const;

    Device* device = nullptr;
    std::vector<const DeviceResource*> defaultPool;
    std::uint32_t nextId = 1;
};

/// A resource made by a device: knows its pool and context, and registers itself while alive
/// when it lives in the default pool.
class DeviceResource : public RefCounted {
public:
    Pool pool() const { return pool_; }
    /// A short description for diagnostics ("texture #3 1024x768 render target").
    virtual std::string describe() const = 0;
    std::uint32_t id() const { return id_; }
    const std::shared_ptr<DeviceContext>& context() const { return context_; }

protected:
    /// tracked: counted among the default-pool resources when pool is Default.
    DeviceResource(std::shared_ptr<DeviceContext> context, Pool pool, bool tracked = true);
    ~DeviceResource() override;

    std::shared_ptr<DeviceContext> context_;
    Pool pool_ = Pool::Managed;
    std::uint32_t id_ = 0;
    bool tracked_ = false;
};

/// The blocks of PageAllocator: zeroed memory of bytes (std::bad_alloc when there is none), and
/// its release.
void* allocatePages(std::size_t bytes);
void freePages(void* p, std::size_t bytes) noexcept;

/// Memory for pixels that is zero when it comes and costs nothing until it is written: large
/// blocks are pages of their own straight from the system (zero-filled on first touch, given
/// back the moment they are freed), small ones come zeroed from the heap. Elements made without
/// a value are left as the memory gives them (zero), so a new surface is not written twice. A
/// render target that nothing draws into and the padding rows below a picture in its texture
/// therefore take no resident memory.
template <class T> struct PageAllocator {
    using value_type = T;
    PageAllocator() = default;
    template <class U> PageAllocator(const PageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return static_cast<T*>(allocatePages(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { freePages(p, n * sizeof(T)); }
    /// Default-initialises: for pixel words, no write at all.
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... A> void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
    template <class U> bool operator==(const PageAllocator<U>&) const noexcept { return true; }
};
using PixelBuffer = std::vector<std::uint32_t, PageAllocator<std::uint32_t>>;

/// The pixels of one surface: width x height words, rows packed; all zero when made.
struct PixelImage {
    PixelBuffer pixels;
    int width = 0;
    int height = 0;

    void resize(int w, int h) {
        width = w;
        height = h;
        // A fresh block, so every word is zero without being written.
        pixels = PixelBuffer(std::size_t(w) * std::size_t(h));
    }
    std::uint32_t* row(int y) { return pixels.data() + std::size_t(y) * std::size_t(width); }
    const std::uint32_t* row(int y) const { return pixels.data() + std::size_t(y) * std::size_t(width); }
};

/// A rectangle of 32-bit pixels: a texture's level or the device's back buffer. A level's
/// reference count is its texture's (addRef on a level keeps the whole texture alive).
class Surface final : public DeviceResource {
public:
    std::uint32_t addRef() override;
    std::uint32_t release() override;
    std::uint32_t refCount() const override;
    std::string describe() const override;

    /// Format, usage, pool and size.
    SurfaceDesc desc() const { return desc_; }
    int width() const { return image_->width; }
    int height() const { return image_->height; }
    /// Locks the whole surface (rect null) or a rectangle inside it for reading and writing, or
    /// with flags kLockReadOnly for reading alone (the caller writes nothing through it).
    /// kErrInvalidCall when already locked or the rectangle is not inside the surface.
    HRESULT lockRect(LockedRect& out, const Rect* rect, std::uint32_t flags);
    /// Ends a lock; a texture with automatic mip levels regenerates them after level 0 is unlocked
    /// from a lock for writing.
    HRESULT unlockRect();
    bool isLocked() const { return locked_; }

    /// The texture this is a level of, or null (back buffer).
    Texture* container() const { return container_; }
    int level() const { return level_; }
    /// Direct pixel access for the device and its rasteriser (no lock, no flush).
    PixelImage& image() { return *image_; }
    const PixelImage& image() const { return *image_; }

private:
    friend class Texture;
    friend class Device;
    /// A level of container (image points into it), or with container null a surface owning
    /// its pixels (the back buffer, not tracked as a default-pool resource).
    Surface(std::shared_ptr<DeviceContext> context, Pool pool, SurfaceDesc desc, PixelImage* image,
            Texture* container, int level);

    SurfaceDesc desc_;
    PixelImage* image_ = nullptr;
    std::unique_ptr<PixelImage> ownImage_; // the back buffer's pixels
    Texture* container_ = nullptr;
    int level_ = 0;
    bool locked_ = false;
    bool lockedReadOnly_ = false;
};

/// A texture: one or more mip levels of 32-bit pixels. With kUsageAutoGenMipmap only level 0 is
/// visible (levelCount() is 1); the smaller levels exist for sampling and are rebuilt from level 0
/// (2x2 box filter) after it is unlocked.
class Texture final : public DeviceResource {
public:
    std::string describe() const override;

    /// Visible levels (1 for textures with automatic mip levels).
    std::uint32_t levelCount() const;
    HRESULT levelDesc(std::uint32_t level, SurfaceDesc& out) const;
    /// The surface of a level with a reference added for the caller.
    HRESULT surfaceLevel(std::uint32_t level, Surface** out);
    HRESULT lockRect(std::uint32_t level, LockedRect& out, const Rect* rect, std::uint32_t flags);
    HRESULT unlockRect(std::uint32_t level);
    /// Rebuilds the smaller levels from level 0 now (the device does it before drawing).
    void generateMipSubLevels();

    std::uint32_t usage() const { return usage_; }
    Format format() const { return format_; }
    int width() const { return levels_.front()->width(); }
    int height() const { return levels_.front()->height(); }
    /// Every level the sampler may use, smallest last (all levels, hidden ones included).
    int sampleLevelCount() const { return int(levels_.size()); }
    const PixelImage& levelImage(int level) const { return levels_[std::size_t(level)]->image(); }
    PixelImage& levelImage(int level) { return levels_[std::size_t(level)]->image(); }
    Surface* levelSurface(int level) const { return levels_[std::size_t(level)].get(); }
    /// True when the smaller levels must be rebuilt before sampling.
    bool mipsDirty() const { return mipsDirty_; }
    void markMipsDirty() { mipsDirty_ = true; }
    /// A handle that finds this texture while it lives without holding a reference.
    WeakTexture weak();
    /// A number no other texture of the process carries, and one that moves whenever the pixels
    /// may have changed (a lock of any level for writing, drawing into the texture, a fill of it): together
    /// they name what the texture holds, for what the rasteriser keeps of sampling it. Main thread.
    std::uint64_t serial() const { return serial_; }
    std::uint64_t contentVersion() const { return contentVersion_; }
    /// Where the content version is kept (valid while the texture lives).
    const std::uint64_t* contentVersionWord() const { return &contentVersion_; }
    void contentChanged() { ++contentVersion_; }

private:
    friend class Device;
    Texture(std::shared_ptr<DeviceContext> context, int width, int height, int levels, std::uint32_t usage,
            Format format, Pool pool);
    ~Texture() override;

    std::vector<PixelImage> images_;
    std::vector<std::unique_ptr<Surface>> levels_;
    std::uint32_t usage_ = 0;
    Format format_ = Format::A8R8G8B8;
    bool mipsDirty_ = false;
    /// What weak handles observe; made on the first weak(), gone with the texture.
    std::shared_ptr<Texture* const> anchor_;
    std::uint64_t serial_ = 0;
    std::uint64_t contentVersion_ = 0;
};

/// Vertices in plain bytes (the device reads them when drawing).
class VertexBuffer final : public DeviceResource {
public:
    std::string describe() const override;
    /// Locks sizeToLock bytes from offset (0 and 0: the whole buffer). kLockDiscard is accepted.
    HRESULT lock(std::uint32_t offset, std::uint32_t sizeToLock, void** data, std::uint32_t flags);
    HRESULT unlock();
    std::uint32_t length() const { return std::uint32_t(bytes_.size()); }
    std::uint32_t fvf() const { return fvf_; }
    const std::uint8_t* data() const { return bytes_.data(); }

private:
    friend class Device;
    VertexBuffer(std::shared_ptr<DeviceContext> context, std::uint32_t length, std::uint32_t usage,
                 std::uint32_t fvf, Pool pool);

    std::vector<std::uint8_t> bytes_;
    std::uint32_t usage_ = 0;
    std::uint32_t fvf_ = 0;
    bool locked_ = false;
};

/// Fills level n+1 from level n with a 2x2 box filter (rounded), for every level after the first.
void buildMipChain(std::vector<PixelImage*>& levels);

} // namespace platform::gpu
