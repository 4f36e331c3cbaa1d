#include "tools/pictures/hostile.h"

namespace pictures {

namespace {
void PutU16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void PutU32(std::uint8_t* p, std::uint32_t v) {
    PutU16(p, v);
    PutU16(p + 2, v >> 16);
}
}  // namespace

std::vector<std::uint8_t> WithFrameSize(std::vector<std::uint8_t> jpeg, int width, int height) {
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at)
        if (jpeg[at] == 0xFF && jpeg[at + 1] >= 0xC0 && jpeg[at + 1] <= 0xCF && jpeg[at + 1] != 0xC4 &&
            jpeg[at + 1] != 0xC8 && jpeg[at + 1] != 0xCC) {
            jpeg[at + 5] = std::uint8_t(height >> 8), jpeg[at + 6] = std::uint8_t(height);
            jpeg[at + 7] = std::uint8_t(width >> 8), jpeg[at + 8] = std::uint8_t(width);
            break;
        }
    return jpeg;
}

std::vector<std::uint8_t> WithScansRepeated(const std::vector<std::uint8_t>& jpeg, int times) {
    std::size_t last = jpeg.size() - 2;
    while (!(jpeg[last] == 0xFF && jpeg[last + 1] == 0xDA)) --last;
    const std::vector<std::uint8_t> scan(jpeg.begin() + std::ptrdiff_t(last), jpeg.end() - 2);
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.end() - 2);
    for (int i = 0; i < times; ++i) out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

std::vector<std::uint8_t> WithoutScanData(const std::vector<std::uint8_t>& jpeg) {
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    while (at < jpeg.size()) {
        out.push_back(jpeg[at]);
        const bool scanHeader = at + 3 < jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA;
        if (!scanHeader) {
            ++at;
            continue;
        }
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(at + 1), jpeg.begin() + std::ptrdiff_t(at + 2 + length));
        at += 2 + length;
        // Skip the data up to the next marker that is not a stuffed zero or a restart.
        while (at + 1 < jpeg.size() && !(jpeg[at] == 0xFF && jpeg[at + 1] != 0 && (jpeg[at + 1] < 0xD0 || jpeg[at + 1] > 0xD7)))
            ++at;
    }
    return out;
}

std::vector<std::uint8_t> BmpHeader(std::int32_t width, std::int32_t height, std::size_t extra) {
    std::vector<std::uint8_t> b(54 + extra, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutU32(b.data() + 2, std::uint32_t(b.size()));
    PutU32(b.data() + 10, 54);
    PutU32(b.data() + 14, 40);
    PutU32(b.data() + 18, std::uint32_t(width));
    PutU32(b.data() + 22, std::uint32_t(height));
    PutU16(b.data() + 26, 1);
    PutU16(b.data() + 28, 24);
    return b;
}

std::vector<std::uint8_t> Bmp1Bit(int width, int height, bool topDown) {
    const std::size_t stride = (std::size_t(width) + 31) / 32 * 4;
    std::vector<std::uint8_t> b(62 + stride * std::size_t(height), 0);
    b[0] = 'B';
    b[1] = 'M';
    PutU32(b.data() + 2, std::uint32_t(b.size()));
    PutU32(b.data() + 10, 62);
    PutU32(b.data() + 14, 40);
    PutU32(b.data() + 18, std::uint32_t(width));
    PutU32(b.data() + 22, std::uint32_t(topDown ? -height : height));
    PutU16(b.data() + 26, 1);
    PutU16(b.data() + 28, 1);
    PutU32(b.data() + 46, 2);                                  // colours used
    b[58] = b[59] = b[60] = 0xFF;                              // colour 1: white
    for (std::size_t i = 62; i < b.size(); ++i) b[i] = 0x55;  // stripes
    return b;
}

std::vector<std::uint8_t> BmpTopDown(int width, int height, const std::vector<std::uint8_t>& pixels) {
    const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    std::vector<std::uint8_t> b = BmpHeader(width, -height, stride * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < std::size_t(width) * 3; ++i)
            b[54 + std::size_t(y) * stride + i] = pixels[std::size_t(y) * std::size_t(width) * 3 + i];
    return b;
}

std::vector<std::uint8_t> Tga(int width, int height, const std::vector<std::uint8_t>& pixels,
                              std::uint8_t idLength, int mapEntries, int mapBits, std::uint8_t descriptor) {
    std::vector<std::uint8_t> b = TgaHeader(width, height);
    b[0] = idLength;
    b[1] = mapEntries > 0 ? 1 : 0;
    PutU16(b.data() + 5, std::uint32_t(mapEntries));
    b[7] = std::uint8_t(mapBits);
    b[17] = descriptor;
    b.insert(b.end(), idLength, 'I');
    b.insert(b.end(), std::size_t(mapEntries) * std::size_t((mapBits + 7) / 8), 0x77);
    const bool topFirst = (descriptor & 0x20) != 0, rightToLeft = (descriptor & 0x10) != 0;
    for (int r = 0; r < height; ++r) {
        const int y = topFirst ? r : height - 1 - r;
        for (int c = 0; c < width; ++c) {
            const int x = rightToLeft ? width - 1 - c : c;
            const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
            b.insert(b.end(), pixels.begin() + std::ptrdiff_t(at), pixels.begin() + std::ptrdiff_t(at + 3));
        }
    }
    return b;
}

std::vector<std::uint8_t> TgaHeader(int width, int height) {
    std::vector<std::uint8_t> b(18, 0);
    b[2] = 2;
    PutU16(b.data() + 12, std::uint32_t(width));
    PutU16(b.data() + 14, std::uint32_t(height));
    b[16] = 24;
    return b;
}

}  // namespace pictures
