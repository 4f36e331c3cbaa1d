// Picture boxes of the portable layer: the persistent image kept as the
// system keeps it (bottom row first, 24 bits, rows padded to 4 bytes).
#include <algorithm>
#include <cstring>

#include "../portable.h"

namespace plat {

struct PictureBoxImpl {
    int width = 0, height = 0;
    bool hasPicture = false;
    std::vector<std::uint8_t> dib;  // persistent image: bottom row first, padded rows
};

PictureBox::PictureBox() : impl_(std::make_unique<PictureBoxImpl>()) {}
PictureBox::~PictureBox() = default;

namespace portable {
BoxPixels Pixels(const PictureBox& box) {
    return BoxPixels{box.impl().width, box.impl().height, &box.impl().dib};
}
bool HasPicture(const PictureBox& box) { return box.impl().hasPicture; }
}  // namespace portable

namespace {
std::size_t PaddedRow(int width) { return DibRowBytes(width, 24); }
}  // namespace

void ClearPicture(PictureBox& box) {
    PictureBoxImpl& b = box.impl();
    b.hasPicture = false;
    std::fill(b.dib.begin(), b.dib.end(), 0);
}

int BoxInnerWidth(const PictureBox& box) { return box.impl().width; }
int BoxInnerHeight(const PictureBox& box) { return box.impl().height; }

void ResizeBox(PictureBox& box, int width, int height) {
    PictureBoxImpl& b = box.impl();
    if (width == b.width && height == b.height) return;
    b.width = std::max(width, 0);
    b.height = std::max(height, 0);
    b.dib.assign(PaddedRow(b.width) * std::size_t(b.height), 0);
}

void GetBoxDIBits(const PictureBox& box, int lines, std::uint8_t* bits, std::uint8_t*) {
    const PictureBoxImpl& b = box.impl();
    const std::size_t stride = PaddedRow(b.width);
    const int rows = std::min(lines, b.height);
    if (rows > 0) std::memcpy(bits, b.dib.data(), stride * std::size_t(rows));
}

void DrawDIBits(PictureBox& box, int width, int height, const std::uint8_t* bits,
                const std::uint8_t* info) {
    PictureBoxImpl& b = box.impl();
    const int depth = info[14] | info[15] << 8;
    const bool topDown = (info[11] & 0x80) != 0;  // a negative height: rows stored top row first
    const std::size_t boxStride = PaddedRow(b.width);
    const std::size_t srcStride = DibRowBytes(width, depth == 24 ? 24 : 8);
    const int rows = std::min(height, b.height), cols = std::min(width, b.width);
    for (int y = 0; y < rows; ++y) {
        // Picture row y (0 = top) comes from the source in its declared order and
        // lands in the box's bottom-up image.
        const std::uint8_t* src = bits + std::size_t(topDown ? y : height - 1 - y) * srcStride;
        std::uint8_t* dst = b.dib.data() + std::size_t(b.height - 1 - y) * boxStride;
        for (int x = 0; x < cols; ++x) {
            if (depth == 24) {
                std::memcpy(dst + x * 3, src + x * 3, 3);
            } else if (depth == 8) {
                const std::uint8_t* c = info + 40 + src[x] * 4;
                dst[x * 3] = c[0];
                dst[x * 3 + 1] = c[1];
                dst[x * 3 + 2] = c[2];
            }
        }
    }
    b.hasPicture = true;
}

// The colour of one pixel, as GetPixel gives it.
std::uint32_t BoxPixel(const PictureBox& box, int x, int y) {
    const PictureBoxImpl& b = box.impl();
    if (x < 0 || y < 0 || x >= b.width || y >= b.height) return 0xFFFFFFFF;
    const std::uint8_t* p = b.dib.data() + std::size_t(b.height - 1 - y) * PaddedRow(b.width) + std::size_t(x) * 3;
    return std::uint32_t(p[2]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[0]) << 16;
}

namespace portable {
void SetBoxPicture(PictureBox& box, int width, int height, const std::vector<std::uint8_t>& pixels) {
    ResizeBox(box, width, height);
    PictureBoxImpl& b = box.impl();
    for (int y = 0; y < height; ++y)
        std::memcpy(b.dib.data() + std::size_t(height - 1 - y) * PaddedRow(width),
                    pixels.data() + std::size_t(y) * std::size_t(width) * 3, std::size_t(width) * 3);
    b.hasPicture = true;
}
}  // namespace portable

}  // namespace plat
