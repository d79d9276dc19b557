// Image files: decoding of every PNG colour type, JPEG, BMP and TGA; the power-of-two padding of
// textures; malformed files failing cleanly; PNG saving.
#include "platform/GpuTestSupport.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/gpu/Image.h"
#include "support/TestSupport.h"

#include <png.h>

#include <cstdio>
#include <jpeglib.h>

using namespace gputest;

namespace {

/// PNG bytes of an RGBA picture in the given layout (the simplified writer of libpng converts).
std::vector<std::uint8_t> pngBytes(const std::vector<std::uint32_t>& argb, int w, int h, png_uint_32 format) {
    // Input in memory order B G R A, i.e. our 0xAARRGGBB words.
    png_image img{};
    // libpng refuses a picture whose version field is not set, so it goes in before any call.
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(w);
    img.height = png_uint_32(h);
    img.format = format;
    std::vector<std::uint8_t> converted;
    // Counts bytes for each stored pixel: 1 for gray, 2 for gray with alpha, 3 or 4 for colour. It
    // is read only in the branch without a palette.
    const int channels = PNG_IMAGE_PIXEL_CHANNELS(format);
    std::vector<std::uint8_t> colormap;
    std::vector<std::uint8_t> indices;
    const void* buffer = nullptr;
    if (format & PNG_FORMAT_FLAG_COLORMAP) {
        // A palette of the distinct colours, stored B G R A.
        std::vector<std::uint32_t> palette;
        // Builds the palette in order of first appearance. The colours FF102030, 00000000,
        // FF102030, 80A0B0C0 give three entries and the indices 0, 1, 0, 2. An index is one byte,
        // so a picture may hold at most 256 distinct colours.
        for (std::uint32_t c : argb) {
            auto it = std::find(palette.begin(), palette.end(), c);
            if (it == palette.end())
                palette.push_back(c);
            // Searched again because push_back may have moved the palette and left the iterator
            // dangling.
            indices.push_back(std::uint8_t(std::find(palette.begin(), palette.end(), c) - palette.begin()));
        }
        // The shift takes the lowest byte first, so 0x80A0B0C0 is stored as C0 B0 A0 80, the B G R
        // A order the colormap format asks for.
        for (std::uint32_t c : palette)
            for (int k = 0; k < 4; ++k)
                colormap.push_back(std::uint8_t(c >> (8 * k)));
        img.colormap_entries = png_uint_32(palette.size());
        buffer = indices.data();
    } else {
        for (std::uint32_t c : argb) {
            const std::uint8_t b = std::uint8_t(c), g = std::uint8_t(c >> 8), r = std::uint8_t(c >> 16),
                               a = std::uint8_t(c >> 24);
            // A gray picture takes its level from the green byte alone; red and blue are dropped.
            // That is why 0xFF0080FF in the gray case is expected back as 0xFF808080.
            if (channels == 1)
                converted.push_back(g);
            else if (channels == 2) {
                converted.push_back(g);
                converted.push_back(a);
            } else {
                converted.push_back(b);
                converted.push_back(g);
                converted.push_back(r);
                if (channels == 4)
                    converted.push_back(a);
            }
        }
        buffer = converted.data();
    }
    // Two passes: with no output buffer libpng only reports the size needed, then the second call
    // writes into a buffer of that size. A row stride of 0 means tightly packed rows, which is how
    // both buffers above are filled.
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, buffer, 0,
                                          colormap.empty() ? nullptr : colormap.data()));
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, buffer, 0,
                                          colormap.empty() ? nullptr : colormap.data()));
    // The second call sets size to the bytes really written, so anything left over is cut off.
    out.resize(size);
    return out;
}

