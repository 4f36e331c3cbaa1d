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
        if (jpeg[at] == 0xFF && (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2)) {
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

std::vector<std::uint8_t> TgaHeader(int width, int height) {
    std::vector<std::uint8_t> b(18, 0);
    b[2] = 2;
    PutU16(b.data() + 12, std::uint32_t(width));
    PutU16(b.data() + 14, std::uint32_t(height));
    b[16] = 24;
    return b;
}

}  // namespace pictures
