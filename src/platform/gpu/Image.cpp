// Image files.
//
// Sections:
//   1. Detection and limits
//   2. PNG (libpng)
//   3. JPEG (libjpeg)
//   4. BMP
//   5. TGA
//   6. Textures from pictures
//   7. PNG encoding and saving
#include "platform/gpu/Image.h"

#include "platform/base/Bytes.h"
#include "platform/base/Files.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>

namespace platform::gpu {

namespace {

// ---- 1. Detection and limits ------------------------------------------------------------------

bool sizeAllowed(long long w, long long h) {
    // The sides are checked before the product, which is taken in 64 bits. The pixel limit is 64
    // << 20 = 67108864, exactly 8192 x 8192, or 256 MiB at the four bytes a decoded pixel takes.
    return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= (64ll << 20);
}

// Returns false so that a decoder can refuse and report in one statement. The text is copied, so
// why may point into a buffer the caller is about to free; a null error drops it.
bool fail(std::string* error, const char* why) {
    if (error)
        *error = why;
    return false;
}

// The TGA header has no signature, so this judges whether its fields make sense together.
// decodeTga relies on the answer: 18 readable bytes, a non-zero size, and only raw (2, 3) or
// run-length (10, 11) colour and grey types in the depths its pixel reader handles.
bool looksLikeTga(const std::uint8_t* p, std::size_t n) {
    if (n < 18)
        return false;
    const unsigned cmapType = p[1], type = p[2], depth = p[16];
    if (cmapType > 1)
        return false;
    if (type != 2 && type != 3 && type != 10 && type != 11)
        return false;
    if (readLe16(p + 12) == 0 || readLe16(p + 14) == 0)
        return false;
    if (type == 2 || type == 10)
        return depth == 15 || depth == 16 || depth == 24 || depth == 32;
    return depth == 8 || depth == 16;
}

} // namespace

// Goes by content, never by file name. The TGA test comes last because it is a guess, though it
// cannot claim the signatures above it: their second bytes (P, 0xD8, M, D) all exceed the
// colour-map type of 1 it allows. Null or too short data gives Unknown.
ImageFileFormat detectImageFormat(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (!p)
        return ImageFileFormat::Unknown;
    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && std::memcmp(p, kPng, 8) == 0)
        return ImageFileFormat::Png;
    if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        return ImageFileFormat::Jpg;
    if (size >= 2 && p[0] == 'B' && p[1] == 'M')
        return ImageFileFormat::Bmp;
    // Recognised only so that decodeImage can name the format when it refuses it.
    if (size >= 4 && std::memcmp(p, "DDS ", 4) == 0)
        return ImageFileFormat::Dds;
    if (looksLikeTga(p, size))
        return ImageFileFormat::Tga;
    return ImageFileFormat::Unknown;
}

namespace {

// ---- 2. PNG -----------------------------------------------------------------------------------

struct PngSource {
    // The state of one decode, reached by the callbacks through libpng's io pointer and error
    // pointer. The bytes stay the caller's; pos never passes size.
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    std::string error;
    // One pointer per row into DecodedImage::pixels. It lives here, not in a local of decodePng,
    // so that it is still freed in the normal way after a longjmp.
    std::vector<png_bytep> rows;
};

// libpng asks for exactly n bytes and has no notion of a short read, so too few left is an error.
// png_error does not return (pngError jumps), which keeps the copy within the data.
void pngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (n > src->size - src->pos)
        png_error(png, "truncated file");
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
}

// Serves both the reader and the writer; encodePng gives no error pointer, so src is null there
// and the text is dropped. libpng requires that this never returns: it jumps to the setjmp of the
// function that is running.
void pngError(png_structp png, png_const_charp msg) {
    auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
    if (src)
        src->error = msg ? msg : "png error";
    png_longjmp(png, 1);
}

// Given explicitly because without a handler libpng prints its warnings to stderr.
void pngWarning(png_structp, png_const_charp) {}