// Encodes a picture of one flat colour, which keeps the loss of JPEG small enough to compare with
// a narrow tolerance. With gray set, only g is used, as the level.
std::vector<std::uint8_t> jpegBytes(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, bool gray) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error manager must be in place before jpeg_create_compress, which already reports
    // through it. The standard one ends the process on a fatal error, so no return codes are
    // checked here.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 the library allocates the output itself and grows it as
    // needed. mem and size can be relied on only after jpeg_finish_compress.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = gray ? 1 : 3;
    c.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so the colour space is set before this call, and the
    // quality after it, since the defaults would overwrite it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<std::uint8_t> row;
    for (int x = 0; x < w; ++x) {
        if (gray)
            row.push_back(g);
        else {
            row.push_back(r);
            row.push_back(g);
            row.push_back(b);
        }
    }
    // One row serves for all scanlines. The library advances next_scanline itself, which is what
    // ends the loop.
    while (c.next_scanline < c.image_height) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<std::uint8_t> out(mem, mem + size);
    jpeg_destroy_compress(&c);
    // Destroying the compressor frees its own memory but not the output buffer, which belongs to
    // the caller and comes from malloc. The bytes have been copied to out by now.
    std::free(mem);
    return out;
}

// Low byte first, as BMP and TGA headers store their numbers: 0x0128 becomes 28 01. put32 builds
// on this and writes the low half first.
void put16(std::vector<std::uint8_t>& v, unsigned x) {
    v.push_back(std::uint8_t(x));
    v.push_back(std::uint8_t(x >> 8));
}
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

/// A 2x2 BMP, bottom-up, 24 bits: rows padded to 4 bytes.
std::vector<std::uint8_t> bmp24() {
    std::vector<std::uint8_t> v = {'B', 'M'};
    // File size: 14 bytes of file header, 40 of info header and 16 of pixels. A row of two pixels
    // takes 6 bytes and is padded to 8, and there are two rows.
    put32(v, 14 + 40 + 16);
    put32(v, 0);
    put32(v, 14 + 40);
    put32(v, 40);
    // Width, then height, at byte offsets 18 and 22. The positive height is what makes the rows
    // run bottom-up. The malformed cases overwrite the width by its offset, so the header layout
    // must stay as it is.
    put32(v, 2);
    put32(v, 2);
    put16(v, 1);
    put16(v, 24);
    // Compression, image size, the two resolutions and the two colour counts, all zero:
    // uncompressed, with no palette.
    for (int i = 0; i < 6; ++i)
        put32(v, 0);
    // bottom row first: (0,1) blue, (1,1) green; then top row: (0,0) red, (1,0) white
    const std::uint8_t rows[2][8] = {{255, 0, 0, 0, 255, 0, 0, 0}, {0, 0, 255, 255, 255, 255, 0, 0}};
    for (const auto& r : rows)
        v.insert(v.end(), r, r + 8);
    return v;
}

/// A 3x1 BMP with an 8-bit palette.
std::vector<std::uint8_t> bmp8() {
    std::vector<std::uint8_t> v = {'B', 'M'};
    // The file size is left at zero, and the decoder is expected to accept that. The pixel offset
    // below does count: 14 + 40 + 8 = 62 skips the two palette entries.
    put32(v, 0);
    put32(v, 0);
    put32(v, 14 + 40 + 8);
    put32(v, 40);
    put32(v, 3);
    put32(v, 1);
    put16(v, 1);
    put16(v, 8);
    put32(v, 0);
    put32(v, 0);
    put32(v, 0);
    put32(v, 0);
    put32(v, 2); // colours used
    put32(v, 0);
    // Entries are B G R and an unused byte, so entry 0 decodes to 0xFF302010 and entry 1 to
    // 0xFFC0B0A0. The unused zero must not be taken for alpha.
    const std::uint8_t pal[8] = {0x10, 0x20, 0x30, 0, 0xA0, 0xB0, 0xC0, 0};
    v.insert(v.end(), pal, pal + 8);
    // Indices for three pixels and one byte of padding to fill the row to 4 bytes.
    const std::uint8_t px[4] = {1, 0, 1, 0};
    v.insert(v.end(), px, px + 4);
    return v;
}

/// A 3x2 RLE TGA, 32 bits, top-left origin: a run of three, then three raw pixels.
std::vector<std::uint8_t> tgaRle() {
    // Type 10 is run-length coded true colour. These 12 bytes, two 16-bit sizes, the depth and the
    // descriptor make up the 18-byte header.
    std::vector<std::uint8_t> v = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(v, 3);
    put16(v, 2);
    v.push_back(32);
    // The descriptor: the low four bits give 8 alpha bits, and bit 0x20 puts the first row at the
    // top.
    v.push_back(0x28);
    // A packet byte at offset 18. The high bit marks a run and the low seven bits hold the count
    // less one, so 0x82 repeats the next pixel three times; 0x02 further down announces three raw
    // pixels.
    v.push_back(0x82);
    const std::uint8_t run[4] = {0x30, 0x20, 0x10, 0x80};
    v.insert(v.end(), run, run + 4);
    v.push_back(0x02);
    const std::uint8_t raw[12] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 0};
    v.insert(v.end(), raw, raw + 12);
    return v;
}

