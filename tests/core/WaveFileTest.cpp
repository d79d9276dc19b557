// WAVE files built byte by byte: which layouts open, what the format record holds, how much a
// read gives, the archive and module-resource paths, the writer's round trip and the in-memory
// source.
#include "core/WaveFile.h"
#include "SoundTestSupport.h"
#include "core/GobArchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace soundtest;
namespace audio = platform::audio;
using testsupport::TempDir;

// Copies the whole range, so zero bytes inside the file image are kept.
std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

// A non-PCM format record: tag 2 with `extra` extra bytes announced and `given` present.
std::string adpcmFormat(std::uint16_t extra, std::size_t given) {
    // The 16 bytes common to all wave formats: tag, channels, sample rate, bytes per second, block
    // size and bits per sample.
    const std::string base = le16(2) + le16(1) + le32(8000) + le32(4096) + le16(256) + le16(4);
    // Announced and present sizes are separate so that a record can promise more than it holds, as
    // with 32 announced and 10 given.
    return base + le16(extra) + std::string(given, '\x07');
}

// extraBytes and dataSize count only for files that open; the refused ones carry 0 there.
struct OpenCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string file;
    HRESULT result;
    std::size_t extraBytes;
    std::uint32_t dataSize;
};

class WaveOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(WaveOpen, OpensOnlyWellFormedFilesAndKeepsTheWholeFormatRecord) {
    const OpenCase& c = GetParam();
    WaveFile wave;
    ASSERT_EQ(wave.openFromBytes(bytesOf(c.file)), c.result);
    // A refused file has no format or size to look at.
    if (c.result != S_OK)
        return;
    ASSERT_NE(wave.getFormat(), nullptr);
    EXPECT_EQ(wave.getFormat()->extra.size(), c.extraBytes);
    // The size is that of the data chunk alone, without headers or other chunks.
    EXPECT_EQ(wave.getSize(), c.dataSize);
}

// The plain 16-byte record; cut to 14 bytes below, it is too short to be a format at all.
const std::string kPcm = formatBytes(audio::WaveFormat::pcm(1, 8000, 8));