// Everything that changes after setjmp lives behind pointers that do not, so a longjmp back into
// this frame finds it intact.
bool decodePng(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error) {
    auto src = std::make_unique<PngSource>();
    src->data = data;
    src->size = size;
    // Until setjmp below has run there is nowhere to jump to, so the two create calls report
    // failure by returning null and are checked by hand.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, src.get(), pngError, pngWarning);
    if (!png)
        return fail(error, "out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return fail(error, "out of memory");
    }
    // Zero on the first pass. Every later png_error, from libpng or from the checks below, comes
    // back here with 1, so this is the one place that frees the structs and empties the
    // half-filled picture.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        out.pixels.clear();
        return fail(error, src->error.empty() ? "png error" : src->error.c_str());
    }
    png_set_read_fn(png, src.get(), pngRead);
    // Makes png_read_info itself refuse a side over the limit; sizeAllowed then adds the limit on
    // the pixel count.
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    // Bounds the memory one chunk may take at 64 MiB, since a small compressed chunk can unpack to
    // a huge one.
    png_set_chunk_malloc_max(png, 64u << 20);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
    if (!sizeAllowed(w, h))
        png_error(png, "image too large");
    // Deflate packs at most about 1032 bytes into one: a picture far larger than its file can
    // hold is refused before its pixels are allocated.
    if ((std::uint64_t(png_get_rowbytes(png, info)) + 1) * h > std::uint64_t(size) * 1032 + 65536)
        png_error(png, "image larger than its data");
    // Remembers whether the file carries transparency. It has to be noted now, because after the
    // conversions below every pixel has an alpha byte.
    bool alpha = (type & PNG_COLOR_MASK_ALPHA) != 0;
    // From here to png_read_update_info each colour type and depth is steered to the same result,
    // four 8-bit channels per pixel. The calls only register conversions; they run as rows are
    // read.
    if (depth == 16)
        png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    // A tRNS chunk gives transparency to palette entries or to one colour of a picture with no
    // alpha channel. It is expanded to real alpha, so the picture counts as having some.
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
        alpha = true;
    }
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Bytes in the order B, G, R, A are what a little-endian 32-bit read sees as ARGB: 10 20 30 FF
    // becomes 0xFF302010.
    png_set_bgr(png);
    // Adds an opaque fourth byte only where the row has no alpha channel of its own.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Lets png_read_image merge the passes of an interlaced file; it must be registered before the
    // row layout is settled by png_read_update_info.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row size is now the converted one. The row pointers below leave exactly w * 4 bytes per
    // row, so any other layout would write past them.
    if (png_get_rowbytes(png, info) != std::size_t(w) * 4)
        png_error(png, "unsupported pixel layout");
    out.pixels.assign(std::size_t(w) * h, 0u);
    src->rows.resize(h);
    // libpng decodes straight into the result, so pixels must not be resized between here and the
    // end of the read.
    for (png_uint_32 y = 0; y < h; ++y)
        src->rows[y] = reinterpret_cast<png_bytep>(out.pixels.data() + std::size_t(y) * w);
    png_read_image(png, src->rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    out.width = int(w);
    out.height = int(h);
    out.hasAlpha = alpha;
    out.fileFormat = ImageFileFormat::Png;
    return true;
}

// ---- 3. JPEG ----------------------------------------------------------------------------------

struct JpegState {
    // The state of one decode, kept on the heap so that it is intact after a longjmp. client_data
    // points back to it, which is how the error handler finds message and jump.
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    std::jmp_buf jump{};
    // format_message writes up to JMSG_LENGTH_MAX characters and takes no size, so the buffer must
    // not be smaller.
    char message[JMSG_LENGTH_MAX] = {};
    // One scanline of CMYK bytes awaiting conversion; other pictures are decoded directly into the
    // result.
    std::vector<std::uint8_t> row;
};

// libjpeg's own handler ends the process. This one keeps the text and jumps back into decodeJpeg;
// like the original it must not return.
void jpegErrorExit(j_common_ptr cinfo) {
    auto* st = reinterpret_cast<JpegState*>(cinfo->client_data);
    (*cinfo->err->format_message)(cinfo, st->message);
    std::longjmp(st->jump, 1);
}

// Keeps libjpeg's messages off stderr. Warnings do not stop a decode, so a picture with damaged
// data may still succeed.
void jpegOutputMessage(j_common_ptr) {}

