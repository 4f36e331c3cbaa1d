#include "tools/pictures/hostile.h"

#include <utility>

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

namespace {
// Where the JPEG's first frame header segment starts and how long it is.
std::pair<std::size_t, std::size_t> FrameSegment(const std::vector<std::uint8_t>& jpeg) {
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        const std::uint8_t code = jpeg[at + 1];
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) return {at, 2 + length};
        at += 2 + length;
    }
    return {0, 0};
}
}  // namespace

std::vector<std::uint8_t> JpegDecoy(const std::vector<std::uint8_t>& jpeg, int width, int height) {
    const auto [sofAt, sofBytes] = FrameSegment(jpeg);
    const std::vector<std::uint8_t> sof(jpeg.begin() + std::ptrdiff_t(sofAt),
                                        jpeg.begin() + std::ptrdiff_t(sofAt + sofBytes));
    std::vector<std::uint8_t> real = sof, fake = sof;
    real[5] = std::uint8_t(height >> 8), real[6] = std::uint8_t(height);
    real[7] = std::uint8_t(width >> 8), real[8] = std::uint8_t(width);
    fake[5] = 0x02, fake[6] = 0x00, fake[7] = 0x02, fake[8] = 0x00;
    for (std::size_t padding = 0;; ++padding) {
        // FF D8, FF 00 <jump>, the real frame header, APP1 { padding, the fake one }.
        std::vector<std::uint8_t> out = {0xFF, 0xD8, 0xFF, 0x00, 0, 0};
        out.insert(out.end(), real.begin(), real.end());
        const std::size_t app1Bytes = 2 + padding + fake.size();
        out.insert(out.end(), {0xFF, 0xE1, std::uint8_t(app1Bytes >> 8), std::uint8_t(app1Bytes)});
        out.insert(out.end(), padding, std::uint8_t('x'));
        const std::size_t jump = out.size() - 6;  // from behind the FF 00 marker's two length bytes' start
        out.insert(out.end(), fake.begin(), fake.end());
        // The decoder discards the jump's two bytes as stray ones: they must not be FF.
        const std::size_t length = jump + 2;
        if ((length >> 8) == 0xFF || (length & 0xFF) == 0xFF) continue;
        out[4] = std::uint8_t(length >> 8), out[5] = std::uint8_t(length);
        out.insert(out.end(), jpeg.begin() + 2, jpeg.begin() + std::ptrdiff_t(sofAt));
        out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(sofAt + sofBytes), jpeg.end());
        return out;
    }
}

std::vector<std::uint8_t> WithStrayBytes(const std::vector<std::uint8_t>& jpeg) {
    const std::size_t second = 2 + 2 + (std::size_t(jpeg[4]) << 8 | jpeg[5]);
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(second));
    out.insert(out.end(), {0x12, 0x34, 0x00, 0x56});
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(second), jpeg.end());
    return out;
}

std::vector<std::uint8_t> WithEmptyApp1(const std::vector<std::uint8_t>& jpeg) {
    std::vector<std::uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x00};
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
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
