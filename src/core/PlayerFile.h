#pragma once
// The files that hold the player's own state (the settings file, the profile file): read so that
// a file which exists but cannot be used is never replaced by defaults, and saved so that every
// failure is logged with the path and the reason.
//
// A file that cannot be read (permissions, a folder in its place, an I/O error, a tree the memory
// cannot hold at the moment) is left exactly as it is and the owner must not save over it. A file that was
// read but is not a tree of the expected root, or is damaged (cut short, a closing tag that names another
// node, a NUL byte, a tag or value after the root: anything that would lose part of the file), or that is
// larger than any file the game reads (databounds::kLargestFileBytes; refused unread), is moved aside to
// "<name>.unreadable" (or "<name>.unreadable.2", ...), so the next save starts afresh and the
// damaged file is still there for the player. What a hand edit leaves and the reader passes over
// without loss (a blank before a closing tag's ">", words after the root) is read as usual.
// Main thread only.
#include <memory>
#include <string>
#include <string_view>

class Node;

struct PlayerFile {
    /// The reason given for a file whose bytes or tree the memory cannot hold at the moment.
    static constexpr const char* kTooLargeForMemory = "is too large to be held in memory";

    enum class State {
        Missing,    ///< no file: the owner starts from defaults and may save
        Read,       ///< root holds the file's tree
        Kept,       ///< found but not readable (or not movable aside): never save over it
        MovedAside, ///< found but not a tree file; moved to movedTo: the owner may save
    };
    State state = State::Missing;
    std::unique_ptr<Node> root;
    /// Where a damaged file was moved (MovedAside).
    std::string movedTo;
    /// The file as the file system names it (Kept, MovedAside).
    std::string realPath;
    /// Why it could not be used, in words (Kept, MovedAside).
    std::string reason;

    /// Whether saving over the path may replace what is there.
    bool maySave() const { return state != State::Kept; }

    /// Reads the tree at path. rootName: the root a file of this kind has. Anything but Missing
    /// and Read is logged on the channel as who + "   " + what happened, naming the path.
    /// A file whose bytes or tree the memory cannot hold at the moment is Kept (reason "is too
    /// large to be held in memory"): it may be whole, so it stays in place and is not saved over.
    static PlayerFile read(std::string_view path, std::string_view rootName, int channel,
                           std::string_view who);

private:
    /// read, letting an allocation failure through. prefix: who + "   ".
    static PlayerFile readWhole(std::string_view path, std::string_view rootName, const std::string& prefix,
                                int channel);
};

/// Writes the tree atomically; a new file gets newFileMode, an existing one keeps its mode. On
/// failure logs who + "   " + failureText + "  " + the path + ": " + the reason on the channel
/// (level 2), puts the reason into error when given, and returns false.
bool savePlayerFile(std::string_view path, const Node* root, unsigned newFileMode, int channel,
                    std::string_view who, std::string_view failureText, std::string* error = nullptr);