bool decodeJpeg(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error) {
    auto st = std::make_unique<JpegState>();
    // The handlers are in place before jpeg_create_decompress because that call can already fail;
    // it clears the rest of cinfo but keeps err and client_data.
    st->cinfo.err = jpeg_std_error(&st->err);
    st->err.error_exit = jpegErrorExit;
    st->err.output_message = jpegOutputMessage;
    st->cinfo.client_data = st.get();
    // Set before the create call as well. cinfo starts zeroed, and jpeg_destroy_decompress accepts
    // a struct that was never fully created.
    if (setjmp(st->jump)) {
        jpeg_destroy_decompress(&st->cinfo);
        out.pixels.clear();
        return fail(error, st->message[0] ? st->message : "jpeg error");
    }
    jpeg_create_decompress(&st->cinfo);
    jpeg_mem_src(&st->cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&st->cinfo, TRUE);
    // The header's size is checked before jpeg_start_decompress allocates its working buffers for
    // it.
    if (!sizeAllowed(st->cinfo.image_width, st->cinfo.image_height)) {
        // The function's own refusals fill message and take the same jump as libjpeg's errors, so
        // clean-up stays in one place.
        std::snprintf(st->message, sizeof st->message, "image too large");
        std::longjmp(st->jump, 1);
    }
    // libjpeg turns YCCK into CMYK but neither into RGB, so those files are read as CMYK and
    // converted in the loop. The rest come out as B, G, R plus a fourth byte, the ARGB word in
    // memory.
    const bool cmyk = st->cinfo.jpeg_color_space == JCS_CMYK || st->cinfo.jpeg_color_space == JCS_YCCK;
    st->cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&st->cinfo);
    const int w = int(st->cinfo.output_width), h = int(st->cinfo.output_height);
    // Both output layouts have four bytes per pixel, and the row buffer and row pointers are sized
    // for that.
    if (st->cinfo.output_components != 4 || !sizeAllowed(w, h)) {
        std::snprintf(st->message, sizeof st->message, "unsupported jpeg layout");
        std::longjmp(st->jump, 1);
    }
    out.pixels.assign(std::size_t(w) * std::size_t(h), 0xFF000000u);
    st->row.resize(std::size_t(w) * 4);
    while (st->cinfo.output_scanline < st->cinfo.output_height) {
        // Read before the call: jpeg_read_scanlines advances output_scanline, which is also what
        // ends the loop.
        const int y = int(st->cinfo.output_scanline);
        JSAMPROW rowPtr =
            cmyk ? st->row.data() : reinterpret_cast<JSAMPROW>(out.pixels.data() + std::size_t(y) * w);
        // Without a new row the loop would never end. Leaving early makes jpeg_finish_decompress
        // raise an error for the missing rows, so the picture is refused.
        if (jpeg_read_scanlines(&st->cinfo, &rowPtr, 1) != 1)
            break;
        if (cmyk) {
            // Inverted CMYK as the common writers store it: each channel times K.
            std::uint32_t* dst = out.pixels.data() + std::size_t(y) * w;
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = st->row.data() + 4 * x;
                const unsigned k = p[3];
                // A stored 255 means no ink, so a plain product gives the light left. With a
                // channel of 200 and K of 128: 200 * 128 / 255 = 100.
                dst[x] = makeArgb(255, p[0] * k / 255, p[1] * k / 255, p[2] * k / 255);
            }
        } else {
            std::uint32_t* dst = out.pixels.data() + std::size_t(y) * w;
            for (int x = 0; x < w; ++x)
                dst[x] |= 0xFF000000u;
        }
    }
    jpeg_finish_decompress(&st->cinfo);
    jpeg_destroy_decompress(&st->cinfo);
    out.width = w;
    out.height = h;
    out.hasAlpha = false;
    out.fileFormat = ImageFileFormat::Jpg;
    return true;
}

// ---- 4. BMP -----------------------------------------------------------------------------------

