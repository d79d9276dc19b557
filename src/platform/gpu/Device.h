#pragma once
// The software graphics device and its adapter.
//
// Adapter: the display modes per format, the desktop's current mode, the capabilities, and the
// creation of a device. The sdl backend lists SDL's display modes (24/32-bit modes as X8R8G8B8,
// 16-bit modes as R5G6B5) plus the usual window sizes that fit the desktop; the headless backend
// lists what the test scripted (HeadlessGpu). The list is never empty: it always holds the desktop
// mode and at least one mode 800 or more pixels wide.
//
// Device: one back buffer (copy semantics: it keeps its pixels after a present), render targets,
// textures, vertex buffers, and the draw calls. Drawing is recorded as commands for the current
// render target and rasterised (Raster.h) when its pixels are needed: on present, on a change of
// render target, on any lock, on a fill of another surface, before a reset, or on flush(). There is
// no depth test: everything is drawn in submission order. Presentation never waits for the
// vertical retrace. Main thread only.
#include "platform/gpu/GpuTypes.h"
#include "platform/gpu/Raster.h"
#include "platform/gpu/Resources.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::gpu {

class Device;
class GpuBackend;

/// The display adapter. Create one with Adapter::create(); it keeps the mode list it read then.
class Adapter {
public:
    /// The adapter of the current backend, or null when it cannot be created (headless: scripted
    /// with HeadlessGpu::failAdapterCreations).
    static std::unique_ptr<Adapter> create();

    /// Number of display modes in a format (0 for formats the display does not offer).
    std::uint32_t modeCount(Format format) const;
    /// The index-th mode of a format; kErrInvalidCall when out of range.
    HRESULT enumMode(Format format, std::uint32_t index, DisplayMode& out) const;
    /// The desktop's current mode.
    HRESULT currentDisplayMode(DisplayMode& out) const;
    /// The capabilities (vertex processing is always reported as present).
    HRESULT deviceCaps(DeviceCaps& out) const;
    /// Creates the device. params is read (and a zero back-buffer size replaced by the desktop's);
    /// out receives the device. Failure: a result code and out left null (headless: scripted with
    /// HeadlessGpu::failDeviceCreations).
    HRESULT createDevice(void* focusWindow, std::uint32_t behaviourFlags, PresentParameters& params,
                         std::unique_ptr<Device>& out);

    /// The whole mode list (all formats), for diagnostics and tests.
    const std::vector<DisplayMode>& modes() const { return modes_; }

private:
    Adapter() = default;
    std::vector<DisplayMode> modes_;
    DisplayMode desktop_;
};

/// The modes a desktop of the given size offers: the given modes (from the display) plus the
/// usual window sizes up to the desktop's, the desktop mode always included, sorted by size.
/// Never empty; always holds a mode at least 800 pixels wide.
std::vector<DisplayMode> completeModeList(std::vector<DisplayMode> modes, const DisplayMode& desktop);

/// A sprite draw as the headless backend records it.
struct SpriteDrawRecord {
    const Texture* texture = nullptr;
    std::uint32_t textureId = 0;
    Rect source;
    Matrix transform;
    Vec3 center;
    Vec3 position;
    Color color = 0;
};

inline constexpr std::size_t kMaxRecordedDraws = 65536;

/// What the devices of the process did with the back buffer's frames so far: drawn (in whole or
/// in part) or found the same as the frame before and kept. For benchmarks and tests.
struct FrameReuseCounts {
    std::uint64_t drawn = 0;
    std::uint64_t partial = 0; ///< of drawn: only the rectangles that changed were drawn again
    std::uint64_t reused = 0;
    std::uint64_t pixels = 0; ///< the back buffer's pixels drawn again, in part or whole
};
FrameReuseCounts frameReuseCounts();