// Unrelated chunks before or between format and data are passed over. Where chunk gets a third
// argument, that is the size written into the header in place of the real one. The non-PCM record
// cut to 16 bytes loses its extra size field, which only PCM may lack, and the plain file cut at
// 30 bytes ends inside the format record, which runs from byte 20 to 36.
INSTANTIATE_TEST_SUITE_P(
    Layouts, WaveOpen,
    ::testing::Values(
        OpenCase{"Plain", wav("abcdef"), S_OK, 0, 6},
        OpenCase{
            "ListBeforeFormat",
            riff("WAVE", chunk("LIST", "INFOICMT\x03\0\0\0abc") + chunk("fmt ", kPcm) + chunk("data", "xyz")),
            S_OK, 0, 3},
        OpenCase{"FactBetweenFormatAndData",
                 riff("WAVE", chunk("fmt ", kPcm) + chunk("fact", le32(4)) + chunk("data", "1234")), S_OK, 0,
                 4},
        OpenCase{"PcmWithExtraSizeZero", riff("WAVE", chunk("fmt ", kPcm + le16(0)) + chunk("data", "ab")),
                 S_OK, 0, 2},
        OpenCase{"NonPcmWithExtraBytes",
                 riff("WAVE", chunk("fmt ", adpcmFormat(32, 32)) + chunk("data", "ab")), S_OK, 32, 2},
        OpenCase{"ShortFormat", riff("WAVE", chunk("fmt ", kPcm.substr(0, 14)) + chunk("data", "ab")), E_FAIL,
                 0, 0},
        OpenCase{"NonPcmWithoutExtraSize",
                 riff("WAVE", chunk("fmt ", adpcmFormat(0, 0).substr(0, 16)) + chunk("data", "ab")), E_FAIL,
                 0, 0},
        OpenCase{"ExtraBytesCutShort", riff("WAVE", chunk("fmt ", adpcmFormat(32, 10)) + chunk("data", "ab")),
                 E_FAIL, 0, 0},
        OpenCase{"OtherFormType", riff("AVI ", chunk("fmt ", kPcm) + chunk("data", "ab")), E_FAIL, 0, 0},
        OpenCase{"NoRiff", chunk("LIST", "WAVE" + chunk("fmt ", kPcm)), E_FAIL, 0, 0},
        OpenCase{"NoFormat", riff("WAVE", chunk("data", "ab")), E_FAIL, 0, 0},
        OpenCase{"NoData", riff("WAVE", chunk("fmt ", kPcm)), E_FAIL, 0, 0},
        OpenCase{"DataSizePastTheEnd", riff("WAVE", chunk("fmt ", kPcm) + chunk("data", "ab", 0x7FFFFFF0)),
                 E_FAIL, 0, 0},
        // A RIFF size past the end (a writer's slip, or a streaming writer's 0xFFFFFFFF) ends with
        // the file; the chunks inside are still checked against that end.
        OpenCase{"RiffSizePastTheEnd",
                 chunk("RIFF", "WAVE" + chunk("fmt ", kPcm) + chunk("data", "ab"), 100000), S_OK, 0, 2},
        OpenCase{"RiffSizeAllOnes",
                 chunk("RIFF", "WAVE" + chunk("fmt ", kPcm) + chunk("data", "ab"), 0xFFFFFFFF), S_OK, 0, 2},
        OpenCase{"RiffAndDataSizesPastTheEnd",
                 chunk("RIFF", "WAVE" + chunk("fmt ", kPcm) + chunk("data", "ab", 5000), 100000), E_FAIL, 0,
                 0},
        OpenCase{"RiffSizePastTheEndOfOtherForm",
                 chunk("RIFF", "AVI " + chunk("fmt ", kPcm) + chunk("data", "ab"), 100000), E_FAIL, 0, 0},
        OpenCase{"CutInsideHeader", wav("abcd").substr(0, 30), E_FAIL, 0, 0},
        OpenCase{"Empty", std::string(), E_FAIL, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WaveRead, StopsAtTheEndOfTheDataChunkAndRewinds) {
    // A chunk after the data must never be read as samples.
    const std::string file =
        riff("WAVE", chunk("fmt ", kPcm) + chunk("data", "0123456789") + chunk("LIST", "INFOjunk"));
    WaveFile wave;
    ASSERT_EQ(wave.openFromBytes(bytesOf(file)), S_OK);
    std::uint8_t buf[64] = {};
    // Starts with a value no read here gives, so a count left unset would show.
    std::uint32_t got = 99;
    ASSERT_EQ(wave.read(buf, 4, &got), S_OK);
    EXPECT_EQ(got, 4u);
    // Asks for 64 with 6 of the 10 bytes left: a short read still succeeds, and only the count
    // tells how much of the buffer is valid.
    ASSERT_EQ(wave.read(buf, sizeof buf, &got), S_OK);
    EXPECT_EQ(got, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "456789");
    // At the end a read gives S_OK with 0 bytes, not an error, so a caller's loop has to watch the
    // count.
    ASSERT_EQ(wave.read(buf, sizeof buf, &got), S_OK);
    EXPECT_EQ(got, 0u);

    // Goes back to the first sample, not to the start of the file, as the next read shows.
    ASSERT_EQ(wave.resetFile(), S_OK);
    ASSERT_EQ(wave.read(buf, sizeof buf, &got), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), got), "0123456789");
}

TEST(WaveRead, ArgumentAndStateErrors) {
    WaveFile wave;
    std::uint8_t buf[4] = {};
    std::uint32_t got = 0;
    EXPECT_EQ(wave.read(buf, 4, &got), kWaveNotOpen);
    EXPECT_EQ(wave.open(nullptr, nullptr, WaveFile::kModeRead), E_INVALIDARG);
    // A missing archive is a plain failure, while a missing name is an invalid argument, even when
    // the archive is missing too.
    EXPECT_EQ(wave.openFromArchive(nullptr, "a.wav"), E_FAIL);
    EXPECT_EQ(wave.openFromArchive(nullptr, nullptr), E_INVALIDARG);
    // Open from here on, so the next two errors can come only from the null arguments.
    ASSERT_EQ(wave.openFromBytes(bytesOf(wav("ab"))), S_OK);
    EXPECT_EQ(wave.read(nullptr, 4, &got), E_INVALIDARG);
    EXPECT_EQ(wave.read(buf, 4, nullptr), E_INVALIDARG);
    // Open for reading only, so for writing the file counts as not open.
    EXPECT_EQ(wave.write(1, buf, &got), kWaveNotOpen);
}

TEST(WaveRead, LooseFileByGameSpellingAndNoResourceFallback) {
    TempDir dir;
    testsupport::writeFile(dir.file("Sound/klick.wav"), wav("abc"));
    // Declared after the folder and so undone first: the working directory is left before the
    // folder goes.
    testsupport::ScopedCwd cwd(dir.path());
    WaveFile wave;
    // Neither upper and lower case nor the backslash has to match the name on disk.
    ASSERT_EQ(wave.open("sound\\KLICK.wav", nullptr, WaveFile::kModeRead), S_OK);
    EXPECT_EQ(wave.getSize(), 3u);
    // A missing file looks for a module resource, and there are none.
    EXPECT_EQ(wave.open("Sound\\none.wav", nullptr, WaveFile::kModeRead), E_FAIL);
}

