#pragma once
// Values shared by the software graphics device: format, usage, pool, lock and clear codes, the
// device's result codes, display modes, present parameters, and the reference counting that every
// device resource (surface, texture, vertex buffer) uses.
//
// Numeric values are the ones the game's code and data compare against, so they never change.
#include "platform/base/Result.h"
#include "platform/base/Types.h"

#include <cstdint>
#include <utility>

namespace platform::gpu {

// ---- Result codes -----------------------------------------------------------------------------

inline constexpr HRESULT kErrDeviceLost = static_cast<HRESULT>(0x88760868u);
inline constexpr HRESULT kErrDeviceNotReset = static_cast<HRESULT>(0x88760869u);
inline constexpr HRESULT kErrNotAvailable = static_cast<HRESULT>(0x8876086Au);
inline constexpr HRESULT kErrInvalidCall = static_cast<HRESULT>(0x8876086Cu);
inline constexpr HRESULT kErrOutOfVideoMemory = static_cast<HRESULT>(0x8876017Cu);
/// The image loader's "data is not a picture it can read".
inline constexpr HRESULT kErrInvalidData = static_cast<HRESULT>(0x88760B59u);

// ---- Formats, usage, pools --------------------------------------------------------------------

enum class Format : std::uint32_t {
    Unknown = 0,
    A8R8G8B8 = 21,
    X8R8G8B8 = 22,
    R5G6B5 = 23,
    X1R5G5B5 = 24,
    A1R5G5B5 = 25,
    A2R10G10B10 = 35,
    D24S8 = 75,
};

inline constexpr std::uint32_t kUsageRenderTarget = 0x1;
inline constexpr std::uint32_t kUsageWriteOnly = 0x8;
inline constexpr std::uint32_t kUsageDynamic = 0x200;
inline constexpr std::uint32_t kUsageAutoGenMipmap = 0x400;

enum class Pool : std::uint32_t { Default = 0, Managed = 1, SystemMem = 2, Scratch = 3 };

inline constexpr std::uint32_t kLockReadOnly = 0x10;
inline constexpr std::uint32_t kLockDiscard = 0x2000;
inline constexpr std::uint32_t kLockNoOverwrite = 0x1000;

inline constexpr std::uint32_t kClearTarget = 0x1;
inline constexpr std::uint32_t kClearZBuffer = 0x2;
inline constexpr std::uint32_t kClearStencil = 0x4;

/// Vertex layout bits: pre-transformed position (x, y, z, rhw) and texture coordinate sets.
inline constexpr std::uint32_t kFvfXyzRhw = 0x004;
inline constexpr std::uint32_t kFvfTex1 = 0x100;
inline constexpr std::uint32_t kFvfTex2 = 0x200;

enum class PrimitiveType : std::uint32_t { TriangleList = 4, TriangleStrip = 5 };

/// Render states the device knows. Unknown states are accepted and ignored.
enum class RenderState : std::uint32_t {
    ZEnable = 7,
    AlphaTestEnable = 15,
    SrcBlend = 19,
    DestBlend = 20,
    AlphaBlendEnable = 27,
    StencilEnable = 52,
    Lighting = 137,
};

/// Blend factors (the numbers of the render states SrcBlend and DestBlend).
enum class BlendFactor : std::uint32_t {
    Zero = 1,
    One = 2,
    SrcColor = 3,
    InvSrcColor = 4,
    SrcAlpha = 5,
    InvSrcAlpha = 6,
    DestAlpha = 7,
    InvDestAlpha = 8,
    DestColor = 9,
    InvDestColor = 10,
    SrcAlphaSat = 11,
};

/// How a draw combines its colour with the target: disabled means a plain copy.
struct BlendState {
    bool enabled = false;
    BlendFactor src = BlendFactor::One;
    BlendFactor dest = BlendFactor::Zero;
    bool operator==(const BlendState&) const = default;
};

/// Device-creation behaviour flags (accepted; the device always processes vertices itself).
inline constexpr std::uint32_t kCreateSoftwareVertexProcessing = 0x20;
inline constexpr std::uint32_t kCreateHardwareVertexProcessing = 0x40;

// ---- Modes and present parameters -------------------------------------------------------------

struct DisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refreshRate = 0;
    Format format = Format::Unknown;
    bool operator==(const DisplayMode&) const = default;
};