unsigned maskShift(std::uint32_t mask) {
    // Counts the zero bits below the lowest set bit: 0x03E0 gives 5. The test of mask itself ends
    // the loop for a zero mask, which gives 0.
    unsigned s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

/// A channel from a bit field, scaled to 0..255.
unsigned fieldValue(std::uint32_t v, std::uint32_t mask) {
    // A missing channel reads as 0; it also keeps the division below away from zero.
    if (!mask)
        return 0;
    const unsigned s = maskShift(mask);
    const std::uint32_t m = mask >> s;
    // Scales with rounding. For mask 0x7C00 the shift is 10 and m is 31, so a field of 16 gives
    // (16 * 255 + 15) / 31 = 132 and 31 gives 255. The product is 64-bit because a mask may be up
    // to 32 bits wide.
    return unsigned((std::uint64_t((v & mask) >> s) * 255 + m / 2) / m);
}

bool decodeBmp(const std::uint8_t* p, std::size_t n, DecodedImage& out, std::string* error) {
    // 14 bytes of file header plus the 12 of the smallest info header, which covers every field
    // read before hdr is known.
    if (n < 26)
        return fail(error, "truncated bmp header");
    const std::uint32_t dataOffset = readLe32(p + 10);
    const std::uint32_t hdr = readLe32(p + 14);
    if (hdr < 12 || 14 + std::size_t(hdr) > n)
        return fail(error, "bad bmp header");
    long long w = 0, h = 0;
    unsigned bpp = 0, compression = 0;
    std::uint32_t colorsUsed = 0;
    std::uint32_t rMask = 0, gMask = 0, bMask = 0, aMask = 0;
    std::size_t paletteEntry = 4;
    // The 12-byte header has 16-bit sizes, no compression field, and palette entries of three
    // bytes instead of four.
    if (hdr == 12) {
        w = readLe16(p + 18);
        h = std::int16_t(readLe16(p + 20));
        bpp = readLe16(p + 24);
        paletteEntry = 3;
    } else {
        // With at least 40 bytes, and the header known to lie within the file, the fixed offsets
        // read below (up to byte 49) need no checks of their own.
        if (hdr < 40)
            return fail(error, "bad bmp header");
        w = std::int32_t(readLe32(p + 18));
        h = std::int32_t(readLe32(p + 22));
        bpp = readLe16(p + 28);
        compression = readLe32(p + 30);
        colorsUsed = readLe32(p + 46);
        if (compression == 3 || compression == 6) {
            // Masks follow a 40-byte header, or sit inside a larger one.
            const std::size_t at = 14 + 40;
            // Three masks, or four when alpha has one. A 40-byte header with compression 3 needs
            // 54 + 12 = 66 bytes; a 124-byte header needs 54 + 16 = 70.
            const std::size_t need = at + (compression == 6 || hdr >= 56 ? 16 : 12);
            if (need > n)
                return fail(error, "truncated bmp masks");
            rMask = readLe32(p + at);
            gMask = readLe32(p + at + 4);
            bMask = readLe32(p + at + 8);
            if (compression == 6 || hdr >= 56)
                aMask = readLe32(p + at + 12);
        }
    }
    // A negative height marks rows stored from the top down. h is 64-bit, so even the lowest
    // 32-bit value can be negated; sizeAllowed then judges the result.
    const bool topDown = h < 0;
    if (h < 0)
        h = -h;
    if (!sizeAllowed(w, h))
        return fail(error, "bad bmp size");
    if (compression != 0 && compression != 3 && compression != 6)
        return fail(error, "compressed bmp not supported");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return fail(error, "unsupported bmp depth");
    // Without masks, 16-bit pixels are 5-5-5. aMask stays 0, so the top bit is ignored and the
    // pixels are opaque.
    if (compression == 0 && bpp == 16) {
        rMask = 0x7C00;
        gMask = 0x03E0;
        bMask = 0x001F;
    }
    std::vector<std::uint32_t> palette;
    if (bpp <= 8) {
        // Zero colours used means the full palette for the depth, for example 16 entries at 4
        // bits. A larger claim is cut to 256, the most an 8-bit index can reach.
        std::size_t count = colorsUsed ? colorsUsed : (1u << bpp);
        if (count > 256)
            count = 256;
        const std::size_t at = 14 + std::size_t(hdr);
        if (at + count * paletteEntry > n)
            return fail(error, "truncated bmp palette");
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* e = p + at + i * paletteEntry;
            // Entries are stored B, G, R; a fourth byte, where there is one, is not taken as
            // alpha.
            palette.push_back(makeArgb(255, e[2], e[1], e[0]));
        }
    }
    // Rows are padded to a multiple of four bytes. Five pixels of 24 bits take 15 bytes: (120 +
    // 31) / 32 = 4 words, so 16.
    const std::size_t stride = ((std::size_t(w) * bpp + 31) / 32) * 4;
    // The offset is tested first so that n - dataOffset cannot wrap. Once this passes, every row
    // read in the loop lies within the file.
    if (dataOffset > n || std::size_t(h) * stride > n - dataOffset)
        return fail(error, "truncated bmp pixels");
    out.pixels.assign(std::size_t(w * h), 0u);
    bool anyAlpha = false;
    for (long long y = 0; y < h; ++y) {
        const std::uint8_t* row = p + dataOffset + std::size_t(y) * stride;
        // In the usual bottom-up file the first stored row is the last of the picture, so y = 0
        // lands in row h - 1.
        std::uint32_t* dst = out.pixels.data() + std::size_t(topDown ? y : h - 1 - y) * std::size_t(w);
        for (long long x = 0; x < w; ++x) {
            std::uint32_t c = 0;
            if (bpp <= 8) {
                const std::size_t bit = std::size_t(x) * bpp;
                // The leftmost pixel sits in the highest bits. At 4 bits and x = 3, bit is 12:
                // byte 1, shift 8 - 4 - 4 = 0, so the low half of row[1].
                const unsigned idx = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                // The palette may hold fewer colours than the depth can index; an index beyond it
                // becomes opaque black.
                c = idx < palette.size() ? palette[idx] : 0xFF000000u;
            } else if (bpp == 24) {
                const std::uint8_t* q = row + 3 * x;
                c = makeArgb(255, q[2], q[1], q[0]);
            } else {
                const std::uint32_t v = bpp == 16 ? readLe16(row + 2 * x) : readLe32(row + 4 * x);
                if (bpp == 32 && compression == 0) {
                    // Without masks the top byte has no defined meaning as alpha, so the pixel is
                    // made opaque and hasAlpha stays false.
                    c = v | 0xFF000000u;
                } else {
                    const unsigned a = aMask ? fieldValue(v, aMask) : 255;
                    // Says that the file has an alpha field, not that some pixel is transparent.
                    anyAlpha = anyAlpha || aMask;
                    c = makeArgb(a, fieldValue(v, rMask), fieldValue(v, gMask), fieldValue(v, bMask));
                }
            }
            dst[x] = c;
        }
    }
    out.width = int(w);
    out.height = int(h);
    out.hasAlpha = anyAlpha;
    out.fileFormat = ImageFileFormat::Bmp;
    return true;
}

