// D3D: the display-mode list (enumeration, order, thinning, the choice of a mode) and its texts.
#include "gfx/D3D.h"

#include "gfx/D3DInternal.h"

#include "platform/base/CRuntime.h"

#include <algorithm>

namespace gpu = platform::gpu;

using namespace d3dInternal;

// ---- modes -----------------------------------------------------------------------------------

namespace displayModes {

namespace {
// -1: a first, 1: b first, 0: equal under this criterion.
int compareBy(int code, const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    switch (code) {
    case 0:
        if (a.width != b.width)
            return a.width < b.width ? -1 : 1;
        if (a.height != b.height)
            return a.height < b.height ? -1 : 1;
        return 0;
    case 1:
        // Runs against the other criteria: the higher format code comes first, while sizes and
        // refresh rates ascend.
        if (a.format != b.format)
            return formatCode(a) > formatCode(b) ? -1 : 1;
        return 0;
    case 2:
        if (a.refreshRate != b.refreshRate)
            return a.refreshRate < b.refreshRate ? -1 : 1;
        return 0;
    default:
        return 0;
    }
}
} // namespace

// Asks the criteria in turn until one tells the modes apart. Code 3 ends the list early, so {0, 3,
// 3} compares by size alone. Equal modes give false both ways, as std::stable_sort requires.
bool before(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b, const std::array<int, 3>& criteria) {
    for (int code : criteria) {
        if (code == 3)
            break;
        const int c = compareBy(code, a, b);
        if (c != 0)
            return c < 0;
    }
    return false;
}

void sort(std::vector<D3DDISPLAYMODE>& modes, const std::array<int, 3>& criteria) {
    // Being stable, the sort keeps modes that are equal under the criteria in the order they were
    // enumerated.
    std::stable_sort(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
        return before(a, b, criteria);
    });
}

// Keeps the highest refresh rate of each size and format. The list must be sorted by size, format
// and ascending rate, so that equal modes are neighbours with the fastest last.
void thin(std::vector<D3DDISPLAYMODE>& modes) {
    if (modes.size() < 2)
        return;
    std::vector<bool> keep(modes.size(), true);
    D3DDISPLAYMODE reference = modes.back();
    // Starts at the last entry but one, as the last is the first reference. For one size and
    // format at 60, 75 and 75 Hz, the 60 is dropped and both 75s stay, because only a lower rate
    // is removed.
    for (std::size_t i = modes.size() - 1; i-- > 0;) {
        const D3DDISPLAYMODE& m = modes[i];
        if (!sameSizeAndFormat(m, reference))
            reference = m;
        else if (m.refreshRate < reference.refreshRate)
            keep[i] = false;
    }
    std::vector<D3DDISPLAYMODE> out;
    for (std::size_t i = 0; i < modes.size(); ++i)
        if (keep[i])
            out.push_back(modes[i]);
    modes.swap(out);
}

void dropNarrow(std::vector<D3DDISPLAYMODE>& modes) {
    std::erase_if(modes, [](const D3DDISPLAYMODE& m) { return m.width < 800; });
}

// Returns an index into modes: -1 for an empty list, the last entry when nothing is wanted,
// otherwise the closest mode that is no wider and no higher than wanted.
int choose(const std::vector<D3DDISPLAYMODE>& modes, const D3DDISPLAYMODE* wanted) {
    if (modes.empty())
        return -1;
    if (!wanted)
        return int(modes.size()) - 1;
    int best = -1;
    std::int64_t bestScore = 0;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const D3DDISPLAYMODE& m = modes[i];
        if (m.width > wanted->width || m.height > wanted->height)
            continue;
        // The lowest sum of differences wins. For 1024 x 768 at 60 Hz, the same size at 75 Hz
        // scores 15 and 800 x 600 at 60 Hz scores 224 + 168 = 392; each step of format code adds
        // 10. The 64-bit casts keep the unsigned differences from wrapping.
        const std::int64_t score =
            std::llabs(std::int64_t(m.width) - std::int64_t(wanted->width)) +
            std::llabs(std::int64_t(m.height) - std::int64_t(wanted->height)) +
            std::llabs(std::int64_t(m.refreshRate) - std::int64_t(wanted->refreshRate)) +
            10 * std::llabs(std::int64_t(formatCode(m)) - std::int64_t(formatCode(*wanted)));
        // A tie keeps the earlier entry.
        if (best < 0 || score < bestScore) {
            best = int(i);
            bestScore = score;
        }
    }
    // When every mode is too large, the first entry is returned although it exceeds the wanted
    // size.
    return best < 0 ? 0 : best;
}

} // namespace displayModes