enum class SwapEffect : std::uint32_t { Discard = 1, Flip = 2, Copy = 3 };

inline constexpr std::uint32_t kPresentFlagLockableBackBuffer = 0x1;
inline constexpr std::uint32_t kPresentIntervalDefault = 0x0;
inline constexpr std::uint32_t kPresentIntervalImmediate = 0x80000000u;

/// What a device is created and reset with. The device honours the back-buffer size, the
/// windowed flag (full screen goes through the window layer) and keeps the rest as given.
struct PresentParameters {
    std::uint32_t backBufferWidth = 0;
    std::uint32_t backBufferHeight = 0;
    Format backBufferFormat = Format::Unknown;
    std::uint32_t backBufferCount = 0;
    std::uint32_t multiSampleType = 0;
    std::uint32_t multiSampleQuality = 0;
    SwapEffect swapEffect = SwapEffect::Discard;
    void* deviceWindow = nullptr;
    bool windowed = false;
    bool enableAutoDepthStencil = false;
    Format autoDepthStencilFormat = Format::Unknown;
    std::uint32_t flags = 0;
    std::uint32_t fullScreenRefreshRate = 0;
    std::uint32_t presentationInterval = 0;
    bool operator==(const PresentParameters&) const = default;
};

/// The capabilities the game reads: vertex processing is always reported as present.
struct DeviceCaps {
    std::uint32_t vertexProcessingCaps = 0x7B; // non-zero: hardware vertex processing available
    std::uint32_t maxTextureWidth = 8192;
    std::uint32_t maxTextureHeight = 8192;
};

struct SurfaceDesc {
    Format format = Format::Unknown;
    std::uint32_t usage = 0;
    Pool pool = Pool::Managed;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

/// A locked region: the first pixel and the distance between rows in bytes.
struct LockedRect {
    std::int32_t pitch = 0;
    void* bits = nullptr;
};

// ---- Reference counting -----------------------------------------------------------------------

/// The base of every device resource. Counted like the original interfaces: an object starts with
/// one reference held by whoever created it; addRef() adds one, release() drops one and deletes
/// the object at zero. Both return the new count. Main thread only (the raster workers only read
/// pixels of objects the device keeps referenced while they run).
class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    virtual std::uint32_t addRef() { return ++refs_; }
    virtual std::uint32_t release() {
        const std::uint32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    /// The current count (for tests and diagnostics).
    virtual std::uint32_t refCount() const { return refs_; }

protected:
    virtual ~RefCounted() = default;

private:
    std::uint32_t refs_ = 1;
};

/// An owning handle to a counted object: holds one reference and releases it when destroyed.
template <class T> class Ref {
public:
    Ref() = default;
    /// Takes over a reference the caller already holds (no addRef).
    static Ref adopt(T* p) {
        Ref r;
        r.p_ = p;
        return r;
    }
    /// Adds a reference of its own.
    static Ref share(T* p) {
        if (p)
            p->addRef();
        return adopt(p);
    }
    Ref(const Ref& o) : p_(o.p_) {
        if (p_)
            p_->addRef();
    }
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref() { reset(); }

    void reset() {
        if (p_)
            std::exchange(p_, nullptr)->release();
    }
    /// Gives up the reference without releasing it.
    T* detach() { return std::exchange(p_, nullptr); }
    /// Releases what is held and returns a slot for an out-parameter (Surface** and the like).
    T** put() {
        reset();
        return &p_;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

} // namespace platform::gpu
