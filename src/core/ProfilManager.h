#pragma once
// The player profiles: at most four (the front end asks canAddProfil before it creates one), in
// creation and file order, and the active one. One instance for the process, created on first use
// (getInstance), which reads the profile file; destroyed with the other single instances at exit.
//
// The profile file lies in the settings folder. It is read as "Profil.prf" and written as
// "profil.prf"; the file layer matches names without regard to case, and the writer writes to
// the file the reader finds when there is one, so both always work on the one file. The file is
// replaced atomically: a crash while saving leaves the previous file whole.
//
// Lines go to the profile log (channel 1). Main thread only.
#include "core/Profil.h"
#include "core/SingleInstances.h"

#include <memory>
#include <string>
#include <vector>

class Node;

class ProfilManager {
public:
    /// The manager; the first call creates it (reading the profile file) and registers it as a
    /// single instance.
    static ProfilManager* getInstance();
    /// True while the manager exists (never creates it).
    static bool exists();

    /// Deletes every profile and logs "Profile freigegeben!". Does not save.
    ~ProfilManager();
    ProfilManager(const ProfilManager&) = delete;
    ProfilManager& operator=(const ProfilManager&) = delete;

    int getMaxProfiles() const { return maxProfiles; }
    int getProfilCount() const { return int(profiles.size()); }
    /// Fewer than four profiles: the only place the maximum is enforced.
    bool canAddProfil() const { return getProfilCount() < maxProfiles; }

    /// Takes the profile (null: nothing) and appends it. An empty name becomes "Player" and the
    /// count before the addition plus one ("Player3" when two exist). With select it becomes the
    /// active profile. Returns the profile, now owned by the manager.
    Profil* addProfil(std::unique_ptr<Profil> profil, bool select);
    /// Makes the profile active; nothing when it is not in the list.
    void setActiveProfil(const Profil* profil);
    /// Makes the index active. False (nothing changes) outside 0 .. count - 1.
    bool setActive(int index);
    /// The profile at the index (owned by the manager), or null outside the list.
    Profil* getProfil(int index) const;
    /// The active profile, or null when none is active.
    Profil* getActiveProfil() const;
    /// The active index, or -1 when none is active.
    int getActiveIndex() const;
    /// Deletes the profile at the index; nothing outside the list. The active index follows: it
    /// becomes -1 when the active profile goes and moves down by one when it stood behind.
    void removeProfil(int index);
    /// Deletes the profile when it is in the list, with the same rule for the active index. A
    /// profile that is not in the list is not the manager's and is left alone.
    void deleteProfil(Profil* profil);

    /// Writes every profile and the active index to the profile file. The argument is not used.
    /// True when the file was written; otherwise the old file is kept and a failure is logged
    /// with the path and the reason. A profile file that existed but could not be read at start
    /// is never written over (a damaged one was moved aside to "profil.prf.unreadable"). A new
    /// file is readable by its owner only.
    bool save(int unused = 0);

    /// The saved game of the index-th profile as the file holds it (not as it is in memory), or
    /// null when the file, that profile or its "SAVEGAME" is missing. The caller owns it.
    std::unique_ptr<Node> loadSavegame(int index) const;
    /// Re-reads the file and replaces each in-memory profile of exactly that name by the profile
    /// read at the same position of the file. Nothing when there is no file.
    void reloadProfil(std::string name);

    /// The path the profile file is read through.
    static std::string readPath();
    /// The path it is written through: the file the reader finds when it exists, else the
    /// settings folder's "profil.prf".
    static std::string writePath();

private:
    friend class SingleInstance<ProfilManager>;
    ProfilManager();
    /// The active-index rule after the profile at index i left the list.
    void afterRemoval(int i);
    /// The profile file's tree as it is now, or null: no file, one that could not be used at
    /// start (it is not read again), or one whose tree the memory cannot hold (logged).
    std::unique_ptr<Node> readFileTree() const;

    int maxProfiles = 4;
    std::vector<std::unique_ptr<Profil>> profiles;
    int active = -1;
    /// False when the file found at start could not be read and must be kept as it is.
    bool maySave = true;
};