// ---- 5. TGA -----------------------------------------------------------------------------------

bool decodeTga(const std::uint8_t* p, std::size_t n, DecodedImage& out, std::string* error) {
    if (!looksLikeTga(p, n))
        return fail(error, "not a tga file");
    const unsigned idLen = p[0], cmapType = p[1], type = p[2];
    const unsigned cmapLen = readLe16(p + 5), cmapDepth = p[7];
    const int w = readLe16(p + 12), h = readLe16(p + 14);
    const unsigned depth = p[16], desc = p[17];
    // Pixels follow the 18-byte header, the id text and the colour map. A map may be present
    // although these types do not use it: 256 entries of 24 bits skip 768 bytes.
    std::size_t pos = 18 + idLen;
    if (cmapType == 1)
        pos += std::size_t(cmapLen) * ((cmapDepth + 7) / 8);
    // pos <= n holds from here on, which the subtractions n - pos below depend on.
    if (pos > n || !sizeAllowed(w, h))
        return fail(error, "bad tga header");
    const bool rle = type == 10 || type == 11, gray = type == 3 || type == 11;
    const std::size_t bytes = (depth + 7) / 8;
    // The low four bits of desc count the alpha bits. A 16-bit colour pixel's top bit is alpha
    // only when that count is non-zero; 32-bit colour and 16-bit grey always count as having
    // alpha.
    const bool alpha = depth == 32 || (gray && depth == 16) || (depth == 16 && (desc & 0x0F) != 0);
    // Turns one stored pixel into ARGB. It checks nothing, so the caller must know that a whole
    // pixel is readable at q.
    auto pixel = [&](const std::uint8_t* q) -> std::uint32_t {
        if (gray)
            return makeArgb(depth == 16 ? q[1] : 255, q[0], q[0], q[0]);
        if (depth == 15 || depth == 16) {
            const unsigned v = readLe16(q);
            const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            const unsigned a = (depth == 16 && (desc & 0x0F)) ? ((v & 0x8000) ? 255 : 0) : 255;
            // Repeats the top bits in the low ones so that the full range is reached: 31 becomes
            // 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
            return makeArgb(a, (r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
        }
        return makeArgb(depth == 32 ? q[3] : 255, q[2], q[1], q[0]);
    };
    const std::size_t total = std::size_t(w) * std::size_t(h);
    // A byte of run-length data stands for at most 128 pixels, a raw pixel for one.
    if ((rle && total > (n - pos) * 128) || (!rle && total > (n - pos) / bytes))
        return fail(error, "truncated tga pixels");
    // Pixels in file order. A packet may run across the end of a row, so the data is unpacked as
    // one sequence first and put in place afterwards.
    std::vector<std::uint32_t> seq(total);
    std::size_t i = 0;
    while (i < total) {
        if (!rle) {
            if (pos + bytes > n)
                return fail(error, "truncated tga pixels");
            seq[i++] = pixel(p + pos);
            pos += bytes;
            continue;
        }
        if (pos >= n)
            return fail(error, "truncated tga packet");
        const unsigned head = p[pos++];
        // The low seven bits hold the count less one, the top bit the kind: 0x83 is one pixel
        // repeated four times, 0x03 is four raw pixels.
        const std::size_t count = (head & 0x7F) + 1;
        // Keeps i <= total, so neither kind of packet can write past seq.
        if (count > total - i)
            return fail(error, "tga packet overruns the image");
        if (head & 0x80) {
            if (pos + bytes > n)
                return fail(error, "truncated tga packet");
            const std::uint32_t c = pixel(p + pos);
            pos += bytes;
            for (std::size_t k = 0; k < count; ++k)
                seq[i++] = c;
        } else {
            if (count * bytes > n - pos)
                return fail(error, "truncated tga packet");
            for (std::size_t k = 0; k < count; ++k, pos += bytes)
                seq[i++] = pixel(p + pos);
        }
    }
    // Bit 0x20 means rows from the top, bit 0x10 pixels from the right. With neither, the file
    // starts at the bottom left: in a picture 4 high, stored row 0 goes to row 3.
    const bool topDown = (desc & 0x20) != 0, rightToLeft = (desc & 0x10) != 0;
    out.pixels.assign(total, 0u);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dy = topDown ? y : h - 1 - y, dx = rightToLeft ? w - 1 - x : x;
            out.pixels[std::size_t(dy) * std::size_t(w) + std::size_t(dx)] =
                seq[std::size_t(y) * std::size_t(w) + std::size_t(x)];
        }
    out.width = w;
    out.height = h;
    out.hasAlpha = alpha;
    out.fileFormat = ImageFileFormat::Tga;
    return true;
}

// The smallest power of two not below v: 300 gives 512, 512 stays, 0 gives 1. It stops at 1 << 30,
// before the shift could overflow and loop for ever.
std::uint32_t nextPow2(std::uint32_t v) {
    std::uint32_t p = 1;
    while (p < v && p < (1u << 30))
        p <<= 1;
    return p;
}

} // namespace

