// The market vehicle's trips: selling stored goods and fetching bought ones.
#include "world/Level.h"

#include "world/objects/Lager.h"
#include "world/objects/Rohstoff.h"
#include "world/objects/Roller.h"

void Level::sendRoller(std::vector<Rohstoff*> items) {
    auto* roller = static_cast<Roller*>(getObjectByType(kTypRoller));
    if (!roller)
        return; // without a vehicle nothing leaves the store
    auto* lager = static_cast<Lager*>(getObjectByType(kTypLager));
    std::vector<std::string> cargo;
    int sum = 0;
    for (Rohstoff* item : items) {
        if (!item)
            continue;
        cargo.push_back(item->name);
        if (lager)
            lager->removeRohstoff(item);
        sum += item->value;
        delete item;
    }
    roller->saleMoney = sum;
    roller->setCargoNames(std::move(cargo));
    roller->activate();
}

void Level::buyItems(std::vector<Rohstoff*> items) {
    auto* roller = static_cast<Roller*>(getObjectByType(kTypRoller));
    if (!roller)
        return; // nothing can be fetched, so nothing is paid
    int sum = 0;
    for (const Rohstoff* item : items) {
        if (!item)
            continue;
        roller->addBought(item);
        sum += (item->count - 1) * item->value;
    }
    addMoney(-sum);
    if (sum != 0)
        roller->activate();
}