// The colour depends on both coordinates, so rows that are swapped, shifted or read with the wrong
// stride do not compare equal.
std::vector<std::uint32_t> gradient(int w, int h) {
    std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                platform::makeArgb(255, unsigned(x), unsigned(y), unsigned(x + y));
    return px;
}

} // namespace

// ---- Decoding ---------------------------------------------------------------------------------

struct PngCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    png_uint_32 format;
    std::vector<std::uint32_t> pixels; // 2x2
    // What decodeImage should return, as 0xAARRGGBB words. It differs from pixels where the format
    // drops a channel.
    std::vector<std::uint32_t> expected;
    bool hasAlpha;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const PngCase& c, std::ostream* os) {
    *os << c.name;
}

class ImagePngTest : public ::testing::TestWithParam<PngCase> {};

TEST_P(ImagePngTest, EveryColourTypeDecodesToArgb) {
    const PngCase& c = GetParam();
    const auto bytes = pngBytes(c.pixels, 2, 2, c.format);
    DecodedImage img;
    std::string err;
    ASSERT_TRUE(decodeImage(bytes.data(), bytes.size(), img, &err)) << c.name << ": " << err;
    EXPECT_EQ(img.width, 2);
    EXPECT_EQ(img.height, 2);
    EXPECT_EQ(img.fileFormat, ImageFileFormat::Png);
    EXPECT_EQ(img.pixels, c.expected) << c.name;
    EXPECT_EQ(img.hasAlpha, c.hasAlpha) << c.name;
}

// Formats without alpha come back opaque, so 0x80112233 written as rgb reads as 0xFF112233. Where
// alpha is kept, the colour under it must survive unscaled: 0x00778899 stays the same even though
// it is fully transparent.
INSTANTIATE_TEST_SUITE_P(ColourTypes, ImagePngTest,
                         ::testing::Values(PngCase{"rgba",
                                                   PNG_FORMAT_BGRA,
                                                   {0x80112233, 0xFF445566, 0x00778899, 0x01AABBCC},
                                                   {0x80112233, 0xFF445566, 0x00778899, 0x01AABBCC},
                                                   true},
                                           PngCase{"rgb",
                                                   PNG_FORMAT_BGR,
                                                   {0x80112233, 0xFF445566, 0x00778899, 0x01AABBCC},
                                                   {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC},
                                                   false},
                                           PngCase{"gray",
                                                   PNG_FORMAT_GRAY,
                                                   {0xFF000010, 0xFF0080FF, 0xFF00FF00, 0xFF000000},
                                                   {0xFF000000, 0xFF808080, 0xFFFFFFFF, 0xFF000000},
                                                   false},
                                           PngCase{"gray_alpha",
                                                   PNG_FORMAT_GA,
                                                   {0x40004000, 0xFF00FF00, 0x00000000, 0x80008000},
                                                   {0x40404040, 0xFFFFFFFF, 0x00000000, 0x80808080},
                                                   true},
                                           PngCase{"palette_with_transparency",
                                                   PNG_FORMAT_BGRA_COLORMAP,
                                                   {0xFF102030, 0x00000000, 0xFF102030, 0x80A0B0C0},
                                                   {0xFF102030, 0x00000000, 0xFF102030, 0x80A0B0C0},
                                                   true}),
                         [](const auto& info) { return std::string(info.param.name); });

