#pragma once
// The rasteriser: draw commands recorded by the device and replayed into a 32-bit ARGB target,
// band by band. A frame's command list is split into horizontal bands; each band replays the
// whole list in order, clipped to its rows, so bands never touch the same pixel and no lock is
// taken while drawing. Bands run on the worker pool (Rasterizer), the main thread being one of
// the workers.
//
// Pixel rules (those of the interfaces the game was written for):
//   - Sprites are placed in edge coordinates (pixel x covers [x, x+1)); a pixel is drawn when its
//     centre lies inside the transformed quad, left and top edges inclusive. Texels are sampled
//     bilinearly at their centres with clamped addressing, so an untransformed sprite at integer
//     coordinates copies its texels exactly. Minified sprites use the texture's smaller levels
//     (linear between two levels).
//   - Pre-transformed triangles use pixel centres at integer coordinates (the quad
//     (-0.5, -0.5)-(W-0.5, H-0.5) covers a W x H target, each pixel once) and the top-left rule.
//   - Colours multiply per channel; alpha blending is out = src * a + dst * (1 - a) on all four
//     channels, with results rounded to the nearest byte.
#include "platform/gpu/GpuTypes.h"
#include "platform/gpu/Resources.h"

#include <atomic>
#include <bit>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::gpu {

/// Where commands draw: 32-bit pixels, pitch in pixels.
struct RasterTarget {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    std::uint32_t* row(int y) const { return pixels + std::ptrdiff_t(y) * pitch; }
};

/// The rows [y0, y1) one worker draws, and that worker's index (0 .. workerCount-1), which a
/// command may use to pick per-worker scratch memory. A band of an area ends at the columns
/// [x0, x1): a command that clipsColumns() leaves the pixels of its rows outside them as they
/// are; other commands are only handed bands of whole rows.
struct Band {
    int y0 = 0;
    int y1 = 0;
    int worker = 0;
    int x0 = 0;
    int x1 = std::numeric_limits<int>::max();
};

/// What decides the pixels a command draws, as bytes, for the device's comparison of a frame with
/// the one before (Device::flush): two commands that write the same bytes draw the same pixels
/// into a target of the same size. Textures are named by their serial and content version at the
/// time of the comparison; an object named by its address is held in anchors while the key
/// lives, so that no other object can take the address.
struct CommandKey {
    std::string bytes;
    std::vector<std::shared_ptr<const void>> anchors;
    /// The serials of the textures the command reads.
    std::vector<std::uint64_t> textures;
    /// A command made of parts that each draw in an area of their own (the sprites of a sprite
    /// command) says so: bytes from partsAt to the end are partAreas.size() parts of partSize
    /// bytes each, the pixels part i may draw on (empty: none). What comes before partsAt (the
    /// texture, colour, clip and part count) decides how every part draws. Two such commands
    /// with the same bytes before partsAt differ only in the areas of the parts that differ
    /// (Device::flush draws just those again). partSize 0: no parts.
    std::size_t partsAt = 0;
    std::size_t partSize = 0;
    std::vector<Rect> partAreas;
    /// Where a part's area is mostly pixels it cannot change (a turned picture with transparent
    /// corners), rectangles inside it that hold every pixel it may change: part k's are
    /// partShapes[partShapeEnds[k - 1] .. partShapeEnds[k]) (from 0 for k = 0). Either empty (the
    /// areas alone count) or partShapeEnds has one entry per part; a part with none of its own
    /// repeats the end before it and counts its area.
    std::vector<Rect> partShapes;
    std::vector<std::uint32_t> partShapeEnds;

