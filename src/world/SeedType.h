#pragma once
// The tool mode the game screen keeps and hands to the Level by pointer (SeedType), and the index
// of the Level's five tool cursors (ToolCursor).

/// 0 no seed chosen, 1 papyrus, 2 sugar cane, 3 maize.
using SeedType = int;

namespace seedType {
inline constexpr SeedType kNone = 0;
inline constexpr SeedType kPapyrus = 1;
inline constexpr SeedType kZuckerrohr = 2;
inline constexpr SeedType kMais = 3;
/// The object catalogue's child sown for a seed type; null for any other value.
inline const char* catalogueName(SeedType s) {
    switch (s) {
    case kPapyrus:
        return "Papyrus";
    case kZuckerrohr:
        return "Zuckerrohr";
    case kMais:
        return "Mais";
    default:
        return nullptr;
    }
}
} // namespace seedType

/// The Level's tool cursors: sow, harvest, plow, water, bellows.
enum ToolCursor : int {
    kCursorSow = 0,
    kCursorHarvest = 1,
    kCursorPlow = 2,
    kCursorWater = 3,
    kCursorBellows = 4,
    kToolCursorCount = 5,
};