// decodeImage gets only bytes, no file name, so the format has to be recognised from the content.
// The same img is used for each decode, so earlier pixels must be replaced, not appended to.
TEST(ImageDecodeTest, JpegBmpAndTga) {
    const auto jpg = jpegBytes(16, 8, 200, 40, 90, false);
    DecodedImage img;
    ASSERT_TRUE(decodeImage(jpg.data(), jpg.size(), img));
    EXPECT_EQ(img.fileFormat, ImageFileFormat::Jpg);
    ASSERT_EQ(img.width, 16);
    ASSERT_EQ(img.height, 8);
    // The pixel at x 7, y 5. JPEG is lossy, so the channels are compared within 4 levels; alpha,
    // which JPEG does not store, must be exactly 255.
    const std::uint32_t p = img.pixels[5 * 16 + 7];
    EXPECT_EQ(platform::alphaOf(p), 255u);
    EXPECT_NEAR(int(platform::redOf(p)), 200, 4);
    EXPECT_NEAR(int(platform::greenOf(p)), 40, 4);
    EXPECT_NEAR(int(platform::blueOf(p)), 90, 4);
    const auto grayJpg = jpegBytes(8, 8, 0, 128, 0, true);
    ASSERT_TRUE(decodeImage(grayJpg.data(), grayJpg.size(), img));
    EXPECT_NEAR(int(platform::redOf(img.pixels[9])), 128, 2);
    EXPECT_EQ(platform::redOf(img.pixels[9]), platform::blueOf(img.pixels[9]));

    const auto b24 = bmp24();
    ASSERT_TRUE(decodeImage(b24.data(), b24.size(), img));
    EXPECT_EQ(img.fileFormat, ImageFileFormat::Bmp);
    EXPECT_EQ(img.pixels, (std::vector<std::uint32_t>{0xFFFF0000, 0xFFFFFFFF, 0xFF0000FF, 0xFF00FF00}));
    const auto b8 = bmp8();
    ASSERT_TRUE(decodeImage(b8.data(), b8.size(), img));
    EXPECT_EQ(img.pixels, (std::vector<std::uint32_t>{0xFFC0B0A0, 0xFF302010, 0xFFC0B0A0}));

    const auto tga = tgaRle();
    ASSERT_TRUE(decodeImage(tga.data(), tga.size(), img));
    EXPECT_EQ(img.fileFormat, ImageFileFormat::Tga);
    EXPECT_EQ(img.pixels, (std::vector<std::uint32_t>{0x80102030, 0x80102030, 0x80102030, 0xFF030201,
                                                      0xFF060504, 0x00090807}));
}