    template <class T> void add(const T& value) {
        static_assert(std::is_trivially_copyable_v<T> && std::has_unique_object_representations_v<T>,
                      "a key holds no padding bytes");
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void add(float value) { add(std::bit_cast<std::uint32_t>(value)); }
    void add(double value) { add(std::bit_cast<std::uint64_t>(value)); }
    void add(bool value) { add(std::uint8_t(value)); }
    void add(const Rect& r) {
        add(r.left);
        add(r.top);
        add(r.right);
        add(r.bottom);
    }
    void add(const BlendState& b) {
        add(b.enabled);
        add(std::uint32_t(b.src));
        add(std::uint32_t(b.dest));
    }
    void addBytes(const void* data, std::size_t size) {
        add(std::uint64_t(size));
        bytes.append(static_cast<const char*>(data), size);
    }
    /// The texture's identity and what it holds now (null: none).
    void addTexture(const Texture* texture) {
        if (texture)
            textures.push_back(texture->serial());
        add(texture ? texture->serial() : std::uint64_t(0));
        add(texture ? texture->contentVersion() : std::uint64_t(0));
    }
};

/// One recorded drawing operation. draw() is called once per band, possibly on several threads at
/// once for different bands, so it must only read the command's own state and write the band's
/// rows. bounds are the pixels the command may touch (already clipped to the target).
class DrawCommand {
public:
    virtual ~DrawCommand() = default;
    virtual void draw(const RasterTarget& target, const Band& band) const = 0;
    /// The pixels of a target of that size the command sets whatever was there before (empty when
    /// it cannot tell): what was queued before it is hidden there.
    virtual Rect opaqueArea(int, int) const { return Rect{}; }
    /// Told that rows [top, bottom) are hidden by a later command over the target's whole width; a
    /// command that can leave them out does.
    virtual void hideRows(int, int) {}
    /// The pixels of a target of that size it sets whatever was there before, however wide (empty
    /// when it cannot tell); opaqueArea gives the same only for what spans the whole width.
    virtual Rect setArea(int width, int height) const { return opaqueArea(width, height); }
    /// Told, before its list is drawn (on the thread that hands the list over), the commands drawn
    /// right before and after it on a target of that size (null: none). A command that can leave
    /// out the pixels next sets (next->setArea) does, as they cannot show; fills that follow each
    /// other are drawn together by the first, row by row.
    virtual void inList(const DrawCommand*, const DrawCommand*, int, int) {}
    /// The rows [first, second) of a target of that size it sets from end to end whatever was
    /// there before (appended to rows): those of opaqueArea when it spans the whole width.
    virtual void opaqueRows(int width, int height, std::vector<std::pair<int, int>>& rows) const {
        const Rect r = opaqueArea(width, height);
        if (!r.empty() && r.left <= 0 && r.right >= width)
            rows.emplace_back(r.top, r.bottom);
    }
    /// Appends to key everything its pixels depend on besides the target's earlier pixels (see
    /// CommandKey); false when it cannot tell, and the frame is then drawn in full.
    virtual bool describe(CommandKey&) const { return false; }
    /// Whether draw keeps to the band's columns: it leaves the pixels outside them as they are
    /// and draws those inside as it draws them on whole rows, to the bit.
    virtual bool clipsColumns() const { return false; }
    /// The pixels of bounds whose values drawing it may change: the rest keep what was there
    /// whatever that was (the transparent margins of a blended picture). A drawing that differs
    /// only in a command need draw again only there, before and now.
    virtual Rect changeArea() const { return bounds; }

