/*
 * Loads the player's profiles from one file on construction and writes the complete list back on
 * save. How the read went decides maySave: when it is false, save refuses and readFileTree returns
 * null, so an incomplete list in memory cannot replace a file that may be whole. The selection is
 * an index into the list, which is why removing a profile has to adjust it. Profiles are matched
 * with the file by position when a saved game or a single profile is read again. Failures to read
 * at start or to save go to the log and to PlayerNotices.
 */
#include "core/ProfilManager.h"

#include "core/Engine.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "core/PlayerFile.h"
#include "core/PlayerNotices.h"
#include "core/SingleInstances.h"
#include "platform/base/Files.h"

#include <algorithm>
#include <new>

namespace {

constexpr int kProfilChannel = 1;
// The profiles are the player's own: a new file is not readable by other users.
constexpr unsigned kNewFileMode = 0600;

// The cause holds the path but not the reason, so a save refused for the same path queues no
// second box after the one from the start.
void tellKept(const std::string& path, const std::string& reason) {
    PlayerNotices::getInstance()->tell("profiles kept " + path,
                                       "Your player profiles cannot be read from\n" + path + "\n(" + reason +
                                           ").\n\nNothing you do will be saved until that file can be read.");
}

} // namespace

ProfilManager* ProfilManager::getInstance() {
    return SingleInstance<ProfilManager>::get("ProfilManager");
}

bool ProfilManager::exists() {
    return SingleInstance<ProfilManager>::exists();
}

std::string ProfilManager::readPath() {
    return Engine::getSettingsDir() + "\\Profil.prf";
}

std::string ProfilManager::writePath() {
    // The reader's spelling reaches a file of any letter case; writing through that same spelling
    // replaces exactly the file that will be read next time, even if two spellings exist.
    const std::string existing = readPath();
    if (platform::fileExists(existing))
        return existing;
    return Engine::getSettingsDir() + "\\profil.prf";
}

ProfilManager::ProfilManager() {
    // The profile file is the player's own: never taken from the resource archive.
    PlayerFile file = PlayerFile::read(readPath(), "PROFILE", kProfilChannel, "ProfilManager::ProfilManager");
    maySave = file.maySave();
    if (file.state == PlayerFile::State::Kept)
        tellKept(file.realPath, file.reason);
    else if (file.state == PlayerFile::State::MovedAside)
        PlayerNotices::getInstance()->tell("profiles moved " + file.realPath,
                                           "Your profile file could not be used (" + file.reason +
                                               ").\n\nIt was moved aside to\n" + file.movedTo +
                                               "\nand the game starts without those profiles.");
    // Set only when the file was read whole; a missing, kept or moved-aside file leaves the list
    // empty.
    std::unique_ptr<Node> root = std::move(file.root);
    if (!root)
        return;
    // The profiles of a file read whole may still be more than the memory holds: the file is then
    // kept as it is, as one that could not be read.
    try {
        // Counting only PROFIL nodes makes list index i match the i-th such node in the file,
        // which loadSavegame and reloadProfil build on.
        const int count = root->countChildren("PROFIL");
        for (int i = 0; i < count; ++i)
            profiles.push_back(std::make_unique<Profil>(root->getChild(i, "PROFIL")));
    } catch (const std::bad_alloc&) {
        // A partly filled list must not survive: saving it would cut the file down to the profiles
        // that happened to fit. Dropping it and the tree also frees memory before the messages
        // below are built.
        profiles.clear();
        root.reset();
        maySave = false;
        const std::string reason = PlayerFile::kTooLargeForMemory;
        logLine(kProfilChannel, 2,
                "ProfilManager::ProfilManager   " + file.realPath + " could not be read (" + reason +
                    "); it is kept as it is and not saved over");
        tellKept(file.realPath, reason);
        return;
    }
    if (const Node* last = root->getChild(0, "LASTACTIVE")) {
        // Checked after the profiles are loaded, because the range depends on their count: with
        // three, 0 to 2 are accepted. The -1 that save writes for no selection fails the check and
        // leaves active alone.
        const int index = last->getInt(0, -1);
        if (index >= 0 && index < getProfilCount())
            active = index;
    }
}

ProfilManager::~ProfilManager() {
    profiles.clear();
    logLine(kProfilChannel, 0, "ProfilManager::~ProfilManager   Profile freigegeben!");
}

Profil* ProfilManager::addProfil(std::unique_ptr<Profil> profil, bool select) {
    if (!profil)
        return nullptr;
    // Named before it is appended, hence the + 1: with two profiles held, a nameless third becomes
    // "Player3".
    if (profil->name.empty())
        profil->name = "Player" + std::to_string(getProfilCount() + 1);
    profiles.push_back(std::move(profil));
    if (select)
        active = getProfilCount() - 1;
    // The profile itself does not move when the list grows, so the pointer holds until the profile
    // is removed or reloadProfil replaces it.
    return profiles.back().get();
}