/// The variable that turns the reuse of unchanged drawing off ("0"): every flush is then drawn in
/// full. The pixels are the same either way.
inline constexpr const char* kFrameReuseVariable = "DW_FRAME_REUSE";
/// Whether a flush that asks for the same drawing as the target's last one keeps its pixels, and
/// one that differs in some places draws those alone (on unless DW_FRAME_REUSE=0). Main thread.
bool frameReuse();
/// Turns it on or off for the whole process (tests and benchmarks); returns what it was.
bool setFrameReuse(bool on);

/// What a present shows against an earlier one, for a backend that keeps a copy of the frames.
struct FrameChange {
    /// This frame's number, never given twice in the process.
    std::uint64_t frame = 0;
    /// The frame the areas are counted against (0: none, every pixel is new).
    std::uint64_t since = 0;
    /// The rectangles that may differ from frame since (apart, ordered by their tops); none when
    /// since is given and the frame is the same.
    std::vector<Rect> areas;
    /// The window still showed the frame: it was not sent again.
    bool kept = false;
};

/// A reset as the headless backend records it.
struct ResetRecord {
    PresentParameters params;
    HRESULT result = S_OK;
    /// The default-pool resources that were still alive (when that made the reset fail).
    std::vector<std::string> liveResources;
};

/// The graphics device. Created by Adapter::createDevice; owned by its creator (unique_ptr).
/// Resources it creates are reference counted and may outlive it (they then only hold memory).
class Device {
public:
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // ---- State of the device
    /// S_OK; kErrDeviceLost while a full-screen device's window is minimised (headless: while
    /// HeadlessGpu::deviceLost), then kErrDeviceNotReset until a reset succeeds.
    HRESULT testCooperativeLevel();
    /// Resets with new present parameters: resizes the back buffer (cleared to black) and applies
    /// the windowed flag. Every default-pool resource must have been released and no reference to
    /// the back buffer held beyond the device's own: otherwise kErrInvalidCall (the headless record
    /// lists what was alive). Managed textures survive.
    HRESULT reset(PresentParameters& params);
    const PresentParameters& presentParameters() const { return params_; }

    // ---- Frame
    HRESULT beginScene();
    HRESULT endScene();
    /// Shows the whole back buffer (it keeps its pixels). kErrDeviceLost while lost. With
    /// frameReuse(), a frame the window still shows (the back buffer unchanged since the last
    /// present, and the window's shown-frame serial too: see Display.h) is not sent again; the
    /// present counts as a frame and paces the clock all the same.
    HRESULT present();
    /// Fills the render target (whole, or the given rectangles) with colour when flags has
    /// kClearTarget; depth and stencil flags are accepted and ignored.
    HRESULT clear(std::uint32_t count, const Rect* rects, std::uint32_t flags, Color color, float z,
                  std::uint32_t stencil);
    /// Fills a rectangle of any surface (null: the whole surface) with a colour, at once.
    HRESULT colorFill(Surface* surface, const Rect* rect, Color color);

    // ---- Surfaces and render targets (each getter adds a reference for the caller)
    HRESULT getBackBuffer(std::uint32_t swapChain, std::uint32_t index, Surface** out);
    HRESULT getRenderTarget(std::uint32_t index, Surface** out);
    /// Index 0 only; the surface must be the back buffer or a level of a render-target texture.
    HRESULT setRenderTarget(std::uint32_t index, Surface* surface);
    /// The current render target without adding a reference.
    Surface* renderTarget() const { return target_.get(); }