    Rect bounds;
    /// About how many pixels it writes (decides whether the frame is worth spreading on threads).
    std::uint64_t cost = 0;
    /// Of cost, the pixels it copies or blends straight from memory (a fill, copied or kept
    /// texels): such work runs at the speed of memory, and more threads mostly wait on it.
    std::uint64_t streamed = 0;
};

using DrawList = std::vector<std::unique_ptr<DrawCommand>>;

// ---- Custom pixel programs --------------------------------------------------------------------

/// One span of pixels of a row for a pixel program: target pixels x .. x+count-1 of row y, with the
/// interpolated texture coordinates of both sets per pixel (as the vertices give them: 0..1 across
/// a texture). worker is the band's worker index (0 .. Rasterizer::workerCount()-1).
struct SpanInput {
    int x = 0;
    int y = 0;
    int count = 0;
    int worker = 0;
    const float* u0 = nullptr;
    const float* v0 = nullptr;
    const float* u1 = nullptr;
    const float* v1 = nullptr;
    /// Bit 1 (v0), bit 3 (v1): the coordinate is the same at every pixel of the span, and its
    /// array holds it only in its first min(count, kConstantRowValues) entries. Set only for a
    /// program whose takesConstantRows() says so.
    unsigned constantRows = 0;
};

/// The values a coordinate the same along a span holds at least (see SpanInput::constantRows).
constexpr int kConstantRowValues = 32;

/// A program that computes the colour of each pixel of a span (a pixel shader). runSpan writes
/// exactly count ARGB values to out (which need not be aligned); the device then blends them into
/// the target with the draw's blend state, or, when that is a plain copy and mayRead says the
/// program reads nothing of the target, passes the target's own row as out. runSpan is called
/// from several worker threads at once: it must not change shared state. The device keeps the
/// program alive (shared_ptr) until the draw has been rasterised; the program must keep whatever
/// it samples alive as long. A pixel's colour follows from its own coordinates and position alone,
/// not from where its span starts or ends: a program that reads nothing of the target is called
/// for runs as long as a row (the spans of the triangles that meet on it), one that may read it
/// chunk by chunk in the order the triangles draw.
class SpanProgram {
public:
    virtual ~SpanProgram() = default;
    virtual void runSpan(const SpanInput& span, std::uint32_t* out) const = 0;
    /// The coordinates runSpan reads: bit 0 u0, bit 1 v0, bit 2 u1, bit 3 v1. The others are not
    /// interpolated (their arrays hold whatever they held).
    virtual unsigned inputsRead() const { return 0xFu; }
    /// Whether runSpan takes the v coordinates that are the same along a span as one value at the
    /// start of their arrays (SpanInput::constantRows) rather than filled for every pixel.
    virtual bool takesConstantRows() const { return false; }
    /// Whether runSpan may read memory in [begin, end) (the pixels of the target it draws into).
    virtual bool mayRead(const std::uint32_t*, const std::uint32_t*) const { return true; }
    /// Appends to key everything runSpan's results depend on (the program, its constants, what it
    /// samples: see CommandKey); false when it cannot tell.
    virtual bool describe(CommandKey&) const { return false; }
};

// ---- Commands ---------------------------------------------------------------------------------

/// A 2D affine map, row-vector convention like Matrix: (x, y) -> (x*a + y*c + tx, x*b + y*d + ty).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static Affine fromMatrix(const Matrix& m) {
        return {m.m[0][0], m.m[0][1], m.m[1][0], m.m[1][1], m.m[3][0], m.m[3][1]};
    }
};

/// One textured quad of a sprite command: the source rectangle (level-0 texels) and the map from
/// the quad's local pixels (0..width, 0..height) to target edge coordinates.
struct SpriteItem {
    Rect src;
    Affine transform;
};

/// Sprites from one texture, drawn in order: filtered, colour-multiplied, blended (or copied).
/// clip (may be null) limits the pixels drawn. Mip levels of the texture are rebuilt first when
/// they are out of date.
std::unique_ptr<DrawCommand> makeSpriteCommand(Ref<Texture> texture, const SpriteItem* items,
                                               std::size_t count, Color color, bool blend, const Rect* clip,
                                               int targetWidth, int targetHeight);

/// Fills a rectangle (clipped to the target) with a colour.
std::unique_ptr<DrawCommand> makeFillCommand(const Rect& rect, Color color, int targetWidth,
                                             int targetHeight);

