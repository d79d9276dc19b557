// The "ACTIVE_LEVEL" tree of a running level for the saved game.
#include "world/Level.h"

#include "core/Node.h"
#include "core/NodeValue.h"
#include "world/LevelItem.h"
#include "world/objects/Feld.h"
#include "world/objects/Gebaeude.h"
#include "world/objects/Lager.h"
#include "world/objects/Pflanze.h"
#include "world/objects/Rohstoff.h"
#include "world/objects/Roller.h"

namespace {

template <class V> std::unique_ptr<Node> valueNode(const std::string& name, V value) {
    auto node = std::make_unique<Node>(name);
    node->addValue(std::make_unique<NodeValue>(value));
    return node;
}

} // namespace

std::unique_ptr<Node> Level::save() const {
    auto root = std::make_unique<Node>("ACTIVE_LEVEL");
    root->addChild(valueNode("GUTHABEN", money));
    root->addChild(valueNode("PLAYED_TIME", playedTime));
    root->addChild(valueNode("NAME", levelItem ? levelItem->name : std::string()));

    auto stored = std::make_unique<Node>("ROHSTOFFE");
    if (auto* lager = static_cast<Lager*>(getObjectByType(kTypLager)))
        for (const Rohstoff* r : *lager->getRohstoffListe())
            stored->addChild(valueNode(r->name, r->count));
    if (const auto* roller = static_cast<const Roller*>(getObjectByType(kTypRoller))) {
        // Goods on their way to the market, and goods bought and not yet delivered, come back as
        // stored goods: nothing the player paid for or sent off is lost with the trip.
        for (const std::string& cargo : roller->getCargoNames())
            stored->addChild(valueNode(cargo, 1));
        for (const Rohstoff* r : roller->getBoughtGoods())
            stored->addChild(valueNode(r->name, 1));
    }
    // The inputs of a running batch go back into the store: the work itself is not saved. Well
    // loads ("Wasser") are no goods of the store and are not given back.
    for (const Objekte* b : buildings) {
        const auto* building =
            b->getObjektTyp() == kTypGebaeude && b->isBusy() ? dynamic_cast<const Gebaeude*>(b) : nullptr;
        if (!building)
            continue;
        for (const std::string& input : building->getRohstoffIn())
            for (int i = 0; i < building->getBatchCount() && input != "Wasser"; ++i)
                stored->addChild(valueNode(input, 1));
    }

    auto gebaeude = std::make_unique<Node>("GEBAEUDE");
    for (const Objekte* b : buildings)
        gebaeude->addChild(valueNode(b->getName(false), b->getStage()));
    root->addChild(std::move(gebaeude));
    root->addChild(std::move(stored));

    auto felderNode = std::make_unique<Node>("FELDER");
    for (std::size_t i = 0; i < felder.size(); ++i) {
        if (!felder[i]->getFirstPflanze())
            continue;
        auto feld = std::make_unique<Node>("Feld");
        feld->addChild(valueNode("INDEX", int(i)));
        auto plants = std::make_unique<Node>("PFLANZEN");
        for (const Pflanze* p : felder[i]->getPflanzen())
            plants->addChild(p->save());
        feld->addChild(std::move(plants));
        felderNode->addChild(std::move(feld));
    }
    root->addChild(std::move(felderNode));

    auto ziele = std::make_unique<Node>("ZIELE");
    if (levelItem)
        for (std::size_t i = 0; i < levelItem->goalGoods.size(); ++i)
            ziele->addChild(valueNode(levelItem->goalGoods[i],
                                      i < levelItem->goalProgress.size() ? levelItem->goalProgress[i] : 0));
    root->addChild(std::move(ziele));
    return root;
}
