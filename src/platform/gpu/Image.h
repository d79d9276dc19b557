#pragma once
// Image files: decoding (PNG through libpng, JPEG through libjpeg, BMP and TGA of our own; the
// format is found from the content, never from the name), textures made from them, and PNG
// encoding of surfaces (screenshots).
//
// Texture loading rules: a size given as kDefaultSize is the picture's side rounded up to a power
// of two; the picture is not scaled but placed at the top-left, and the rest of the texture is
// transparent black (0x00000000). A non-zero colour key turns the pixels equal to it (0xAARRGGBB)
// into transparent black. Malformed or truncated files fail with kErrInvalidData and never read
// outside the given bytes. Main thread only (the functions keep no state; decodeImage and
// encodePng may run on any thread).
#include "platform/gpu/Device.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gpu {

/// File formats (the numbers of the original image-file-format enumeration).
enum class ImageFileFormat : std::uint32_t {
    Bmp = 0,
    Jpg = 1,
    Tga = 2,
    Png = 3,
    Dds = 4,
    Unknown = 0xFFFFFFFFu
};

/// What a file holds, as the loaders report it.
struct ImageInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 1;
    std::uint32_t mipLevels = 1;
    /// A8R8G8B8 for pictures with an alpha channel (or transparency), X8R8G8B8 otherwise.
    Format format = Format::Unknown;
    ImageFileFormat fileFormat = ImageFileFormat::Unknown;
};

/// A picture at its own size: width x height pixels 0xAARRGGBB, rows packed.
struct DecodedImage {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    ImageFileFormat fileFormat = ImageFileFormat::Unknown;
};

/// Sizes and level counts with a meaning of their own.
inline constexpr std::uint32_t kDefaultSize = 0xFFFFFFFFu;    // round up to a power of two / full chain
inline constexpr std::uint32_t kDefaultNonPow2 = 0xFFFFFFFEu; // the picture's own size
inline constexpr std::uint32_t kFromFile = 0xFFFFFFFDu;       // as the file says (one level)
/// Filters (accepted; pictures are never scaled, levels use a box filter).
inline constexpr std::uint32_t kFilterNone = 1;
inline constexpr std::uint32_t kFilterPoint = 2;
inline constexpr std::uint32_t kFilterLinear = 3;
inline constexpr std::uint32_t kFilterBox = 5;

/// The largest side a decoded picture may have; larger files are refused.
inline constexpr int kMaxImageSide = 16384;

/// Decodes a picture from bytes (format found from the content). False on malformed input, with
/// a short reason in error when given.
bool decodeImage(const void* data, std::size_t size, DecodedImage& out, std::string* error = nullptr);
/// Reads a file (game path, resolved like every open) and decodes it.
bool decodeImageFile(std::string_view path, DecodedImage& out, std::string* error = nullptr);

/// The file format found from the first bytes (Unknown when none of ours).
ImageFileFormat detectImageFormat(const void* data, std::size_t size);

/// Makes a texture from image bytes with the loading rules above. width/height: kDefaultSize,
/// kDefaultNonPow2, kFromFile or an exact size (the picture is cut or padded, not scaled);
/// mipLevels 0 or kDefaultSize: the full chain, kFromFile: 1; format Unknown or kFromFile-like:
/// A8R8G8B8. info (may be null) receives the picture's own size. out receives the texture.
HRESULT createTextureFromMemory(Device& device, const void* data, std::size_t size, std::uint32_t width,
                                std::uint32_t height, std::uint32_t mipLevels, std::uint32_t usage,
                                Format format, Pool pool, std::uint32_t filter, std::uint32_t mipFilter,
                                Color colorKey, ImageInfo* info, Texture** out);
/// The same from a file (game path). A file that cannot be read gives E_FAIL.
HRESULT createTextureFromFile(Device& device, std::string_view path, std::uint32_t width,
                              std::uint32_t height, std::uint32_t mipLevels, std::uint32_t usage,
                              Format format, Pool pool, std::uint32_t filter, std::uint32_t mipFilter,
                              Color colorKey, ImageInfo* info, Texture** out);
/// The info of image bytes without making a texture.
HRESULT imageInfoFromMemory(const void* data, std::size_t size, ImageInfo& info);

/// Encodes pixels (pitch in pixels) as PNG: RGBA with alpha, RGB without.
bool encodePng(const std::uint32_t* argb, int width, int height, int pitch, bool withAlpha,
               std::vector<std::uint8_t>& out);
/// Saves a surface (whole, or the rectangle) to a file (game path, replaced atomically). Only PNG
/// is written; an X8R8G8B8 surface is written without alpha. Queued drawing lands first.
HRESULT saveSurfaceToFile(std::string_view path, ImageFileFormat format, Surface* surface,
                          const Rect* source);

} // namespace platform::gpu
