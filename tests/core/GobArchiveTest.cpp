/*
 * Writes small archive images to a temporary folder, opens them and checks which names are served,
 * which files are refused and with what reason, and what extraction leaves on disk. Most tests go
 * through one fixture, which turns an image into an open archive and each lookup into a plain
 * string, so that a miss compares like data. Lookups go back to the archive file after opening, so
 * that file has to stay in place while its archive is queried. The last test runs the packing tool
 * on a copied folder and reads the result back, tying the writer and the reader together.
 */
#include "core/GobArchive.h"
#include "TreeDump.h"
#include "core/Node.h"
#include "platform/base/Files.h"
#include "support/ByteImages.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testsupport::archiveImage;
using testsupport::fixture;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

class ArchiveTest : public ::testing::Test {
protected:
    // Every call writes the same test.gob, so a second call in one test replaces the file under an
    // archive opened earlier. Finish querying one image before opening the next.
    std::unique_ptr<GobArchive> openImage(const std::string& image) {
        writeFile(dir.file("test.gob"), image);
        return GobArchive::open(dir.file("test.gob"));
    }
    // The member's bytes, or "(absent)".
    static std::string member(GobArchive* archive, const std::string& name) {
        // A null archive gives the same text as a miss, so a failed open shows up as a wrong
        // string and not as a null dereference.
        auto bytes = archive ? archive->readMember(name) : std::nullopt;
        return bytes ? std::string(bytes->begin(), bytes->end()) : "(absent)";
    }
    TempDir dir;
};

} // namespace