/// A pre-transformed vertex: position in target pixels (centres at integers) and two texture
/// coordinate sets.
struct TriVertex {
    float x = 0, y = 0, u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

/// Triangles (three vertices each) coloured by a pixel program, or when program is null by the
/// texture (point sampled, wrapped; opaque white without a texture), then written with blend.
std::unique_ptr<DrawCommand> makeTriangleCommand(const TriVertex* vertices, std::size_t triangleCount,
                                                 Ref<Texture> texture,
                                                 std::shared_ptr<const SpanProgram> program, BlendState blend,
                                                 int targetWidth, int targetHeight);

/// Whether the coordinates of a triangle whose interpolation is exact (see makeTriangleCommand's
/// planes) are worked out from pixel 0 of each row, so that runs, triangles and rows with the same
/// plane share them (on by default), rather than from the start of each chunk of the triangle's
/// span, which gives the same floats. For tests that compare the two; returns the setting before.
/// Not while a frame is drawn.
bool setExactRowCoordinates(bool on);

/// Whether a turned, blended sprite is drawn only along the shape of its texels that show (the
/// rows of its picture cut in strips, each with the columns that show: the pixels beyond them
/// blend texels of alpha 0 and keep what they hold) and counts only that shape as what it may
/// change (on by default), rather than its whole quad. The pixels are the same either way. For
/// tests that compare the two; returns the setting before. Not while a frame is drawn.
bool setSpriteShapes(bool on);

// ---- Span kernels (exposed for tests and the benchmark) ---------------------------------------

/// dst = src * a + dst * (1 - a) per channel, a = src alpha, src first multiplied by color per
/// channel (0xFFFFFFFF: unchanged).
void blendSpan(std::uint32_t* dst, const std::uint32_t* src, int count, Color color = 0xFFFFFFFFu);
/// The blend kernels, narrowest first: SSE2 (or plain code where the processor has none), AVX2
/// and AVX-512. blendSpan and the sprites use the widest the processor has; rotated sprites are
/// filtered with AVX2 unless the kernels are limited to SSE2.
enum class BlendKernel { Sse2 = 0, Avx2 = 1, Avx512 = 2 };
/// Limits blending to kernels no wider than widest (for tests that check each kernel the
/// processor has) and returns the kernel used from now on. Not while a frame is drawn.
BlendKernel limitBlendKernel(BlendKernel widest);
/// Pixels multiplied by a colour per channel (in place).
void modulateSpan(std::uint32_t* pixels, int count, Color color);
/// count pixels set to color, at about the speed of memset.
void fillSpan(std::uint32_t* dst, std::size_t count, Color color);

// ---- Scaled copies ----------------------------------------------------------------------------

struct ScaledCopy;
struct ScaledCopyKey;

/// The filtered pixels of scaled sprites, kept across frames. A sprite drawn scaled (not turned)
/// with the same texture content, source rectangle, scale and fractional part of its translation
/// in two frames running has its filtered texels kept from its second frame on, wherever it stands
/// and however much of it the clip lets through: a sprite moved by whole pixels samples the same
/// texels. Later frames blend the kept pixels with the draw's colour instead of filtering again,
/// with the same result to the bit: a row is taken from the copy only where the texel positions
/// it was filtered at are the draw's own, and the pixels outside the copy are filtered. Textures
/// that are render targets are never kept (they change from frame to frame). The copies are
/// bounded by a budget in bytes (the least recently drawn goes first; one copy may take all of it)
/// and one not drawn for kScaledCopyFrames shown frames is dropped. Main thread only; raster
/// workers only write rows of copies that a command in flight holds, each row once.
class ScaledCopyCache {
public:
    ScaledCopyCache();
    ~ScaledCopyCache();
    ScaledCopyCache(const ScaledCopyCache&) = delete;
    ScaledCopyCache& operator=(const ScaledCopyCache&) = delete;

    /// A frame was shown: copies and sightings too old are dropped.
    void frameShown();
    /// The most bytes of pixels kept (0 keeps none and drops what is kept).
    void setBudget(std::size_t bytes);
    std::size_t budget() const { return budget_; }
    /// Bytes of pixels and number of copies kept now.
    std::size_t bytes() const { return bytes_; }
    std::size_t count() const;
    /// Drops every copy and sighting.
    void clear();

    /// The copy for a sprite (key) that draws the pixels area of its whole rectangle: a kept copy
    /// (which may hold another part of it), a new empty one holding area when the key was seen in
    /// an earlier frame and the budget allows it, otherwise null.
    std::shared_ptr<ScaledCopy> lookup(const ScaledCopyKey& key, const Rect& area);

private:
    struct Table;
    std::unique_ptr<Table> table_;
    std::size_t budget_ = 0;
    std::size_t bytes_ = 0;
    std::uint64_t frame_ = 1;
};

/// Shown frames a copy stays kept without being drawn.
inline constexpr std::uint64_t kScaledCopyFrames = 4;
/// The default budget: one full 1920 x 1080 picture and some smaller ones. A screen changing to
/// another (the menu to a level) makes its copies give way to the new screen's at once, so the
/// process never holds two screens' backdrops.
inline constexpr std::size_t kScaledCopyBudget = std::size_t(12) << 20;
/// Sprites smaller than this many pixels are filtered every time (keeping them saves little; a
/// small plant of a field, some 40 x 50 pixels, is kept).
inline constexpr int kScaledCopyMinPixels = 1024;

/// The process-wide copies.
ScaledCopyCache& scaledCopies();

// ---- Worker pool ------------------------------------------------------------------------------

/// The pool of raster workers shared by every device. Main thread only (it blocks until the
/// frame is drawn).
class Rasterizer {
public:
    Rasterizer();
    ~Rasterizer();
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;

