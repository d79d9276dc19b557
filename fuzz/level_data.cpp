// Fuzz target: a level's data files read as a level opens (the object catalogue, the fields, the
// goods, the decorations, the level's animation files and the part lists its objects draw from),
// then every field sown, the level stepped and drawn for a frame, and the level closed.
// Input: one byte that chooses the file (its value modulo the number of files below), then the
// file's bytes; every other file is the sample data's. Seeds: the sample's files, each behind its
// byte (made by `make fuzz-smoke`).
#include "GameData.h"

#include "gfx/GameFiles.h"
#include "world/Level.h"
#include "world/LevelItem.h"
#include "world/objects/Feld.h"

namespace {

constexpr const char* kFiles[] = {
    "Game\\LevelData\\Objekte.cfg",
    "Game\\LevelData\\Felder.cfg",
    "Game\\LevelData\\Rohstoffe.cfg",
    "Game\\LevelData\\Deko\\Deko.cfg",
    "Game\\LevelData\\animationen.ani",
    "Game\\LevelData\\Pflanzen.ani",
    "Game\\LevelData\\Deko\\Deko.ani",
    "Game\\Icons\\Icons.ani",
    "Game\\game.prt",
    "Game\\partikel.prt",
    "Game\\Game.ani",
};
constexpr std::size_t kFileCount = sizeof kFiles / sizeof kFiles[0];

/// The level entry the inputs open: the first level after the tutorials.
const Node* levelEntry() {
    static const std::unique_ptr<Node> levels = loadGameTree("Game\\Levels.cfg");
    const Node* list = levels ? levels->getChild(0, "LEVEL") : nullptr;
    return list ? list->getChild(4) : nullptr;
}

/// That level opened from the sample's files, never closed: the picture cache keeps a decoded
/// picture only while someone holds it, so without this level every input's level would decode
/// its pictures again when it opens.
void openWarmLevel() {
    const Node* entry = levelEntry();
    if (!entry)
        return;
    static LevelItem* const item = [entry] {
        auto made = std::make_unique<LevelItem>(0.f, 0.f);
        made->readEntry(entry, nullptr, 1);
        return made.release();
    }();
    static Level* const warm = std::make_unique<Level>(item, nullptr).release();
    (void)warm;
}

void runInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return;
    const Node* entry = levelEntry();
    if (!entry)
        return;
    const char* file = kFiles[data[0] % kFileCount];
    fuzzdata::writeBytes(fuzzdata::dataFile(file), fuzzdata::text(data + 1, size - 1));
    {
        LevelItem item(0.f, 0.f);
        item.readEntry(entry, nullptr, 1);
        Level level(&item, nullptr);
        if (Node* catalogue = level.getCatalogue())
            for (Feld* field : level.getFelder())
                field->sow(catalogue->getChild(0, field->getName(false).size() % 2 ? "Papyrus" : "Mais"));
        fuzzdata::stepFrames(
            1, [&] { level.update(); }, [&] { level.draw(); });
    }
    fuzzdata::restoreFile(file);
}

} // namespace

GAME_DATA_FUZZ_TARGET(openWarmLevel, runInput)