// ---- mode list ---------------------------------------------------------------------------------

void D3D::applyModeToParameters(const D3DDISPLAYMODE& mode) {
    presentParameters.backBufferWidth = mode.width;
    presentParameters.backBufferHeight = mode.height;
    presentParameters.backBufferFormat = mode.format;
    // Reads the fullscreen member, so callers set that flag before they apply a mode.
    presentParameters.windowed = !fullscreen;
    presentParameters.fullScreenRefreshRate = fullscreen ? mode.refreshRate : 0;
}

void D3D::enumDisplayModes() {
    displayModeList.clear();
    // Uses a short-lived adapter of its own, so the list can be built before initDevice() has made
    // one.
    if (std::unique_ptr<gpu::Adapter> adapter = gpu::Adapter::create()) {
        for (gpu::Format f : kListedFormats) {
            const std::uint32_t n = adapter->modeCount(f);
            for (std::uint32_t i = 0; i < n; ++i) {
                D3DDISPLAYMODE m;
                if (SUCCEEDED(adapter->enumMode(f, i, m)))
                    displayModeList.push_back(m);
            }
        }
    }
    // Has to come before thin(), which relies on this very order.
    sortDisplayModes(0, 1, 2);
    displayModes::thin(displayModeList);
    displayModes::dropNarrow(displayModeList);
    // Every mode operation needs a listed mode: the desktop's own stands in when the adapter
    // could not be asked or offered nothing usable.
    if (displayModeList.empty())
        displayModeList.push_back({std::uint32_t(engine->screenWidth > 0 ? engine->screenWidth : 1024),
                                   std::uint32_t(engine->screenHeight > 0 ? engine->screenHeight : 768), 60,
                                   gpu::Format::X8R8G8B8});
}

void D3D::sortDisplayModes(int c0, int c1, int c2) {
    // The criteria are kept so that compareDisplayModes() judges by the order last used. Sorting
    // moves entries, so an index or pointer taken earlier may then mean another mode.
    sortCriteria = {c0, c1, c2};
    displayModes::sort(displayModeList, sortCriteria);
}

bool D3D::compareDisplayModes(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) const {
    return displayModes::before(a, b, sortCriteria);
}

// Also moves selectedMode to the mode found. The result is null only for an empty list, and the
// pointer holds only until the list changes.
const D3DDISPLAYMODE* D3D::findDisplayMode(const D3DDISPLAYMODE* wanted) {
    const int index = displayModes::choose(displayModeList, wanted);
    if (index < 0)
        return nullptr;
    selectedMode = index;
    return &displayModeList[std::size_t(index)];
}

void D3D::cycleDisplayMode(int step) {
    if (displayModeList.empty())
        return;
    selectedMode += step;
    // Any step below the first entry lands on the last one, however large it is; steps past the
    // end wrap by the remainder, so with 6 modes 5 + 1 gives 0.
    if (selectedMode < 0)
        selectedMode = int(displayModeList.size()) - 1;
    selectedMode %= int(displayModeList.size());
}

std::string D3D::getBitDepthName(gpu::Format format) {
    switch (std::uint32_t(format)) {
    case 21:
    case 22:
    case 35:
        return "32 Bit";
    case 23:
    case 24:
    case 25:
        return "16 Bit";
    default:
        return "";
    }
}

std::string D3D::getResolutionErrorText(int code) {
    // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
    // and the "e" of "er" would become part of it.
    if (code == 0)
        return "Sie k\xF6nnen kein Fenster setzen, das gr\xF6\xDF"
               "er als Ihr Desktop ist."; // können, größer
    if (code == 1)
        return "";
    return "unknown-error";
}
