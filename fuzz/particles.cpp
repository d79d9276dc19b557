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

namespace {

void runInput(const std::uint8_t* data, std::size_t size) {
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
    fuzzdata::stepFrames(
        4, [&] { particles.update(); }, [&] { particles.draw(); });
}

} // namespace

GAME_DATA_FUZZ_TARGET(nullptr, runInput)