    // ---- Resources
    /// levels 0: the full chain. usage kUsageRenderTarget needs Pool::Default; format A8R8G8B8 or
    /// X8R8G8B8. out receives the texture with one reference.
    HRESULT createTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                          std::uint32_t usage, Format format, Pool pool, Texture** out);
    HRESULT createVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf, Pool pool,
                               VertexBuffer** out);

    // ---- Pipeline state
    /// STENCILENABLE, LIGHTING and the rest are accepted; only the blend states change drawing.
    HRESULT setRenderState(RenderState state, std::uint32_t value);
    std::uint32_t renderState(RenderState state) const;
    /// The texture of a stage (stage 0 is the one drawn with); the device keeps a reference.
    HRESULT setTexture(std::uint32_t stage, Texture* texture);
    HRESULT setStreamSource(std::uint32_t stream, VertexBuffer* buffer, std::uint32_t offset,
                            std::uint32_t stride);
    HRESULT setFVF(std::uint32_t fvf);
    /// The pixel program later draws run (null: the stage-0 texture, point sampled). Set by the
    /// shader-effect layer around its passes.
    void setPixelProgram(std::shared_ptr<const SpanProgram> program) { program_ = std::move(program); }
    /// Draws pre-transformed triangles from stream 0 (layout from the FVF: x, y, z, rhw, optional
    /// colours, then texture coordinate sets). Out-of-range vertex reads give kErrInvalidCall.
    HRESULT drawPrimitive(PrimitiveType type, std::uint32_t startVertex, std::uint32_t primitiveCount);

    // ---- Rasterisation
    /// Queues a command for the current render target (null is ignored).
    void submit(std::unique_ptr<DrawCommand> command);
    /// Rasterises everything queued. With frameReuse(), the queued drawing is first compared with
    /// the last drawing into the same target (the commands' keys: their parameters and the
    /// serials and content versions of the textures they read, see DrawCommand::describe): when
    /// the target still holds what that drawing left and some command of the drawing sets each
    /// pixel of the target whatever was there (DrawCommand::opaqueRows), or one command sets every
    /// pixel that any of them touches (a clear of the part a pass draws into), the same drawing leaves
    /// the pixels as they are, and a drawing that differs in some commands draws the rectangles
    /// those commands (or the parts of them that differ) touch, before and now, alone: the whole
    /// rows of them when some command of the drawing does not keep to the columns it is given
    /// (DrawCommand::clipsColumns). Anything else is drawn in full. The back buffer's
    /// drawing of a frame waits until the frame is shown (see deferred_).
    void flush();
    /// Rasterises the queued drawing that writes into surface (for a read of it: drawing that
    /// only reads it may wait). The back buffer's: everything queued.
    void settleWritesInto(const Surface& surface);
    /// Rasterises the queued drawing that writes into surface or reads it (before it is written
    /// other than by the rasteriser): the back buffer's waiting drawing only when it reads the
    /// surface's texture. The back buffer's: everything queued.
    void settleUsesOf(const Surface& surface);
    /// Called when something other than the rasteriser may have written the back buffer's pixels.
    void backBufferWritten() { ++backBufferVersion_; }
    /// Flushes so far that rasterised something: each is one job for the raster workers, with
    /// every worker waiting for the last band before the next can start.
    std::uint64_t jobsRasterised() const { return jobs_; }
    /// The current render target's size.
    int targetWidth() const;
    int targetHeight() const;
    /// Records a sprite draw for the headless backend (the sprite batch calls it).
    void recordSpriteDraw(const SpriteDrawRecord& record);
    /// Brings the back buffer's pixels home from the window's memory, where they are drawn and
    /// shown from while the window lends it, before they are read or written other than by the
    /// rasteriser (intact false: the window lost that memory, it is not read). Returns them.
    const std::uint32_t* keepBackBufferHome(bool intact = true);

