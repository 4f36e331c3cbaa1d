// The size rule for picture files, checked before anything is decoded or
// allocated, so that a small hostile file cannot make a loader allocate
// gigabytes or decode for seconds: the width and height a BMP or JPEG
// declares in its header must be positive and hold at most
// kMaxPicturePixels, and an uncompressed BMP must be long enough for the
// rows it declares. Self-contained: both platform layers and the TGA reader
// use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace core {

// 8192 x 8192: far beyond any skin source (512 x 512), within what the
// loaders have always accepted.
constexpr std::int64_t kMaxPicturePixels = std::int64_t(1) << 26;

namespace picture_rule {

inline std::uint32_t U16(const std::uint8_t* p) { return std::uint32_t(p[0] | p[1] << 8); }
inline std::uint32_t U32(const std::uint8_t* p) { return U16(p) | U16(p + 2) << 16; }
inline std::uint32_t Be16(const std::uint8_t* p) { return std::uint32_t(p[0] << 8 | p[1]); }

inline bool SizeFits(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPicturePixels / height;
}

inline bool BmpFits(const std::uint8_t* b, std::size_t n) {
    if (n < 26) return false;
    const std::uint32_t pixelsAt = U32(b + 10), headerBytes = U32(b + 14);
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0;
    if (headerBytes == 12) {  // the OS/2 core header
        width = U16(b + 18);
        height = U16(b + 20);
        bits = U16(b + 24);
    } else {
        if (headerBytes < 40 || n < 14 + 40) return false;
        width = std::int32_t(U32(b + 18));
        height = std::int32_t(U32(b + 22));  // negative: rows stored top first
        bits = U16(b + 28);
        compression = U32(b + 30);
    }
    if (height < 0) height = -height;
    if (!SizeFits(width, height) || bits == 0 || bits > 32) return false;
    // Run-length rows (1, 2) and embedded JPEG or PNG data (4, 5) have no fixed
    // length; rows of any other kind, even one the loader does not know, must
    // all be there.
    if (compression == 1 || compression == 2 || compression == 4 || compression == 5) return true;
    const std::int64_t stride = (width * bits + 31) / 32 * 4;
    return std::int64_t(pixelsAt) <= std::int64_t(n) && stride * height <= std::int64_t(n) - pixelsAt;
}

// The frame header (SOFn) gives the size; it comes before the first scan.
inline bool JpegFits(const std::uint8_t* b, std::size_t n) {
    std::size_t at = 2;
    while (at + 4 <= n) {
        if (b[at] != 0xFF) return false;
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;  // no frame header before the data
        const std::size_t length = Be16(b + at + 2);
        if (length < 2) return false;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8 || at + 9 > n) return false;
            return SizeFits(Be16(b + at + 7), Be16(b + at + 5));  // width X, height Y (0: given later)
        }
        at += 2 + length;
    }
    return false;
}

}  // namespace picture_rule

// True when a picture file's bytes pass the rule; files that are neither BMP
// nor JPEG are left to the loader.
inline bool PictureFitsLoader(const std::uint8_t* bytes, std::size_t size) {
    if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return picture_rule::BmpFits(bytes, size);
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return picture_rule::JpegFits(bytes, size);
    return true;
}

}  // namespace core
