// The start-up check of the game data on a data set of its own, as small as the check allows: it
// passes the whole set, loose and packed, and names the file that would let the game play on
// with part of its data gone.
#include "gfx/DataCheck.h"

#include "core/GobArchive.h"
#include "support/ByteImages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// The empty head that stands before the tree in each file of the set. A file cut back to it holds
// no tree to read.
const std::string kHead = "<>\r\n \t</>\r\n";
// One level with a position is enough for the check to accept the list. It is built from the
// constant above, which therefore has to be defined first.
const std::string kLevels = kHead +
                            "<LEVELS>\r\n\t<LEVEL>\r\n\t\t<Level 1>\r\n\t\t\t<POSITION> \"0.1\" \"0.2\" "
                            "</POSITION>\r\n\t\t</Level 1>\r\n\t</LEVEL>\r\n\t<BG> </BG>\r\n</LEVELS>";

// The files the check reads, by the names the archive gives them.
std::map<std::string, std::string> wholeData() {
    // Game.cfg gives the path of the level list, so the check reaches Levels.cfg through it. The
    // keys are case-sensitive: a case that changes a file must spell its name exactly as here, or
    // it would add a seventh file.
    return {
        {"Fonts\\fonts.fnt", kHead + "<FONTS> </FONTS>"},
        {"Menu\\sprache.lng", kHead + "<SPRACHE>\r\n\t<TEXTE> </TEXTE>\r\n</SPRACHE>"},
        {"menu\\menu.prt", kHead + "<PARTS> </PARTS>"},
        {"game\\game.prt", kHead + "<PARTS> </PARTS>"},
        {"Game\\Game.cfg",
         kHead + "<GAME>\r\n\t<LEVEL>\r\n\t\t<CFG> \"Game\\Levels.cfg\" </CFG>\r\n\t</LEVEL>\r\n</GAME>"},
        {"Game\\Levels.cfg", kLevels},
    };
}

// Turns the archive's backslashes into slashes, because on a POSIX system a backslash is an
// ordinary character and the whole name would become one file in the working folder.
void writeLoose(const fs::path& work, const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) {
        std::string path = name;
        for (char& c : path)
            if (c == '\\')
                c = '/';
        // The parent folder is made for each file; one that already exists is no error.
        fs::create_directories((work / path).parent_path());
        testsupport::writeFile((work / path).string(), bytes);
    }
}

// The names keep their backslashes here, and the members follow the map's key order.
std::string packed(const std::map<std::string, std::string>& files) {
    std::vector<testsupport::ArchiveMember> members;
    for (const auto& [name, bytes] : files)
        members.push_back({name, bytes});
    return testsupport::archiveImage(members);
}

/// How a case lays its data out in the working folder.
enum class Layout { Loose, Archive, ArchiveAndLoose, FifoArchive, FifoArchiveAndLoose };