    /// Number of threads drawing (1 = only the calling thread; 0 = defaultRasterWorkers(): one per
    /// processor the process may run on, or what the environment sets).
    void setWorkerCount(int count);
    int workerCount() const { return workers_; }
    /// Jobs so far that were spread over more than one thread (for benchmarks).
    std::uint64_t splitJobs() const { return splitJobs_; }
    /// Replays the list into the target, band by band, and returns when every band is done. A job
    /// is spread over as many workers as its cost pays the wake-ups of (threadsFor); a worker
    /// with nothing to do sleeps. moreFollow says that the caller will hand over another
    /// job at once (a pass whose target the next pass reads): the workers of this one then watch
    /// for it for at most kLingerMicroseconds before they sleep, so the passes of a chain do not
    /// each pay for waking them.
    void execute(const RasterTarget& target, const DrawList& list, bool moreFollow = false);
    /// The same for the rows [rows[i].first, rows[i].second) alone (ascending, not overlapping):
    /// the other rows are left as they are.
    void execute(const RasterTarget& target, const DrawList& list,
                 const std::vector<std::pair<int, int>>& rows, bool moreFollow = false);
    /// The same for the pixels of areas alone (inside the target, not overlapping, ordered by
    /// their tops): the others are left as they are. An area narrower than the target needs
    /// every command of the list to clip to columns (DrawCommand::clipsColumns).
    void execute(const RasterTarget& target, const DrawList& list, const std::vector<Rect>& areas,
                 bool moreFollow = false);

private:
    void stopThreads();
    void workerLoop(int index);

