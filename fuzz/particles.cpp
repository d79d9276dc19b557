// Fuzz target: the particle effects ("Game\Partikel.cfg": the particle templates and the events
// that spawn them) loaded by an owner's particle manager, every event started, stepped and drawn
// for a few frames.
// Input: the bytes of "Game\Partikel.cfg"; every other file is the sample data's. Seeds: the
// sample's file.
#include "GameData.h"

#include "core/Node.h"
#include "gfx/Partikel.h"

#include <string>
#include <vector>

// The data, the shell and the game screen are made before the first input, so that what they
// reach is not taken for what an input reached.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzdata::fuzzerFlags(argc, argv, true);
    fuzzdata::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!fuzzdata::setUp())
        return 0;
    fuzzdata::writeBytes(fuzzdata::dataFile("Game\\Partikel.cfg"), fuzzdata::text(data, size));
    // The event names as the input spells them (at most a few, each started once).
    std::vector<std::string> events;
    if (const auto root = Node::parse(fuzzdata::text(data, size)))
        if (const Node* list = root->getChild(0, "Events"))
            for (int i = 0; const Node* e = list->getChild(i); ++i)
                if (events.size() < 8)
                    events.push_back(e->getName());
    PartikelManager particles(100.f, 80.f, 1.f, 1.f);
    for (const std::string& name : events) {
        particles.load(name);
        particles.startEvent(name);
    }
    for (int i = 0; i < 4; ++i) {
        platform::manualClock().advanceMillis(50.0);
        Engine::getInstance()->getFrameTimer()->tick();
        particles.update();
        if (Canvas* canvas = activeCanvas()) {
            canvas->beginFrame(0xFF000000u);
            particles.draw();
            canvas->endFrame();
        }
    }
    return 0;
}