// Each case builds its data in a fresh folder, damages it in one place at most, and compares the
// text the check returns. Where loose files lie beside a damaged archive, the archive must still
// be named, although a whole copy of the data is at hand.
TEST(DataCheck, NamesTheFileThatWouldLetTheGamePlayOnWithPartOfItsDataGone) {
    // An empty function leaves the files or the image as they are.
    const struct {
        const char* name;
        /// Changes the whole set before it is written.
        std::function<void(std::map<std::string, std::string>&)> change;
        Layout layout;
        /// The archive's image before it is written (Archive layouts).
        std::function<void(std::string&)> damageArchive;
        /// Empty: the data can be started on.
        const char* named;
    } cases[] = {
        {"the whole set, loose", {}, Layout::Loose, {}, ""},
        {"the whole set, packed", {}, Layout::Archive, {}, ""},
        {"a level list cut to its head",
         [](auto& files) { files["Game\\Levels.cfg"] = kHead + "<"; },
         Layout::Loose,
         {},
         "Game\\Levels.cfg is broken: it holds no configuration tree"},
        {"a level list cut in half",
         [](auto& files) { files["Game\\Levels.cfg"] = kLevels.substr(0, kLevels.size() / 2); },
         Layout::Loose,
         {},
         "Game\\Levels.cfg is broken: it is cut short (it ends before its closing tag)"},
        {"a packed level list cut before its last byte",
         [](auto& files) { files["Game\\Levels.cfg"] = kLevels.substr(0, kLevels.size() - 1); },
         Layout::Archive,
         {},
         "Game\\Levels.cfg is broken in Dunewick.gob: it is cut short"},
        {"a level list without levels",
         [](auto& files) { files["Game\\Levels.cfg"] = kHead + "<LEVELS>\r\n\t<BG> </BG>\r\n</LEVELS>"; },
         Layout::Loose,
         {},
         "Game\\Levels.cfg is broken: it lists no levels"},
        {"a level list with an empty list of levels",
         [](auto& files) {
             // The section for levels is there but has no children, which has to give the same
             // message as a missing section.
             files["Game\\Levels.cfg"] = kHead + "<LEVELS>\r\n\t<LEVEL> </LEVEL>\r\n</LEVELS>";
         },
         Layout::Loose,
         {},
         "Game\\Levels.cfg is broken: it lists no levels"},
        {"a game configuration cut short",
         [](auto& files) { files["Game\\Game.cfg"] = files["Game\\Game.cfg"].substr(0, 40); },
         Layout::Loose,
         {},
         "Game\\Game.cfg is broken: it is cut short"},
        {"an archive whose count claims a table larger than the file, loose files beside it",
         {},
         Layout::ArchiveAndLoose,
         [](std::string& image) { image.replace(4, 4, std::string(4, '\xFF')); },
         "Dunewick.gob is damaged: its table of 4294967295 members runs past the end of the file"},
        {"an archive whose last member runs past its end, loose files beside it",
         {},
         Layout::ArchiveAndLoose,
         [](std::string& image) { image.pop_back(); },
         "Dunewick.gob is damaged: 1 of its 6 members lie past the end of the file"},
        {"a FIFO in the archive's place, loose files beside it", {}, Layout::FifoArchiveAndLoose, {}, ""},
        {"a FIFO in the archive's place and nothing else",
         {},
         Layout::FifoArchive,
         {},
         "Fonts\\fonts.fnt is missing (Dunewick.gob cannot be used: it is not a regular file)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir work;
        // The archive and the data files are opened by relative names, so the case's folder must
        // be the current one. Being declared after the folder, this object goes first and leaves
        // the folder before it is removed.
        testsupport::ScopedCwd cwd(work.path());
        std::map<std::string, std::string> files = wholeData();
        // Calling an empty std::function throws, so it is tested first.
        if (c.change)
            c.change(files);
        // The FIFO layouts are left out: no archive is opened for them, and the check gets a null
        // pointer and has to look at the path itself.
        const bool packedLayout = c.layout == Layout::Archive || c.layout == Layout::ArchiveAndLoose;
        if (packedLayout) {
            std::string image = packed(files);
            // The damage is done to the finished image. Overwriting the four bytes at offset 4
            // with FF makes the member count 4294967295; dropping the last byte leaves one of the
            // six members reaching past the end.
            if (c.damageArchive)
                c.damageArchive(image);
            testsupport::writeFile(work.file("Dunewick.gob"), image);
        }
        if (c.layout == Layout::FifoArchive || c.layout == Layout::FifoArchiveAndLoose) {
            // Opening a FIFO for reading normally blocks until a writer comes, and none comes
            // here, so a check that opened it like a file would hang the test.
            ASSERT_EQ(::mkfifo(work.file("Dunewick.gob").c_str(), 0600), 0);
        }
        if (c.layout == Layout::Loose || c.layout == Layout::ArchiveAndLoose ||
            c.layout == Layout::FifoArchiveAndLoose)
            writeLoose(work.path(), files);
        // The archive as the game's global resources open it.
        std::unique_ptr<GobArchive> archive = packedLayout ? GobArchive::open("Dunewick.gob") : nullptr;
        if (packedLayout) {
            // Even the damaged images open, so it is left to the check to report them.
            ASSERT_NE(archive, nullptr);
        }

        const std::string trouble = checkGameData(archive.get());

        // Searching for an empty text succeeds in any string, so sound data needs its own branch
        // that demands no message at all. The other cases look for a part of the message, which
        // leaves the wording around it free.
        if (std::string(c.named).empty())
            EXPECT_EQ(trouble, "");
        else
            EXPECT_NE(trouble.find(c.named), std::string::npos) << trouble;
    }
}

} // namespace
