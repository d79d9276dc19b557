/*
 * Builds small RIFF images as strings and walks them with the reader, then writes one with the
 * writer and compares it byte for byte with the same kind of image. A walk goes by descents: first
 * into the RIFF, then to a child with the RIFF passed as parent, which bounds the search. Reads
 * that name a chunk stop at its end, and ascending moves past it. The position is shared by these
 * calls, so a second search has to rewind first. Failures come back as a status, and the tests
 * tell a damaged chunk from one that is not there.
 */
#include "platform/audio/Riff.h"
#include "platform/audio/WaveFormat.h"
#include "support/ByteImages.h"
#include "support/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace platform::audio;
using testsupport::chunk;
using testsupport::container;
using testsupport::le32;
using testsupport::TempDir;

namespace {

// The sixteen bytes of a plain "fmt " body, as a string so that they can be joined into the images
// below.
std::string pcmFormat() {
    const auto b = WaveFormat::pcm(1, 8000, 8).toBytes();
    return std::string(b.begin(), b.end());
}

std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// Opens `file` from memory or from a temporary file, as the case asks.
struct Source {
    // Members are destroyed in reverse order, so the reader goes before the directory that held
    // its file.
    TempDir dir;
    RiffReader reader;
    // A gtest ASSERT cannot be used in a constructor, so a failed open is only recorded here and
    // the test goes on.
    Source(const std::string& file, bool fromDisk) {
        if (fromDisk) {
            testsupport::writeFile(dir.file("t.wav"), file);
            EXPECT_TRUE(reader.openFile(dir.file("t.wav")));
        } else {
            reader.openMemory(bytes(file));
        }
    }
};

// The parameter is true for a source on disk and false for one in memory; the expected results are
// the same.
class RiffWalk : public ::testing::TestWithParam<bool> {};

} // namespace

