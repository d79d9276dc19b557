#include "core/PlayerFile.h"

#include "core/DataBounds.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "platform/base/Files.h"

#include <cstdio>
#include <new>

namespace {

constexpr int kMaxAsideNames = 100;

// The first free "<path>.unreadable", "<path>.unreadable.2", ...; empty when all are taken.
std::string asideName(const std::string& path) {
    for (int i = 1; i <= kMaxAsideNames; ++i) {
        std::string name = path + ".unreadable" + (i == 1 ? std::string() : "." + std::to_string(i));
        if (!platform::fileExists(name) && !platform::directoryExists(name))
            return name;
    }
    return {};
}

} // namespace

PlayerFile PlayerFile::read(std::string_view path, std::string_view rootName, int channel,
                            std::string_view who) {
    const std::string prefix = std::string(who) + "   ";
    try {
        return readWhole(path, rootName, prefix, channel);
    } catch (const std::bad_alloc&) {
        // Below the ceiling a file's tree can still be more than the memory the game has at the
        // moment. The file may be whole: it stays where it is and is not saved over.
    }
    PlayerFile out;
    out.state = State::Kept;
    out.realPath = platform::resolvePath(path);
    out.reason = kTooLargeForMemory;
    logLine(channel, 2,
            prefix + out.realPath + " could not be read (" + out.reason +
                "); it is kept as it is and not saved over");
    return out;
}

PlayerFile PlayerFile::readWhole(std::string_view path, std::string_view rootName, const std::string& prefix,
                                 int channel) {
    PlayerFile out;
    // The game writes these files itself, so one larger than any file it reads is not one of
    // its own: it is refused before it is read, and moved aside as a damaged file is.
    const platform::FileReadResult file =
        platform::readFileChecked(path, databounds::kLargestFileBytes, true);
    if (file.status == platform::FileReadResult::Status::Missing)
        return out;
    const std::string real = platform::resolvePath(path);
    out.realPath = real;
    if (file.status == platform::FileReadResult::Status::Unreadable && !file.tooLarge) {
        out.state = State::Kept;
        out.reason = file.error;
        logLine(channel, 2,
                prefix + real + " could not be read (" + file.error +
                    "); it is kept as it is and not saved over");
        return out;
    }
    std::string why = "it " + file.error;
    if (!file.tooLarge) {
        ParseFaults faults;
        out.root = Node::parse(
            std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()), &faults);
        const bool ours = out.root && out.root->getName() == rootName;
        // A file written whole needs no mending; one that does lost part of itself, and taking what
        // could be read as the whole would save the loss over it.
        if (ours && !faults.any()) {
            out.state = State::Read;
            return out;
        }
        out.root.reset();
        why = file.bytes.empty() ? "it is empty"
              : ours             ? "it is damaged: " + faults.describe()
                                 : "it is not a " + std::string(rootName) + " file";
    }
    out.reason = why;
    const std::string aside = asideName(real);
    if (!aside.empty() && std::rename(real.c_str(), aside.c_str()) == 0) {
        out.state = State::MovedAside;
        out.movedTo = aside;
        logLine(channel, 2, prefix + real + " could not be used (" + why + "); moved aside to " + aside);
        return out;
    }
    out.state = State::Kept;
    logLine(channel, 2,
            prefix + real + " could not be used (" + why +
                ") nor moved aside; it is kept as it is and not saved over");
    return out;
}

bool savePlayerFile(std::string_view path, const Node* root, unsigned newFileMode, int channel,
                    std::string_view who, std::string_view failureText, std::string* errorOut) {
    std::string error = "nothing to write";
    if (root) {
        platform::AtomicWriter writer;
        if (writer.begin(path, true, newFileMode) && writer.write(root->toText()) && writer.commit())
            return true;
        error = writer.error();
    }
    if (errorOut)
        *errorOut = error;
    logLine(channel, 2,
            std::string(who) + "   " + std::string(failureText) + "  " + platform::resolvePath(path) + ": " +
                error);
    return false;
}