// The result is reset first and each decoder leaves pixels empty when it fails, so a false return
// never leaves an earlier or partial picture in out.
bool decodeImage(const void* data, std::size_t size, DecodedImage& out, std::string* error) {
    out = DecodedImage{};
    const auto* p = static_cast<const std::uint8_t*>(data);
    switch (detectImageFormat(data, size)) {
    case ImageFileFormat::Png:
        return decodePng(p, size, out, error);
    case ImageFileFormat::Jpg:
        return decodeJpeg(p, size, out, error);
    case ImageFileFormat::Bmp:
        return decodeBmp(p, size, out, error);
    case ImageFileFormat::Tga:
        return decodeTga(p, size, out, error);
    case ImageFileFormat::Dds:
        return fail(error, "dds files are not supported");
    case ImageFileFormat::Unknown:
        break;
    }
    return fail(error, "unknown image format");
}

bool decodeImageFile(std::string_view path, DecodedImage& out, std::string* error) {
    const auto bytes = readFileBytes(path);
    if (!bytes)
        return fail(error, "file cannot be read");
    return decodeImage(bytes->data(), bytes->size(), out, error);
}

// ---- 6. Textures from pictures ----------------------------------------------------------------

HRESULT imageInfoFromMemory(const void* data, std::size_t size, ImageInfo& info) {
    // Decodes the whole picture, not just its header: this costs as much as a full load, and
    // damaged pixel data can fail it too. info is written only on success.
    DecodedImage img;
    if (!decodeImage(data, size, img))
        return kErrInvalidData;
    info = ImageInfo{};
    info.width = std::uint32_t(img.width);
    info.height = std::uint32_t(img.height);
    info.format = img.hasAlpha ? Format::A8R8G8B8 : Format::X8R8G8B8;
    info.fileFormat = img.fileFormat;
    return S_OK;
}

