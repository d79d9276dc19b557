#pragma once
// Helpers shared by every test binary.
#include <string>

namespace testsupport {

/// A fresh, empty folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    /// path() + "/" + rel
    std::string file(const std::string& rel) const;

private:
    std::string path_;
};

/// Changes the working folder for the object's life (the game reads relative to it).
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& dir);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    std::string old_;
};

/// Sets an environment variable for the object's life.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

/// The folders a test of the game's files runs in, for the object's life: a settings folder that
/// APPDATA names (or the folder settingsBelow names below it, which need not exist) and a working
/// folder that is the current one. A fixture takes it as a second base, before its own members.
class ScratchFolders {
public:
    explicit ScratchFolders(const std::string& settingsBelow = "")
        : env("APPDATA", appData.path() + settingsBelow) {}

    TempDir appData;
    TempDir work;

private:
    ScopedEnv env;
    ScopedCwd cwd{work.path()};
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
std::string fixture(const std::string& rel); // DW_FIXTURES_DIR + "/" + rel

} // namespace testsupport
