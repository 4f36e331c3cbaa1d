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

// The size a BMP header declares (n >= 26 bytes of it); false when it is no
// header the loaders know. A negative height (rows stored top first) counts
// as its size.
inline bool BmpSize(const std::uint8_t* b, std::size_t n, std::int64_t& width, std::int64_t& height,
                    std::uint32_t& bits, std::uint32_t& compression) {
    if (n < 26) return false;
    const std::uint32_t headerBytes = U32(b + 14);
    compression = 0;
    if (headerBytes == 12) {  // the OS/2 core header
        width = U16(b + 18);
        height = U16(b + 20);
        bits = U16(b + 24);
        return true;
    }
    if (headerBytes < 40 || n < 14 + 40) return false;
    width = std::int32_t(U32(b + 18));
    height = std::int32_t(U32(b + 22));
    if (height < 0) height = -height;
    bits = U16(b + 28);
    compression = U32(b + 30);
    return true;
}

inline bool BmpFits(const std::uint8_t* b, std::size_t n) {
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0;
    if (!BmpSize(b, n, width, height, bits, compression)) return false;
    if (!SizeFits(width, height) || bits == 0 || bits > 32) return false;
    // Run-length rows (1, 2) and embedded JPEG or PNG data (4, 5) have no fixed
    // length; rows of any other kind, even one the loader does not know, must
    // all be there.
    if (compression == 1 || compression == 2 || compression == 4 || compression == 5) return true;
    const std::uint32_t pixelsAt = U32(b + 10);
    const std::int64_t stride = (width * bits + 31) / 32 * 4;
    return std::int64_t(pixelsAt) <= std::int64_t(n) && stride * height <= std::int64_t(n) - pixelsAt;
}

// The size the frame header (SOFn) of a JPEG declares; it comes before the
// first scan. read(offset, bytes, count) gives count bytes of the file from
// offset and answers whether it could: the segments before the frame header
// are skipped, never read.
template <class Read>
bool JpegSize(Read read, std::int64_t& width, std::int64_t& height) {
    std::uint64_t at = 2;
    std::uint8_t m[9];
    for (;;) {
        if (!read(at, m, 4)) return false;
        if (m[0] != 0xFF) return false;
        const std::uint8_t marker = m[1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;  // no frame header before the data
        const std::size_t length = Be16(m + 2);
        if (length < 2) return false;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8 || !read(at, m, 9)) return false;
            width = Be16(m + 7);   // X
            height = Be16(m + 5);  // Y (0: given later, which no loader here takes)
            return true;
        }
        at += 2 + length;
    }
}

inline bool JpegSizeInMemory(const std::uint8_t* b, std::size_t n, std::int64_t& width, std::int64_t& height) {
    return JpegSize(
        [b, n](std::uint64_t at, std::uint8_t* out, std::size_t count) {
            if (at > n || count > n - at) return false;
            for (std::size_t i = 0; i < count; ++i) out[i] = b[at + i];
            return true;
        },
        width, height);
}

inline bool JpegFits(const std::uint8_t* b, std::size_t n) {
    std::int64_t width = 0, height = 0;
    return JpegSizeInMemory(b, n, width, height) && SizeFits(width, height);
}

inline bool IsBmp(const std::uint8_t* b, std::size_t n) { return n >= 2 && b[0] == 'B' && b[1] == 'M'; }
inline bool IsJpeg(const std::uint8_t* b, std::size_t n) {
    return n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

}  // namespace picture_rule

// True when a picture file's bytes pass the rule; files that are neither BMP
// nor JPEG are left to the loader.
inline bool PictureFitsLoader(const std::uint8_t* bytes, std::size_t size) {
    if (picture_rule::IsBmp(bytes, size)) return picture_rule::BmpFits(bytes, size);
    if (picture_rule::IsJpeg(bytes, size)) return picture_rule::JpegFits(bytes, size);
    return true;
}

// The size a BMP or JPEG picture in memory declares in its header; false
// for anything else, or a header that declares none.
inline bool DeclaredPictureSize(const std::uint8_t* bytes, std::size_t size, std::int64_t& width,
                                std::int64_t& height) {
    std::uint32_t bits = 0, compression = 0;
    if (picture_rule::IsBmp(bytes, size)) return picture_rule::BmpSize(bytes, size, width, height, bits, compression);
    if (picture_rule::IsJpeg(bytes, size)) return picture_rule::JpegSizeInMemory(bytes, size, width, height);
    return false;
}

}  // namespace core