HRESULT createTextureFromMemory(Device& device, const void* data, std::size_t size, std::uint32_t width,
                                std::uint32_t height, std::uint32_t mipLevels, std::uint32_t usage,
                                Format format, Pool pool, std::uint32_t, std::uint32_t, Color colorKey,
                                ImageInfo* info, Texture** out) {
    // The two unnamed parameters receive the filters that createTextureFromFile passes on; nothing
    // here is scaled, so they have no effect.
    if (!out)
        return kErrInvalidCall;
    *out = nullptr;
    if (!data || size == 0)
        return kErrInvalidCall;
    DecodedImage img;
    if (!decodeImage(data, size, img))
        return kErrInvalidData;
    // Picks a side of the texture: the default (or 0) rounds the picture's side up to a power of
    // two, the next two values keep it, and another number is taken as it is. A 300 x 200 picture
    // becomes 512 x 256 by default.
    auto side = [](std::uint32_t asked, int own) {
        if (asked == kDefaultSize || asked == 0)
            return nextPow2(std::uint32_t(own));
        if (asked == kDefaultNonPow2 || asked == kFromFile)
            return std::uint32_t(own);
        return asked;
    };
    const std::uint32_t tw = side(width, img.width), th = side(height, img.height);
    // createTexture reads 0 as the full chain, so the default asks for all levels, while kFromFile
    // gives just the one level decoded here.
    std::uint32_t levels = mipLevels;
    if (mipLevels == kDefaultSize)
        levels = 0;
    else if (mipLevels == kFromFile)
        levels = 1;
    if (format == Format::Unknown || std::uint32_t(format) == kFromFile)
        format = Format::A8R8G8B8;
    // Holds the texture's only reference until detach() hands it to the caller; a return before
    // that releases it.
    Ref<Texture> tex;
    const HRESULT hr = device.createTexture(tw, th, levels, usage, format, pool, tex.put());
    if (FAILED(hr))
        return hr;
    PixelImage& level0 = tex->levelImage(0);
    // The picture is copied unscaled to the top left corner. A smaller texture cuts it off; in a
    // larger one the pixels beyond it are left as createTexture made them.
    const int cw = std::min(level0.width, img.width), ch = std::min(level0.height, img.height);
    for (int y = 0; y < ch; ++y) {
        const std::uint32_t* src = img.pixels.data() + std::size_t(y) * std::size_t(img.width);
        std::uint32_t* dst = level0.row(y);
        // Without a colour key into a texture with alpha the row is the picture's as it is.
        if (colorKey == 0 && format != Format::X8R8G8B8) {
            std::memcpy(dst, src, std::size_t(cw) * sizeof *dst);
            continue;
        }
        for (int x = 0; x < cw; ++x) {
            std::uint32_t c = src[x];
            // The key is compared with the whole word, alpha included, so an opaque colour needs
            // 0xFF on top, as in 0xFFFF00FF. A match becomes transparent black, which the next
            // step turns opaque for X8R8G8B8. A key of 0 means none.
            if (colorKey != 0 && c == colorKey)
                c = 0;
            if (format == Format::X8R8G8B8)
                c |= 0xFF000000u;
            dst[x] = c;
        }
    }
    // The smaller levels are computed from level 0, so this must come after the copy.
    if (tex->sampleLevelCount() > 1)
        tex->generateMipSubLevels();
    // Describes the picture as it was in the file: 300 x 200 even when the texture is 512 x 256.
    if (info) {
        *info = ImageInfo{};
        info->width = std::uint32_t(img.width);
        info->height = std::uint32_t(img.height);
        info->format = img.hasAlpha ? Format::A8R8G8B8 : Format::X8R8G8B8;
        info->fileFormat = img.fileFormat;
    }
    *out = tex.detach();
    return S_OK;
}

