#pragma once
// A table of how drawn elements look, checked against scenes recorded by a RecordingCanvas.
#include "support/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace testsupport {

/// The lines of each scene a test drew, by the scene's name.
using Scenes = std::map<std::string, std::vector<std::string>>;

/// One element's looks: in the scene, the first line that starts with `line` (kind, font and
/// text) shows `looks` (format and colour, a frame's corner and colours, a picture's colour);
/// empty looks: no line starts so.
struct LooksRow {
    std::string scene;
    std::string line;
    std::string looks;
};

/// Checks every row against its scene; a row naming a scene that was not drawn fails.
inline void expectLooks(const Scenes& scenes, const std::vector<LooksRow>& rows) {
    for (const LooksRow& r : rows) {
        SCOPED_TRACE(r.scene + ": " + r.line);
        const auto scene = scenes.find(r.scene);
        if (scene == scenes.end()) {
            ADD_FAILURE() << "no scene named " << r.scene;
            continue;
        }
        EXPECT_EQ(RecordingCanvas::looksOf(scene->second, r.line), r.looks)
            << testing::PrintToString(scene->second);
    }
}

} // namespace testsupport