void ProfilManager::setActiveProfil(const Profil* profil) {
    // A pointer that is not in the list, null included, leaves the selection unchanged.
    for (int i = 0; i < getProfilCount(); ++i)
        if (profiles[std::size_t(i)].get() == profil)
            active = i;
}

bool ProfilManager::setActive(int index) {
    if (index < 0 || index >= getProfilCount())
        return false;
    active = index;
    return true;
}

Profil* ProfilManager::getProfil(int index) const {
    if (index < 0 || index >= getProfilCount())
        return nullptr;
    return profiles[std::size_t(index)].get();
}

Profil* ProfilManager::getActiveProfil() const {
    return getProfil(active);
}

int ProfilManager::getActiveIndex() const {
    // Turns an out-of-range index into -1, so save writes either a valid position or -1.
    return active >= 0 && active < getProfilCount() ? active : -1;
}

// Takes the index the profile had before it was erased. With active at 2, removing 0 gives 1, so
// the same profile stays selected; removing 2 selects none; removing 3 changes nothing.
void ProfilManager::afterRemoval(int i) {
    if (active == i)
        active = -1;
    else if (active > i)
        --active;
}

void ProfilManager::removeProfil(int index) {
    if (index < 0 || index >= getProfilCount())
        return;
    profiles.erase(profiles.begin() + index);
    afterRemoval(index);
}

void ProfilManager::deleteProfil(Profil* profil) {
    for (int i = 0; i < getProfilCount(); ++i) {
        if (profiles[std::size_t(i)].get() == profil) {
            // Destroys the object, so the caller's pointer is dangling afterwards.
            removeProfil(i);
            return;
        }
    }
}

bool ProfilManager::save(int) {
    auto root = std::make_unique<Node>("PROFILE");
    for (const auto& p : profiles)
        p->save(root.get());
    auto last = std::make_unique<Node>("LASTACTIVE");
    last->addValue(std::make_unique<NodeValue>(getActiveIndex()));
    root->addChild(std::move(last));

    const std::string path = writePath();
    // This spelling is the key for both writeFailed and written; they must agree for a later
    // success to clear the recorded failure.
    const std::string real = platform::resolvePath(path);
    // Refuses even if the file has become readable since, because the list in memory does not
    // contain what the file holds.
    if (!maySave) {
        logLine(kProfilChannel, 2,
                "ProfilManager::save   Profile konnten nicht gespeichert werden!  " + real +
                    ": the file could not be read at start and is kept as it is");
        tellKept(real, "it could not be read when the game started");
        return false;
    }
    // The previous file, if any, is still whole on failure: the writer replaces it only when complete.
    std::string error;
    if (!savePlayerFile(path, root.get(), kNewFileMode, kProfilChannel, "ProfilManager::save",
                        "Profile konnten nicht gespeichert werden!", &error)) {
        PlayerNotices::getInstance()->writeFailed("profiles", real, error);
        // The error is part of the cause: the same failure is told once, while a different reason
        // for the same file is told again.
        PlayerNotices::getInstance()->tell("profiles not saved " + real + ": " + error,
                                           "Your progress could not be saved to\n" + real + "\n(" + error +
                                               ").");
        return false;
    }
    PlayerNotices::getInstance()->written(real);
    logLine(kProfilChannel, 0, "ProfilManager::save   Profile gespeichert!");
    return true;
}

std::unique_ptr<Node> ProfilManager::readFileTree() const {
    if (!maySave)
        return nullptr;
    try {
        return Node::loadFile(readPath());
    } catch (const std::bad_alloc&) {
        logLine(kProfilChannel, 2,
                "ProfilManager::readFileTree   " + platform::resolvePath(readPath()) +
                    " could not be read (" + PlayerFile::kTooLargeForMemory + ")");
        return nullptr;
    }
}

std::unique_ptr<Node> ProfilManager::loadSavegame(int index) const {
    std::unique_ptr<Node> root = readFileTree();
    if (!root || index < 0)
        return nullptr;
    // Only the profile nodes count: LASTACTIVE or a stray node must not shift the positions.
    const Node* profil = root->getChild(index, "PROFIL");
    if (!profil)
        return nullptr;
    const Node* savegame = profil->getChild(0, "SAVEGAME");
    // Copied because the tree is destroyed on return.
    return savegame ? savegame->clone() : nullptr;
}

void ProfilManager::reloadProfil(std::string name) {
    std::unique_ptr<Node> root = readFileTree();
    if (!root)
        return;
    // The smaller count keeps both sides in range: with three in the file and five in memory,
    // slots 0 to 2 are looked at. Slot i is refilled from node i, so both must hold the profiles
    // in the same order.
    const int count = std::min(root->countChildren("PROFIL"), getProfilCount());
    for (int i = 0; i < count; ++i) {
        auto& slot = profiles[std::size_t(i)];
        // Compares the name in memory, not the one in the file, and reloads each slot that
        // matches. The old object is destroyed, so pointers to it become invalid.
        if (slot->name == name)
            slot = std::make_unique<Profil>(root->getChild(i, "PROFIL"));
    }
}