HRESULT createTextureFromFile(Device& device, std::string_view path, std::uint32_t width,
                              std::uint32_t height, std::uint32_t mipLevels, std::uint32_t usage,
                              Format format, Pool pool, std::uint32_t filter, std::uint32_t mipFilter,
                              Color colorKey, ImageInfo* info, Texture** out) {
    // out is checked and cleared here too, because the read can fail before
    // createTextureFromMemory is reached. An unreadable file gives E_FAIL, an empty one
    // kErrInvalidCall, and one that does not decode kErrInvalidData.
    if (!out)
        return kErrInvalidCall;
    *out = nullptr;
    const auto bytes = readFileBytes(path);
    if (!bytes)
        return E_FAIL;
    return createTextureFromMemory(device, bytes->data(), bytes->size(), width, height, mipLevels, usage,
                                   format, pool, filter, mipFilter, colorKey, info, out);
}

// ---- 7. PNG encoding and saving ---------------------------------------------------------------

namespace {
struct PngSink {
    // The caller's vector, which pngWrite appends to as libpng produces output.
    std::vector<std::uint8_t>* bytes = nullptr;
    std::vector<png_bytep> rows;
};
void pngWrite(png_structp png, png_bytep data, png_size_t n) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->bytes->insert(sink->bytes->end(), data, data + n);
}
// Nothing is buffered, but the function must exist: given null, libpng would use its own flush,
// which takes the io pointer for a FILE.
void pngFlush(png_structp) {}
} // namespace

// pitch counts pixels, not bytes, and may exceed width. out is emptied first and again on an
// error, so false always means no bytes.
bool encodePng(const std::uint32_t* argb, int width, int height, int pitch, bool withAlpha,
               std::vector<std::uint8_t>& out) {
    out.clear();
    if (!argb || width <= 0 || height <= 0 || pitch < width)
        return false;
    auto sink = std::make_unique<PngSink>();
    sink->bytes = &out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // As in decodePng, errors after this line return here. What must outlive the jump, the row
    // pointers included, is held by sink.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return false;
    }
    png_set_write_fn(png, sink.get(), pngWrite, pngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    // The words lie in memory as B, G, R, A, while the file wants R first.
    png_set_bgr(png);
    // The rows still have four bytes per pixel when the file has three channels; on writing, the
    // filler setting makes libpng skip the fourth.
    if (!withAlpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    sink->rows.resize(std::size_t(height));
    // libpng's interface takes non-const rows but converts in a buffer of its own, so the source
    // is not changed. Stepping by pitch leaves out padding at the row ends.
    for (int y = 0; y < height; ++y)
        sink->rows[std::size_t(y)] = reinterpret_cast<png_bytep>(
            const_cast<std::uint32_t*>(argb + std::size_t(y) * std::size_t(pitch)));
    png_write_image(png, sink->rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

HRESULT saveSurfaceToFile(std::string_view path, ImageFileFormat format, Surface* surface,
                          const Rect* source) {
    if (!surface)
        return kErrInvalidCall;
    // Refused before the surface is locked, so there is nothing to undo.
    if (format != ImageFileFormat::Png)
        return E_NOTIMPL;
    LockedRect lr;
    HRESULT hr = surface->lockRect(lr, source, kLockReadOnly);
    if (FAILED(hr))
        return hr;
    // lr.bits is the first pixel of the locked region, so the size must be that of the same
    // region: the rectangle's, or the whole surface's.
    const int w = source ? source->width() : surface->width();
    const int h = source ? source->height() : surface->height();
    std::vector<std::uint8_t> bytes;
    // The outcome is kept rather than returned at once, so that unlockRect runs either way. An
    // empty rectangle counts as a failure.
    const bool ok = w > 0 && h > 0 &&
                    encodePng(static_cast<const std::uint32_t*>(lr.bits), w, h, lr.pitch / 4,
                              surface->desc().format == Format::A8R8G8B8, bytes);
    surface->unlockRect();
    if (!ok)
        return E_FAIL;
    // Reached only with a complete picture in memory, so a failed encoding leaves a file already
    // at path untouched.
    if (!writeFileAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return E_FAIL;
    return S_OK;
}

} // namespace platform::gpu