TEST_P(RiffWalk, FindsFormatBehindListAndPadsOddChunks) {
    // An odd-sized LIST before "fmt " and an odd-sized "data": both are skipped by their padded size.
    const std::string file =
        container("RIFF", "WAVE",
                  container("LIST", "INFO", chunk("INAM", "abc")) + chunk("fmt ", pcmFormat()) +
                      chunk("junk", "x") + chunk("data", "12345"));
    Source src(file, GetParam());
    RiffReader& r = src.reader;

    ChunkInfo riff;
    riff.formType = fourCC("WAVE");
    ASSERT_EQ(r.descend(riff, nullptr, RiffFind::Riff), RiffStatus::Ok);
    // The size leaves out the id and the size field. With pad bytes the file is 12 + 24 + 24 + 10
    // + 14 = 84 bytes, so the RIFF's size is 76.
    EXPECT_EQ(riff.size, file.size() - 8);

    // The id set before the call is what the search looks for; the call fills in the size and the
    // place of the data.
    ChunkInfo fmt;
    fmt.id = fourCC("fmt ");
    ASSERT_EQ(r.descend(fmt, &riff, RiffFind::Chunk), RiffStatus::Ok);
    std::uint8_t raw[16] = {};
    ASSERT_EQ(r.read(raw, sizeof raw, &fmt), 16u);
    WaveFormat f;
    ASSERT_TRUE(WaveFormat::parse(raw, sizeof raw, &f));
    EXPECT_EQ(f, WaveFormat::pcm(1, 8000, 8));
    ASSERT_EQ(r.ascend(fmt), RiffStatus::Ok);

    // The data search starts again from the RIFF's first child, as a loader rewinding does.
    ASSERT_TRUE(r.seek(riff.dataOffset + 4));
    ChunkInfo data;
    data.id = fourCC("data");
    // The "junk" chunk holds one byte but takes ten with its header and pad byte. A step of nine
    // would read the next header from the wrong place.
    ASSERT_EQ(r.descend(data, &riff, RiffFind::Chunk), RiffStatus::Ok);
    EXPECT_EQ(data.size, 5u);

    // A read past the data chunk returns only the chunk's bytes, the next one nothing.
    char buf[64] = {};
    EXPECT_EQ(r.read(buf, sizeof buf, &data), 5u);
    EXPECT_EQ(std::string(buf, 5), "12345");
    EXPECT_EQ(r.read(buf, sizeof buf, &data), 0u);

    // Ascending out of the last odd chunk lands at the end of the file (past the pad byte).
    ASSERT_EQ(r.ascend(data), RiffStatus::Ok);
    EXPECT_EQ(r.tell(), std::int64_t(file.size()));
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, RiffWalk, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

// Corrupt stands for a header or size that does not fit, NotFound for a sound walk without a
// match. The size 0x7FFFFFF0 added to the data's offset, 44, exceeds a signed 32-bit number, so
// the bounds check must not wrap. In the case of the parent, 64 bytes follow the RIFF: the 40
// claimed would fit the file, and only the parent's end rules them out.
TEST(RiffReader, RejectsDamagedOrMissingChunks) {
    const std::string fmt = chunk("fmt ", pcmFormat());
    struct Case {
        const char* name;
        // The conversion from a literal stops at its first NUL, so the header cut short is five
        // bytes long: "RIFF" and one byte of the size.
        std::string file;
        const char* find; // chunk id searched inside the RIFF, or nullptr for the RIFF itself
        RiffStatus want;
    } cases[] = {
        {"riff size past end of file", chunk("RIFF", "WAVE" + fmt, 4000), nullptr, RiffStatus::Corrupt},
        {"data size past end of file",
         container("RIFF", "WAVE", fmt + std::string("data") + le32(0x7FFFFFF0) + "abcd"), "data",
         RiffStatus::Corrupt},
        {"data size past its parent",
         container("RIFF", "WAVE", fmt + chunk("data", "abcd", 40)) + std::string(64, '\0'), "data",
         RiffStatus::Corrupt},
        {"header cut short", "RIFF\x10\0", nullptr, RiffStatus::Corrupt},
        {"riff too small for a form type", chunk("RIFF", "WA"), nullptr, RiffStatus::Corrupt},
        {"empty file", "", nullptr, RiffStatus::NotFound},
        {"other form type", container("RIFF", "AVI ", fmt), nullptr, RiffStatus::NotFound},
        {"no data chunk", container("RIFF", "WAVE", fmt), "data", RiffStatus::NotFound},
        {"chunk after the riff is not inside it", container("RIFF", "WAVE", fmt) + chunk("data", "ab"),
         "data", RiffStatus::NotFound},
    };
    for (const auto& c : cases) {
        RiffReader r;
        r.openMemory(bytes(c.file));
        ChunkInfo riff;
        riff.formType = fourCC("WAVE");
        RiffStatus st = r.descend(riff, nullptr, RiffFind::Riff);
        // If the RIFF itself fails, its status is kept and compared, so a child case cannot pass
        // unnoticed without its search.
        if (c.find && st == RiffStatus::Ok) {
            ChunkInfo want;
            want.id = fourCC(c.find[0], c.find[1], c.find[2], c.find[3]);
            st = r.descend(want, &riff, RiffFind::Chunk);
            // The wanted id must survive a failed search as well as a successful one.
            EXPECT_EQ(want.id, fourCC(c.find[0], c.find[1], c.find[2], c.find[3])) << c.name;
        }
        EXPECT_EQ(st, c.want) << c.name;
    }
}

TEST(RiffReader, FormatChunksOfEveryLength) {
    // What a loader sees of short, plain and extended "fmt " chunks.
    WaveFormat adpcm = WaveFormat::pcm(2, 22050, 4);
    adpcm.formatTag = 2;
    // With 32 extra bytes the body is 16 + 2 + 32 = 50 bytes. Cut to 30 it still announces 32
    // extra bytes but holds 12, so parsing must refuse it.
    adpcm.extra.assign(32, 0xAB);
    const auto ext = adpcm.toBytes();
    struct Case {
        const char* name;
        std::string body;
        std::size_t readable; // bytes a 64-byte read inside the chunk returns
        bool parses;
        std::size_t extra;
    } cases[] = {
        {"short", pcmFormat().substr(0, 14), 14, false, 0},
        {"pcm", pcmFormat(), 16, true, 0},
        {"extended", std::string(ext.begin(), ext.end()), 50, true, 32},
        {"extra size larger than the chunk", std::string(ext.begin(), ext.begin() + 30), 30, false, 0},
    };
    for (const auto& c : cases) {
        RiffReader r;
        r.openMemory(bytes(container("RIFF", "WAVE", chunk("fmt ", c.body))));
        ChunkInfo riff, fmt;
        // A blank ChunkInfo and the default arguments are enough here, as the RIFF is the first
        // chunk.
        ASSERT_EQ(r.descend(riff), RiffStatus::Ok) << c.name;
        fmt.id = fourCC("fmt ");
        ASSERT_EQ(r.descend(fmt, &riff, RiffFind::Chunk), RiffStatus::Ok) << c.name;
        // Larger than the longest body, so it is the chunk's end and not the buffer that limits
        // the read.
        std::uint8_t buf[64] = {};
        const std::size_t n = r.read(buf, sizeof buf, &fmt);
        EXPECT_EQ(n, c.readable) << c.name;
        WaveFormat f;
        EXPECT_EQ(WaveFormat::parse(buf, n, &f), c.parses) << c.name;
        if (c.parses) {
            EXPECT_EQ(f.extra.size(), c.extra) << c.name;
        }
    }
}

// In ten bytes, two back from the end is 8. Seeking to 11, or nine back to -1, is refused and
// leaves the position at 8, where a read of four gets the two bytes left.
TEST(RiffReader, SeeksStayInsideTheSource) {
    RiffReader r;
    EXPECT_EQ(r.descend(*std::make_unique<ChunkInfo>()), RiffStatus::NotOpen);
    r.openMemory(bytes("0123456789"));
    EXPECT_TRUE(r.seek(-2, SEEK_END));
    EXPECT_EQ(r.tell(), 8);
    EXPECT_FALSE(r.seek(11));
    EXPECT_FALSE(r.seek(-9, SEEK_CUR));
    EXPECT_EQ(r.tell(), 8);
    char b[4] = {};
    EXPECT_EQ(r.read(b, 4), 2u);
}

TEST(RiffReader, ModuleResourcesAreNeverFound) {
    // Filled beforehand, so the size shows that a failed load does not empty or extend the
    // caller's buffer.
    std::vector<std::uint8_t> out{1, 2, 3};
    EXPECT_FALSE(loadModuleResource("klick.wav", "WAVE", &out));
    EXPECT_EQ(out.size(), 3u);
}

TEST(RiffWriter, AscendFixesSizesAndFoundChunksCanBePatched) {
    TempDir dir;
    const std::string path = dir.file("out.wav");
    {
        RiffWriter w;
        ASSERT_TRUE(w.create(path));
        ChunkInfo riff;
        riff.id = kChunkRiff;
        riff.formType = fourCC("WAVE");
        // The form type is written along with the header: the test never writes "WAVE" itself but
        // expects it in the file. The RIFF is closed last because its size covers the chunks
        // inside it.
        ASSERT_EQ(w.createChunk(riff), RiffStatus::Ok);
        ChunkInfo fmt;
        fmt.id = fourCC("fmt ");
        ASSERT_EQ(w.createChunk(fmt), RiffStatus::Ok);
        const auto f = WaveFormat::pcm(1, 8000, 8).toBytes();
        w.write(f.data(), f.size());
        ASSERT_EQ(w.ascend(fmt), RiffStatus::Ok);
        ChunkInfo fact;
        fact.id = fourCC("fact");
        ASSERT_EQ(w.createChunk(fact), RiffStatus::Ok);
        // A placeholder unlike the final value, so the comparison shows whether the later patch
        // landed. Both values have the same bytes in either byte order.
        const std::uint32_t all = 0xFFFFFFFFu;
        w.write(&all, 4);
        ASSERT_EQ(w.ascend(fact), RiffStatus::Ok);
        ChunkInfo data;
        data.id = fourCC("data");
        ASSERT_EQ(w.createChunk(data), RiffStatus::Ok);
        w.write("abc", 3); // odd: ascend adds the pad byte
        ASSERT_EQ(w.ascend(data), RiffStatus::Ok);
        // The pad byte is in the file but not in the chunk's size.
        EXPECT_EQ(data.size, 3u);
        ASSERT_EQ(w.ascend(riff), RiffStatus::Ok);

        // Find "fact" again and overwrite its value.
        ASSERT_TRUE(w.seek(0));
        // The search runs forward from the current position, which was at the end of the file
        // before the rewind.
        ChunkInfo again;
        ASSERT_EQ(w.descend(again), RiffStatus::Ok);
        ChunkInfo factAgain;
        factAgain.id = fourCC("fact");
        ASSERT_EQ(w.descend(factAgain, &again, RiffFind::Chunk), RiffStatus::Ok);
        // The descent stops at the first data byte, so writing the same four bytes' length
        // replaces the value and leaves the chunks behind it in place.
        const std::uint32_t zero = 0;
        EXPECT_EQ(w.write(&zero, 4), 4u);
        ASSERT_EQ(w.ascend(factAgain), RiffStatus::Ok);
        EXPECT_TRUE(w.close());
    }
    // Comparing the whole file checks the sizes, the pad byte and that the patch touched nothing
    // else.
    const std::string want =
        container("RIFF", "WAVE", chunk("fmt ", pcmFormat()) + chunk("fact", le32(0)) + chunk("data", "abc"));
    EXPECT_EQ(testsupport::readFile(path), want);
}