TEST(WaveRead, ArchiveMemberWithoutFallbackToLooseFiles) {
    TempDir dir;
    testsupport::writeFile(dir.file("t.gob"), archiveImage({{"Sound\\a.wav", wav("archived")}}));
    testsupport::writeFile(dir.file("Sound/b.wav"), wav("loose"));
    testsupport::ScopedCwd cwd(dir.path());
    auto archive = GobArchive::open(dir.file("t.gob"));
    ASSERT_TRUE(archive);

    WaveFile wave;
    // Member names are matched just as loosely, here with a slash for the stored backslash and
    // other case.
    ASSERT_EQ(wave.openFromArchive(archive.get(), "sound/A.WAV"), S_OK);
    std::uint8_t buf[16] = {};
    std::uint32_t got = 0;
    ASSERT_EQ(wave.read(buf, sizeof buf, &got), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), got), "archived");
    // This file does exist under the working directory; an open from an archive must not find it
    // there.
    EXPECT_EQ(wave.openFromArchive(archive.get(), "Sound\\b.wav"), E_FAIL);
}

TEST(WaveWrite, RoundTripFixesSizesAndTheSampleCount) {
    struct Case {
        audio::WaveFormat format;
        // 16 for PCM, which is written without the extra size field; otherwise 18 plus the extra
        // bytes.
        std::size_t fmtChunkBytes;
    };
    audio::WaveFormat adpcm = audio::WaveFormat::pcm(1, 8000, 4);
    // The tag makes this a non-PCM format, so the extra bytes and their size are written too.
    adpcm.formatTag = 2;
    adpcm.extra = {1, 2, 3, 4};
    const Case cases[] = {{audio::WaveFormat::pcm(2, 22050, 16), 16}, {adpcm, 18 + 4}};
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.file("out.wav");
        const std::string samples = "odd-length samples";
        {
            // In a block of its own, so that the writer is closed and gone before the file is read
            // back.
            WaveFile writer;
            ASSERT_EQ(writer.open(path.c_str(), &c.format, WaveFile::kModeWrite), S_OK);
            std::uint32_t written = 0;
            ASSERT_EQ(writer.write(std::uint32_t(samples.size()),
                                   reinterpret_cast<const std::uint8_t*>(samples.data()), &written),
                      S_OK);
            EXPECT_EQ(written, samples.size());
            // How much data there is becomes final only here, so the file is compared after close
            // and not before.
            ASSERT_EQ(writer.close(), S_OK);
        }
        const std::string file = testsupport::readFile(path);
        // The writer puts a fact chunk with a count of 0 between format and data, for PCM as well.
        const std::string expected = riff("WAVE", chunk("fmt ", formatBytes(c.format)) +
                                                      chunk("fact", le32(0)) + chunk("data", samples));
        EXPECT_EQ(file, expected) << c.fmtChunkBytes;
        // The size field of the format chunk: 12 bytes of RIFF header and 4 of chunk name come
        // before it.
        EXPECT_EQ(file.substr(16, 4), le32(std::uint32_t(c.fmtChunkBytes)));

        WaveFile reader;
        ASSERT_EQ(reader.open(path.c_str(), nullptr, WaveFile::kModeRead), S_OK);
        // Compares the whole record, the four extra bytes of the second case included.
        EXPECT_EQ(*reader.getFormat(), c.format);
        EXPECT_EQ(reader.getSize(), samples.size());
    }
}

TEST(WaveMemory, ReadsConsecutiveBytesAndRefusesWriting) {
    const std::string samples = "0123456789";
    const auto format = audio::WaveFormat::pcm(1, 8000, 8);
    const auto* data = reinterpret_cast<const std::uint8_t*>(samples.data());
    WaveFile wave;
    // Refused when opening, and the same object can still be opened for reading afterwards.
    EXPECT_EQ(wave.openFromMemory(data, 10, &format, WaveFile::kModeWrite), E_NOTIMPL);
    ASSERT_EQ(wave.openFromMemory(data, 10, &format, WaveFile::kModeRead), S_OK);
    // The caller's own format is handed back, not a copy, so it has to outlive its use through the
    // wave.
    EXPECT_EQ(wave.getFormat(), &format);
    EXPECT_EQ(wave.getSize(), 10u);
    std::uint8_t buf[8] = {};
    std::uint32_t got = 0;
    ASSERT_EQ(wave.read(buf, 6, &got), S_OK);
    // Asks for 8 with 4 left after the first 6, so it gives the rest and a count of 4.
    ASSERT_EQ(wave.read(buf, 8, &got), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), got), "6789");
    // A memory source answers that writing is not supported, where a file opened for reading gives
    // kWaveNotOpen.
    EXPECT_EQ(wave.write(1, buf, &got), E_NOTIMPL);
}

} // namespace