TEST(ImageDecodeTest, MalformedInputFailsCleanly) {
    const auto png = pngBytes(gradient(40, 30), 40, 30, PNG_FORMAT_BGRA);
    const auto jpg = jpegBytes(40, 30, 10, 20, 30, false);
    // Failures name the index in this list: 0 and 1 are empty and junk input, 2 to 6 cut PNGs, 7
    // to 9 cut JPEGs, 10 the huge PNG, 11 and 12 the BMPs, 13 and 14 the TGAs.
    std::vector<std::vector<std::uint8_t>> bad;
    bad.push_back({});
    bad.push_back({0x12, 0x34, 0x56});
    // The cuts fall after the 8-byte signature, inside IHDR, right after IHDR (8 + 25 = 33), in
    // the middle, and one byte before the 12-byte IEND chunk, which leaves the preceding chunk
    // incomplete.
    for (std::size_t cut :
         {std::size_t(8), std::size_t(20), std::size_t(33), png.size() / 2, png.size() - 13})
        bad.emplace_back(png.begin(), png.begin() + std::ptrdiff_t(cut));
    // libjpeg by itself only warns when the data ends early and fills in the rest, so the last cut
    // checks that a partly decoded picture still counts as a failure.
    for (std::size_t cut : {std::size_t(3), std::size_t(40), jpg.size() / 3})
        bad.emplace_back(jpg.begin(), jpg.begin() + std::ptrdiff_t(cut));
    // An IHDR claiming a huge picture.
    auto huge = png;
    // Byte 16 is the high byte of the big-endian width, which turns 40 into 0x7F000028. The
    // checksum of the chunk no longer matches either.
    huge[16] = 0x7F;
    bad.push_back(huge);
    // A BMP whose pixel data would lie past the end, and one with an absurd size.
    auto bmpShort = bmp24();
    // Five bytes are more than the two of padding, so the second stored row loses real pixel data.
    bmpShort.resize(bmpShort.size() - 5);
    bad.push_back(bmpShort);
    auto bmpHuge = bmp24();
    // The low three bytes of the little-endian width at offset 18, making it 0x00FFFFFF, or
    // 16777215 pixels.
    bmpHuge[18] = 0xFF;
    bmpHuge[19] = 0xFF;
    bmpHuge[20] = 0xFF;
    bad.push_back(bmpHuge);
    // A TGA whose run overruns the picture, and a truncated one.
    auto tgaOver = tgaRle();
    // The first packet now claims a run of 128 pixels in a picture of six.
    tgaOver[18] = 0xFF;
    bad.push_back(tgaOver);
    auto tgaShort = tgaRle();
    tgaShort.resize(tgaShort.size() - 2);
    bad.push_back(tgaShort);

    // A plain TEST has no GpuFixture, so the backend and a small device are set up here. The
    // device is declared after the adapter and so is destroyed before it, the same order as in the
    // fixture's TearDown.
    platform::selectBackend(platform::Backend::Headless);
    headlessGpu().restoreDefaults();
    auto adapter = Adapter::create();
    PresentParameters pp;
    pp.backBufferWidth = 4;
    pp.backBufferHeight = 4;
    pp.windowed = true;
    std::unique_ptr<Device> device;
    ASSERT_EQ(adapter->createDevice(nullptr, 0, pp, device), S_OK);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        DecodedImage img;
        EXPECT_FALSE(decodeImage(bad[i].data(), bad[i].size(), img)) << "case " << i;
        EXPECT_TRUE(img.pixels.empty()) << "case " << i;
        // A fresh reference for each case, so that a texture found afterwards could only come from
        // the failed call.
        Ref<Texture> tex;
        const HRESULT hr = createTextureFromMemory(*device, bad[i].data(), bad[i].size(), kDefaultSize,
                                                   kDefaultSize, 1, 0, Format::A8R8G8B8, Pool::Managed,
                                                   kFilterNone, kFilterNone, 0, nullptr, tex.put());
        EXPECT_TRUE(FAILED(hr)) << "case " << i;
        EXPECT_FALSE(tex) << "case " << i;
    }
}

// ---- Textures from files ----------------------------------------------------------------------

TEST_F(GpuFixture, PictureIsPaddedToPowersOfTwoWithTransparentBlack) {
    Device& d = makeDevice(4, 4);
    testsupport::TempDir dir;
    const auto px = gradient(300, 200);
    const auto bytes = pngBytes(px, 300, 200, PNG_FORMAT_BGRA);
    testsupport::writeFile(dir.file("Pic.png"), std::string(bytes.begin(), bytes.end()));
    Ref<Texture> tex;
    ImageInfo info;
    // Looked up without regard to case, like every game path.
    ASSERT_EQ(createTextureFromFile(d, dir.file("pic.PNG"), kDefaultSize, kDefaultSize, 1, 0,
                                    Format::A8R8G8B8, Pool::Managed, kFilterNone, kFilterNone, 0, &info,
                                    tex.put()),
              S_OK);
    EXPECT_EQ(info.width, 300u);
    EXPECT_EQ(info.height, 200u);
    EXPECT_EQ(info.fileFormat, ImageFileFormat::Png);
    SurfaceDesc desc;
    ASSERT_EQ(tex->levelDesc(0, desc), S_OK);
    // The default size rounds each side up to a power of two by itself: 300 to 512 and 200 to 256.
    // The picture sits at the top left, unscaled.
    EXPECT_EQ(desc.width, 512u);
    EXPECT_EQ(desc.height, 256u);
    EXPECT_EQ(desc.format, Format::A8R8G8B8);
    EXPECT_EQ(tex->levelCount(), 1u);
    EXPECT_EQ(tex->pool(), Pool::Managed);
    const PixelImage& img = tex->levelImage(0);
    // Collected in two flags, because a check for each of the 131072 pixels could flood the log.
    bool same = true, clear = true;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x) {
            const std::uint32_t v = img.row(y)[x];
            if (x < 300 && y < 200)
                same = same && v == px[std::size_t(y) * 300 + std::size_t(x)];
            else
                clear = clear && v == 0u;
        }
    EXPECT_TRUE(same);
    EXPECT_TRUE(clear);

    EXPECT_EQ(createTextureFromFile(d, dir.file("missing.png"), kDefaultSize, kDefaultSize, 1, 0,
                                    Format::A8R8G8B8, Pool::Managed, kFilterNone, kFilterNone, 0, nullptr,
                                    tex.put()),
              E_FAIL);
}