TEST_F(ArchiveTest, NamesAreServedInAnyCaseAndSeparatorSpelling) {
    auto archive = openImage(archiveImage({{"Menu\\splash_1024x768.jpg", "JPEG"},
                                           {"Menu\\sprache.lng", "LANG"},
                                           {"Effekte\\PostEffects.efx", "EFX"}}));
    ASSERT_NE(archive, nullptr);
    // Case is ignored and a run of separators counts as one, but the whole name must match: a
    // missing extension, a missing folder or one extra letter is a miss.
    struct Case {
        const char* name;
        const char* want;
    } cases[] = {
        {"Menu\\splash_1024x768.jpg", "JPEG"},
        {"MENU\\SPLASH_1024X768.JPG", "JPEG"},
        {"menu/splash_1024x768.jpg", "JPEG"},
        {"Menu//sprache.lng", "LANG"},
        {"Menu\\\\\\sprache.lng", "LANG"},
        {"effekte/posteffects.EFX", "EFX"},
        {"Menu\\sprache", "(absent)"},
        {"sprache.lng", "(absent)"},
        {"", "(absent)"},
        {"Menu\\sprache.lngx", "(absent)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(member(archive.get(), c.name), c.want) << c.name;

    // On success find returns the archive it was given and puts the member's length in size, here
    // 3 for "EFX". Starting from 0 shows that the call set it.
    std::uint32_t size = 0;
    EXPECT_EQ(GobArchive::find(archive.get(), "Effekte\\PostEffects.efx", &size), archive.get());
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(GobArchive::find(nullptr, "Effekte\\PostEffects.efx", &size), nullptr);
}

TEST_F(ArchiveTest, TheFirstOfTwoEqualNamesIsServedAndAMissAffectsNothing) {
    // "A.TXT" and "a.txt" are the same name to the lookup. The miss is asked for first, so the
    // hits after it show that it left nothing behind.
    auto archive = openImage(archiveImage({{"a.txt", "first"}, {"b.txt", "bee"}, {"A.TXT", "second"}}));
    EXPECT_EQ(member(archive.get(), "missing.txt"), "(absent)");
    EXPECT_EQ(member(archive.get(), "a.txt"), "first");
    EXPECT_EQ(member(archive.get(), "b.txt"), "bee");
    EXPECT_EQ(member(archive.get(), "A.txt"), "first");
}

TEST_F(ArchiveTest, EveryMemberOfALargeTableIsFoundAndTheFirstOfEachNameWins) {
    // Enough names to grow the index many times; each one comes back in another spelling with
    // other data, and only the first must ever be served.
    constexpr int kNames = 5000;
    std::vector<testsupport::ArchiveMember> entries;
    for (int i = 0; i < kNames; ++i)
        entries.push_back({"Dir\\File" + std::to_string(i) + ".dat", "first" + std::to_string(i)});
    // "dir//FILE7.DAT" equals "Dir\File7.dat" once case and separators are evened out, so the
    // table holds 10000 entries but the index only 5000 names.
    for (int i = 0; i < kNames; ++i)
        entries.push_back({"dir//FILE" + std::to_string(i) + ".DAT", "later" + std::to_string(i)});
    auto archive = openImage(archiveImage(entries));
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->indexedNames(), std::size_t(kNames));
    for (int i = 0; i < kNames; ++i)
        ASSERT_EQ(member(archive.get(), "dir/file" + std::to_string(i) + ".dat"),
                  "first" + std::to_string(i));
    // The numbers run from 0 to 4999, so File5000 is the first name that was never added.
    EXPECT_EQ(member(archive.get(), "Dir\\File" + std::to_string(kNames) + ".dat"), "(absent)");
}

TEST_F(ArchiveTest, NameFieldLengths) {
    const std::string longest(259, 'n');                          // the 260th byte is the terminating zero
    // These 260 characters fill the field to its last byte, so the reader must stop at the field's
    // end and not search on for a zero.
    const std::string unterminated = std::string(259, 'u') + "v"; // no zero in the field
    auto archive = openImage(archiveImage({{longest, "fits"}, {unterminated, "whole field"}}));
    EXPECT_EQ(member(archive.get(), longest), "fits");
    EXPECT_EQ(member(archive.get(), unterminated), "whole field");
    // A request longer than the field must not be cut to 260 characters and then match.
    EXPECT_EQ(member(archive.get(), unterminated + "more"), "(absent)");
}

// Each refusal says what the file is, so that the player is never told of a file they can see
// that it is missing.
TEST_F(ArchiveTest, FilesThatAreNoArchiveAreRefusedSayingWhy) {
    // Each case makes its own path, named after what it holds. The FIFO has no writer, so a plain
    // blocking open for reading would hang the test; it has to be refused by its type first.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* why;
    } cases[] = {
        {"count 0",
         [](const std::string& p) {
             // The second argument replaces the count stored in the image, while the member itself
             // is still there.
             writeFile(p, archiveImage({{"a", "x"}}, 0));
         },
         "its table lists no members"},
        {"wrong magic",
         [](const std::string& p) {
             writeFile(p, "GOC" + archiveImage({{"a", "x"}}).substr(3));
         },
         "it does not start with the archive mark"},
        {"shorter than the header", [](const std::string& p) { writeFile(p, std::string("GOB\0\1\0", 6)); },
         "it is cut short inside its header (6 bytes)"},
        {"empty", [](const std::string& p) { writeFile(p, ""); }, "it is empty"},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "it is not a regular file"},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, "it is a folder"},
        {"nothing", [](const std::string&) {}, "there is no such file"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(std::string(c.what) + ".gob");
        c.make(path);
        std::string why;
        EXPECT_EQ(GobArchive::open(path, &why), nullptr) << c.what;
        // The reason is searched for inside the message, which leaves room for other text around
        // it.
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    }
}

TEST_F(ArchiveTest, BrokenTablesServeOnlyWhatTheFileHolds) {
    // Data running past the end of the file: absent, and a later good duplicate is served.
    auto pastEnd = openImage(archiveImage({{"far", "abc", 1000, 0}, {"far", "ok"}, {"big", "abc", 0, 1}}));
    EXPECT_EQ(member(pastEnd.get(), "big"), "(absent)");
    EXPECT_EQ(member(pastEnd.get(), "far"), "ok");

    // A count far beyond the table: lookups stop at the end of the file.
    auto overCount = openImage(archiveImage({{"one", "1"}, {"two", "2"}}, 0x7FFFFFFF));
    ASSERT_NE(overCount, nullptr);
    EXPECT_EQ(member(overCount.get(), "two"), "2");
    EXPECT_EQ(member(overCount.get(), "three"), "(absent)");

    // The file shrank after opening: the header no longer matches.
    auto shrunk = openImage(archiveImage({{"one", "1"}}));
    writeFile(dir.file("test.gob"), "GO");
    EXPECT_EQ(member(shrunk.get(), "one"), "(absent)");
}