private:
    friend class Adapter;
    Device(const PresentParameters& params);
    BlendState blendState() const;
    /// Where the back buffer is drawn: the window's lent memory when it has some, else its own.
    std::uint32_t* backBufferPixels();

    std::shared_ptr<DeviceContext> context_;
    PresentParameters params_;
    Ref<Surface> backBuffer_;
    Ref<Surface> target_;
    Ref<Surface> pendingTarget_;
    DrawList pending_;
    Ref<Texture> textures_[8];
    Ref<VertexBuffer> stream_;
    std::uint32_t streamOffset_ = 0;
    std::uint32_t streamStride_ = 0;
    std::uint32_t fvf_ = 0;
    std::shared_ptr<const SpanProgram> program_;
    std::map<std::uint32_t, std::uint32_t> renderStates_;
    bool inScene_ = false;
    std::uint64_t jobs_ = 0;
    /// The last drawing rasterised into a target: the key of each command and the pixels it
    /// may have touched, and the target's content version right after it (the back buffer's is
    /// backBufferVersion_).
    struct Drawn {
        std::vector<std::string> keys;
        std::vector<Rect> areas;
        /// Per command, its parts (CommandKey::partsAt, partSize, partAreas, partShapes and
        /// partShapeEnds).
        struct Parts {
            std::size_t at = 0;
            std::size_t size = 0;
            std::vector<Rect> areas;
            std::vector<Rect> shapes;
            std::vector<std::uint32_t> shapeEnds;
            /// Appends to damage the pixels part k may change (its shape, else its area), clamped
            /// to a target of that size.
            void addChanges(std::size_t k, int width, int height, std::vector<Rect>& damage) const;
            /// Whether the parts say where the whole command may change pixels more closely than
            /// its own area does (some part has a shape).
            bool shaped() const { return !shapes.empty() && shapeEnds.size() == areas.size(); }
        };
        std::vector<Parts> parts;
        std::vector<std::shared_ptr<const void>> anchors;
        std::uint64_t version = 0;
        int width = 0;
        int height = 0;
    };
    /// Per target: 0 for the back buffer, else the texture's serial and the level.
    std::map<std::pair<std::uint64_t, int>, Drawn> drawn_;
    std::uint64_t backBufferVersion_ = 1;
    /// Rasterises list into target (rt) as flush describes.
    void rasterise(Surface& target, const RasterTarget& rt, DrawList& list);
    /// Appends to damage the pixels where command i of now may draw other pixels than command j
    /// of last on a target of that size, given the same pixels before it: none when the two are
    /// the same, the areas of the parts that differ when only parts differ, else the areas of
    /// both.
    static void differingAreas(const Drawn& now, std::size_t i, const Drawn& last, std::size_t j, int width,
                               int height, std::vector<Rect>& damage);
    /// With frameReuse(), the back buffer's drawing of a frame is rasterised as one when the frame
    /// is shown (or its pixels or a texture it reads are about to change), so that a frame drawn
    /// in several pieces around the passes of a post effect is compared with the last frame as a
    /// whole. deferredReads_ are the textures it reads (deferredReadsAll_: not known).
    DrawList deferred_;
    std::vector<std::uint64_t> deferredReads_;
    bool deferredReadsAll_ = false;
    /// Rasterises what is queued for the current target (the back buffer's drawing waits, see
    /// deferred_).
    void flushPending();
    /// Rasterises the back buffer's waiting drawing.
    void settleDeferred();
    /// The window's memory holding the back buffer's pixels (null: they are in its own image).
    std::uint32_t* windowPixels_ = nullptr;
    /// The number of the last frame presented, and the rectangles of the back buffer drawn since:
    /// valid while the back buffer's version is areasTip_ (a change that is not drawn by
    /// rectangles, such as a lock or a fill, leaves the tip behind and counts as a change of every
    /// pixel).
    std::uint64_t frameNumber_ = 0;
    std::vector<Rect> changedAreas_;
    /// The drawings whose rectangles changedAreas_ holds.
    int changedDrawings_ = 0;
    std::uint64_t areasTip_ = 0;
    /// What the last present sent to the window: the back buffer's version, where its pixels
    /// were, its size, and the window's shown-frame serial right after it.
    struct Shown {
        std::uint64_t version = 0;
        const std::uint32_t* pixels = nullptr;
        int width = 0;
        int height = 0;
        std::uint64_t serial = 0;
        bool operator==(const Shown&) const = default;
    } shown_;
    enum class Cooperative { Ok, Lost, NotReset } cooperative_ = Cooperative::Ok;
    /// The backend selected when the device was made.
    GpuBackend* backend_ = nullptr;
};

} // namespace platform::gpu
