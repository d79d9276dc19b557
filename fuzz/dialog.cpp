// Fuzz target: a story dialog (pictures, texts, figures, sounds and their timing) as the game
// screen plays it, run and drawn for a few frames over the open game screen.
// Input: the bytes of a story dialog file ("Game\DialogData\Dialog1.cfg"); every other file is
// the sample data's. Seeds: the sample's story dialogs.
//
// The game screen reads the dialog files once when it opens and plays a dialog from the tree it
// read; the target reads the input's tree the same way (the game-file reader and the tree parser)
// and plays it on the game screen that stays open, whatever the dialog's name.
#include "GameData.h"

#include "gfx/GameFiles.h"
#include "ui/Dialog.h"

namespace {

/// The sample's story dialogs, open for the whole run, so that the pictures an input's dialog
/// shares with them stay decoded.
struct SampleDialogs {
    std::vector<std::unique_ptr<Node>> trees;
    std::vector<std::unique_ptr<Dialog>> dialogs;
};

void openSampleDialogs() {
    static SampleDialogs kept;
    for (const char* file :
         {"Game\\DialogData\\Dialog1.cfg", "Game\\DialogData\\Dialog2.cfg", "Game\\DialogData\\Dialog3.cfg"})
        if (std::unique_ptr<Node> tree = loadGameTree(file)) {
            kept.dialogs.push_back(std::make_unique<Dialog>(tree.get()));
            kept.trees.push_back(std::move(tree));
        }
}

void runInput(const std::uint8_t* data, std::size_t size) {
    fuzzdata::writeBytes(fuzzdata::dataFile("Game\\DialogData\\Dialog1.cfg"), fuzzdata::text(data, size));
    std::unique_ptr<Node> root = loadGameTree("Game\\DialogData\\Dialog1.cfg");
    if (!root)
        return;
    Dialog dialog(root.get());
    fuzzdata::stepFrames(
        4, [&] { dialog.update(); }, [&] { dialog.draw(); });
}

} // namespace

GAME_DATA_FUZZ_TARGET(openSampleDialogs, runInput)