TEST_F(ArchiveTest, ExtractionAndTemporaryFiles) {
    // The explicit length 7 keeps the zero byte and the CR LF in the data; a cut at the zero or a
    // line end conversion would show in the comparison.
    auto archive = openImage(archiveImage({{"Sound\\klick.wav", std::string("RIFF\0\r\n", 7)}}));
    std::string path = GobArchive::extract(archive.get(), "sound/KLICK.wav", dir.file("out.wav"));
    EXPECT_EQ(path, dir.file("out.wav"));
    EXPECT_EQ(readFile(path), std::string("RIFF\0\r\n", 7));
    // The caller's string is cleared along with the deletion, so the path must be used before this
    // call.
    GobArchive::removeExtracted(path);
    EXPECT_TRUE(path.empty());
    EXPECT_FALSE(platform::fileExists(dir.file("out.wav")));
    EXPECT_EQ(GobArchive::extract(archive.get(), "Sound\\none.wav", dir.file("none.wav")), "");
    // The member exists but the target folder does not: extraction creates no folders and reports
    // failure with an empty path.
    EXPECT_EQ(GobArchive::extract(archive.get(), "Sound\\klick.wav", dir.file("no/such/dir.wav")), "");

    GobTempFile temp(dir.path());
    // A failed open leaves the object usable, as the next call on it shows.
    EXPECT_EQ(temp.open("Sound\\none.wav", archive.get()), nullptr);
    platform::File* f = temp.open("Sound\\klick.wav", archive.get());
    ASSERT_NE(f, nullptr);
    // Keep a copy of the path, because close() deletes the file and empties the stored one.
    const std::string tempPath = temp.getPath();
    EXPECT_EQ(std::filesystem::path(tempPath).extension(), ".tmp");
    char buf[16] = {};
    EXPECT_EQ(f->read(buf, sizeof buf), 7u);
    temp.close();
    EXPECT_FALSE(platform::fileExists(tempPath));
    EXPECT_TRUE(temp.getPath().empty());
}

TEST(GobPack, PackedFolderIsReadBackByFind) {
    TempDir dir;
    const std::string src = dir.file("data");
    // The test adds files and packs into this folder, so it works on a copy and leaves the fixture
    // as it was.
    std::filesystem::copy(fixture("core/pack"), src, std::filesystem::copy_options::recursive);
    writeFile(src + "/Logs/Game_Log.txt", "log lines are never packed");
    const std::string gob = src + "/Dunewick.gob";
    // The output lies inside the folder being packed, so the tool must leave it out of its own
    // archive.
    writeFile(gob, "an old archive in the same folder");
    // "logs" is given in lower case to show that an exclusion ignores case and covers a whole
    // folder.
    const std::string cmd = std::string(DW_TOOLS_DIR) + "/gobpack '" + src + "' '" + gob +
                            "' --exclude Musik/game.mp3 --exclude logs > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    auto archive = GobArchive::open(gob);
    ASSERT_NE(archive, nullptr);
    for (const char* name : {"Game\\Game.cfg", "Menu\\splash_1024x768.jpg", "Menu\\sprache.lng"}) {
        std::string path = std::string(fixture("core/pack/")) + name;
        // Members are named with backslashes, while the fixture on disk needs forward slashes.
        std::replace(path.begin(), path.end(), '\\', '/');
        auto bytes = archive->readMember(name);
        ASSERT_TRUE(bytes) << name;
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), readFile(path)) << name;
    }
    for (const char* name : {"Musik\\game.mp3", "Logs\\Game_Log.txt", "Dunewick.gob"})
        EXPECT_FALSE(archive->readMember(name)) << name;

    // A tree file gives the same tree from the archive (CR LF kept) as from disk.
    auto fromArchive = Node::load("game/game.cfg", archive.get());
    auto fromDisk = Node::load(fixture("core/pack/Game/Game.cfg"), nullptr);
    ASSERT_NE(fromArchive, nullptr);
    EXPECT_EQ(describe(fromArchive.get()), describe(fromDisk.get()));
    EXPECT_EQ(fromArchive->getName(), "Game");
}