TEST_F(GpuFixture, ExplicitSizesColourKeyAndMipChain) {
    Device& d = makeDevice(4, 4);
    const std::vector<std::uint32_t> px = {0xFFFF00FF, 0xFF102030, 0xFF405060,
                                           0xFFFF00FF, 0xFF708090, 0xFFA0B0C0};
    const auto bytes = pngBytes(px, 3, 2, PNG_FORMAT_BGRA);
    Ref<Texture> tex;
    // The non-power-of-two default keeps the 3 x 2 size of the file. The colour key 0xFFFF00FF
    // turns exact matches, alpha included, into transparent black.
    ASSERT_EQ(createTextureFromMemory(d, bytes.data(), bytes.size(), kDefaultNonPow2, kDefaultNonPow2,
                                      kFromFile, 0, Format::Unknown, Pool::Managed, kFilterNone, kFilterNone,
                                      0xFFFF00FF, nullptr, tex.put()),
              S_OK);
    EXPECT_EQ(tex->width(), 3);
    EXPECT_EQ(tex->height(), 2);
    auto words = [](const PixelImage& img) {
        return std::vector<std::uint32_t>(img.pixels.begin(), img.pixels.end());
    };
    EXPECT_EQ(words(tex->levelImage(0)),
              (std::vector<std::uint32_t>{0, 0xFF102030, 0xFF405060, 0, 0xFF708090, 0xFFA0B0C0}));
    // An exact smaller size cuts the picture; a full chain is built from it.
    ASSERT_EQ(createTextureFromMemory(d, bytes.data(), bytes.size(), 2, 2, 0, 0, Format::A8R8G8B8,
                                      Pool::Managed, kFilterNone, kFilterBox, 0, nullptr, tex.put()),
              S_OK);
    EXPECT_EQ(tex->levelCount(), 2u);
    EXPECT_EQ(words(tex->levelImage(0)),
              (std::vector<std::uint32_t>{0xFFFF00FF, 0xFF102030, 0xFFFF00FF, 0xFF708090}));
    // (255+16+255+112)/4 = 159.5 -> 160, (0+32+0+128)/4 = 40, (255+48+255+144)/4 = 175.5 -> 176
    EXPECT_EQ(tex->levelImage(1).pixels[0], 0xFFA028B0u);
}

TEST_F(GpuFixture, SavedSurfaceReadsBackAsTheSamePixels) {
    Device& d = makeClearedDevice(5, 3, 0xFF336699);
    // Right and bottom are exclusive, so this covers the pixels at x 1 and 2 of row 1 only.
    const Rect r{1, 1, 3, 2};
    d.clear(1, &r, kClearTarget, 0xFFFFCC00, 1.f, 0);
    testsupport::TempDir dir;
    Ref<Surface> bb;
    d.getBackBuffer(0, 0, bb.put());
    ASSERT_EQ(saveSurfaceToFile(dir.file("shot.png"), ImageFileFormat::Png, bb.get(), nullptr), S_OK);
    DecodedImage img;
    ASSERT_TRUE(decodeImageFile(dir.file("shot.png"), img));
    ASSERT_EQ(img.width, 5);
    ASSERT_EQ(img.height, 3);
    EXPECT_FALSE(img.hasAlpha); // an X8R8G8B8 back buffer is saved without alpha
    EXPECT_EQ(img.pixels[0], 0xFF336699u);
    // Rows are 5 pixels long: 5 + 1 is the first pixel inside the rectangle and 5 + 3 the first
    // one to its right, which must still have the clear colour.
    EXPECT_EQ(img.pixels[5 + 1], 0xFFFFCC00u);
    EXPECT_EQ(img.pixels[5 + 3], 0xFF336699u);
    EXPECT_EQ(saveSurfaceToFile(dir.file("shot.bmp"), ImageFileFormat::Bmp, bb.get(), nullptr), E_NOTIMPL);
}