    int workers_ = 1;
    std::uint64_t splitJobs_ = 0;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::uint64_t generation_ = 0;
    bool quit_ = false;
    // The job in progress, set under the mutex with a new generation (which ticket_ then holds in
    // its high half). Each worker of it owns a run of its bands (see tickets_) and then helps
    // with the others' runs; a ticket holds the generation too, so a worker that wakes late
    // cannot take a band of a later job. The caller waits for the bands, not for the workers.
    struct Job {
        const RasterTarget* target = nullptr;
        const DrawList* list = nullptr;
        int bands = 0;
        const std::pair<int, int>* rows = nullptr;    ///< band b is rows rows[b].first .. rows[b].second - 1
        const std::pair<int, int>* columns = nullptr; ///< and columns columns[b].first .. second - 1
        int helpers = 0;                              ///< workers 1 .. helpers are woken for it
        bool linger = false;                          ///< its workers watch for the next job a while
        int owners = 1;                               ///< workers 0 .. owners - 1 own runs of bands:
        const int* runs = nullptr;                    ///< worker w bands runs[w] .. runs[w + 1] - 1
    };
    Job job_;
    std::vector<int> edges_;
    std::vector<double> rowCosts_;
    std::vector<int> ownerEdges_;
    std::vector<int> runs_;
    std::vector<std::pair<int, int>> bandRows_;
    std::vector<std::pair<int, int>> bandColumns_;
    void runBands(int worker, std::uint64_t generation, const Job& job);
    void wakeHelpers(int index, int helpers);
    /// After a job marked moreFollow: watches the worker's word until the job is over and then
    /// kLingerMicroseconds more, or kStragglerMicroseconds while a band of it is still being
    /// drawn; true when the word changed (a new job for this worker), false when it should sleep.
    bool lingerAfter(const std::atomic<std::uint32_t>& word, std::uint32_t woken, std::uint64_t generation,
                     int bands);
    std::atomic<std::uint64_t> ticket_{0};
    // Worker w owns the bands of its run (Job::runs), the same share of the rows in every job;
    // its ticket holds the generation in the high half, then how far into the run the front and
    // the back are (16 bits each): it takes bands from the front, and workers done with their own
    // take them from the back.
    struct alignas(64) Ticket {
        std::atomic<std::uint64_t> value{0};
    };
    std::unique_ptr<Ticket[]> tickets_;
    bool takeBand(int owner, std::uint64_t generation, const Job& job, bool fromBack, int& band);
    std::atomic<int> bandsDone_{0};
    // Each worker sleeps on its own word, which the caller bumps to wake that worker alone: a job
    // wakes only the workers it has bands for (always the lowest numbered), and the others sleep
    // on. A worker that lingers after a job watches its word without sleeping; asleep says
    // whether bumping the word needs the system call that wakes it. The caller waits for
    // bandsDone_, woken by whoever finishes the last band.
    struct alignas(64) WakeWord {
        std::atomic<std::uint32_t> value{0};
        std::atomic<std::uint32_t> asleep{0};
    };
    std::unique_ptr<WakeWord[]> wakeWords_;
};

/// Bands a job of the given cost (the sum of its commands' costs, about one unit per pixel
/// copied) is cut into on a target of the given height: at most four per worker, at most one per
/// kMinBandRows rows, and no more than one per kBandCost, so that a light job does not wake more
/// threads than it keeps busy. At least 1. A job of less than kThreadedCost (some 100 us of
/// drawing) runs on the calling thread alone: waking a sleeping worker costs the system some 5 to
/// 20 us of processor time, and the bands of a lighter job would not pay for it.
inline constexpr std::uint64_t kBandCost = 32768;
inline constexpr std::uint64_t kThreadedCost = 262144;
inline constexpr int kMinBandRows = 4;
/// How long the workers of a job marked moreFollow (and its caller, for its last band) watch for
/// what comes next before they sleep: longer than the gap between two passes of a chain, short
/// beside a frame, so a screen that stands still costs the workers nothing.
inline constexpr int kLingerMicroseconds = 50;
/// How long a worker (or the caller) of such a job waits without sleeping for the last bands of
/// it that others draw: a band held up longer (its thread taken off its processor by the system)
/// is waited for asleep.
inline constexpr int kStragglerMicroseconds = 50;
int bandCount(std::uint64_t cost, int height, int workers);
/// Threads a job of the given cost is drawn by, the caller included, of which streamed is
/// copied or blended straight from memory (DrawCommand::streamed), counted at 1/kStreamedShare:
/// one below kThreadedCost of that weighed cost, else one more for every kThreadedCost of it, at
/// most workers. Each woken worker so has some 100 us of drawing or more to pay for its wake-up,
/// and work bound by memory, which threads sharing the memory do not finish sooner in total, is
/// spread only when there is much of it: that keeps the processor time of a frame spread over
/// the workers close to what one thread spends on it.
int threadsFor(std::uint64_t cost, int workers, std::uint64_t streamed = 0);
inline constexpr std::uint64_t kStreamedShare = 16;
/// The rows at which a job is cut into at most bands bands of about equal cost (each command's
/// cost spread evenly over its rows), each at least kMinBandRows high where the target allows:
/// edges receives 0, the cuts and height. With from and to, the rows [from, to) alone are cut:
/// edges receives from, the cuts and to.
void cutBands(const DrawList& list, int height, int bands, std::vector<int>& edges, int from = 0,
              int to = -1);
/// The cost of each row of a target of the given height (rate receives height values), each
/// command's cost spread evenly over its rows; and cutBands' cut of the rows [from, to) by them
/// (to < 0: the height). A job cut in several areas weighs its rows once.
void rowCosts(const DrawList& list, int height, std::vector<double>& rate);
void cutRows(const std::vector<double>& rate, int bands, std::vector<int>& edges, int from = 0, int to = -1);
/// The same with bands of the given shares of the rows' cost (count of them, adding up to 1), in
/// order; bands that would be thinner than kMinBandRows rows are merged with the next.
void cutRowsAt(const std::vector<double>& rate, const double* shares, int count, std::vector<int>& edges,
               int from = 0, int to = -1);
/// A job of one area with at least kTailBandsFrom bands a thread gives each worker a run of its
/// rows of equal cost, cut into bands of these shares of it: a worker draws its run from the
/// front and the others help from the back, so the last bands drawn anywhere are small and the
/// workers finish close together (the slowest band is what a pass waits for).
inline constexpr int kTailBandsFrom = 4;
inline constexpr double kTailShares[] = {0.25, 0.25, 0.25, 0.125, 0.0625, 0.0625};

/// The process-wide pool.
Rasterizer& rasterizer();

} // namespace platform::gpu
