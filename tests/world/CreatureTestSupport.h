#pragma once
// A level with creatures: the standard test map plus a catalogue that holds a pest ("Schakal",
// three clicks, cages, eating animations), livestock ("Gans"), a pest without death animation
// and without "Clicks" total ("Fuchs") and a whirlwind of four clicks, with animations of known
// frame sizes and a goods kind for the caged pest.
#include "WorldTestSupport.h"

#include "world/objects/Feld.h"
#include "world/objects/Pflanze.h"
#include "world/objects/Tiere.h"
#include "world/objects/Windhose.h"

#include <string>

namespace worldtest {

class CreatureTest : public LevelTest {
protected:
    /// Frame sizes: animals 40 x 30, the death animation 64 x 64, cages 96 x 96.
    static constexpr int kTierW = 40;
    static constexpr int kTierH = 30;

    static std::string names(const std::string& prefix) {
        std::string out;
        for (int d = 0; d < 8; ++d)
            out += " \"" + prefix + std::to_string(d) + "\"";
        return out;
    }
    static std::string creatureCatalogue(const std::string& windhose = "<Clicks> \"4\" </Clicks>") {
        std::string text = catalogueText();
        const std::string tiere =
            "<Tiere>"
            "<Schakal> <Animation>" +
            names("Schakal_") + " </Animation> <Animation_Start>" + names("Schakal_start_") +
            " </Animation_Start> <Animation_Eat>" + names("Schakal_fressen_") +
            " </Animation_Eat> <Animation_End>" + names("Schakal_ende_") +
            " </Animation_End> <Bad> \"1\" </Bad> <Clicks> \"3\" </Clicks> <Speed> \"1\" \"1\" </Speed>"
            " <Killani> \"Pet_die\" </Killani> <Sound> \"schakal.wav\" </Sound>"
            " <Kaefig> \"kaefig1\" \"kaefig2\" </Kaefig> </Schakal>"
            "<Gans> <Animation>" +
            names("Gans_") +
            " </Animation> <Speed> \"1\" \"1\" </Speed> <Killani> \"Pet_die\" </Killani> </Gans>"
            "<Fuchs> <Animation>" +
            names("Gans_") +
            " </Animation> <Bad> \"1\" </Bad> <Clicks> \"0\" </Clicks> </Fuchs>"
            "</Tiere>"
            "<Windhose> " +
            windhose + " <Speed> \"1\" \"1\" </Speed> <Bad> \"1\" </Bad> </Windhose>";
        text.replace(text.find("<Tiere> </Tiere>"), std::string("<Tiere> </Tiere>").size(), tiere);
        return text;
    }
    static std::string creatureGoods() {
        std::string text = goodsText();
        text.insert(text.find("</Rohstoffe>"),
                    "<Schakal> <Wert> \"60\" </Wert> <Animation> \"icon_papyrus\" </Animation> </Schakal> ");
        return text;
    }
    /// A rectangular field from (l, t) to (r, b).
    static std::string rectField(const std::string& fieldName, int l, int t, int r, int b) {
        auto pt = [](int px, int py) {
            return "<P> \"" + std::to_string(px) + "\" \"" + std::to_string(py) + "\" </P>";
        };
        return "<" + fieldName + "> <Punkte> " + pt(l, t) + pt(r, t) + pt(r, b) + pt(l, b) + " </Punkte> </" +
               fieldName + ">";
    }

    /// The map with the creature catalogue; the animals' animations are stored first.
    Level& buildCreatures(const std::string& fields = rectField("Feld1", 100, 100, 600, 500),
                          const std::string& windhose = "<Clicks> \"4\" </Clicks>") {
        buildMap(fields);
        AnimationManager& store = *level->getAnimationManager();
        for (int d = 0; d < 8; ++d) {
            const std::string n = std::to_string(d);
            addAnimation(store, "Schakal_" + n, kTierW, kTierH, 2, 10.0);
            addAnimation(store, "Gans_" + n, kTierW, kTierH, 2, 10.0);
            for (const char* phase : {"Schakal_start_", "Schakal_fressen_", "Schakal_ende_"})
                addAnimation(store, phase + n, kTierW, kTierH, 2, 10.0, playType::kOnce);
        }
        addAnimation(store, "Pet_die", 64, 64, 4, 5.0, playType::kOnce);
        addAnimation(store, "kaefig1", 96, 96, 3);
        addAnimation(store, "kaefig2", 96, 96, 3);
        level->setCatalogue(tree(creatureCatalogue(windhose)));
        level->loadRohstoffe(tree(creatureGoods()).get());
        return *level;
    }

    /// The last animal spawned by name.
    Tiere* spawn(const std::string& tierName) {
        level->spawnTier(tierName);
        return level->getAnimals().empty() ? nullptr : level->getAnimals().back();
    }
    Windhose* spawnWindhose() {
        level->spawnWindhose();
        return level->getWindhosen().empty() ? nullptr : level->getWindhosen().back();
    }

    /// One frame of dt for one object.
    static void stepOnce(Objekte* o, double dt) {
        setFrameTime(dt);
        o->step();
    }

    /// Sows papyrus on a field (three plants) and returns the water of its first plant.
    Feld* sown(int index) {
        Feld* feld = level->getFelder()[std::size_t(index)];
        EXPECT_TRUE(feld->sow(level->getCatalogue()->getChild(0, "Papyrus")));
        return feld;
    }
    static double waterOf(const Feld* feld) {
        double sum = 0.0;
        for (const Pflanze* p : feld->getPflanzen())
            sum += p->water;
        return sum;
    }
};

} // namespace worldtest
