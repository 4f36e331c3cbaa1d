// Picture boxes and the picture loader of the portable layer: BMP files
// decoded by stb_image, JPEG files by libjpeg-turbo, each recognised by its
// content; the persistent image kept as the system keeps it (bottom row
// first, 24 bits, rows padded to 4 bytes).
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "stb_bmp.h"

#include "../error.h"
#include "../picture_rule.h"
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

// Decoded top row first, 3 bytes a pixel in red, green, blue order.
struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void JpegFail(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// The second line behind the picture rule, which counts the scans and
// refuses hollow ones before a file comes here: the decoder itself stops
// after as many scans, and at a memory cap (a progressive 4096 x 4096
// picture needs about 100 MB).
constexpr int kMaxJpegScans = core::picture_rule::kMaxJpegScans;
constexpr long kMaxJpegMemory = 128L << 20;

void JpegProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans)
        JpegFail(cinfo);
}

// Plain C state only between setjmp and longjmp: nothing here has a destructor
// that the jump could skip, except the output vector, resized before the jump.
bool DecodeJpeg(const std::uint8_t* bytes, std::size_t size, Decoded& out) {
    jpeg_decompress_struct cinfo{};
    JpegError error{};
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegFail;
    error.mgr.output_message = [](j_common_ptr) {};
    // A file whose data end before its picture does (the file ends, or a
    // marker comes first) is refused: libjpeg would fill the rest with grey,
    // at the full cost of decoding it, so a few hundred bytes could cost as
    // much as the largest picture.
    error.mgr.emit_message = [](j_common_ptr c, int level) {
        if (level < 0 && (c->err->msg_code == JWRN_JPEG_EOF || c->err->msg_code == JWRN_HIT_MARKER)) JpegFail(c);
    };
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxJpegMemory;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = JpegProgress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const int w = int(cinfo.output_width), h = int(cinfo.output_height);
    if (cinfo.output_components != 3 || !core::picture_rule::SizeFits(w, h)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    out.width = w;
    out.height = h;
    // The buffer grows with the rows decoded, so that a file that declares a
    // large picture and ends early costs no more than the rows it holds.
    const std::size_t rowBytes = std::size_t(w) * 3, total = rowBytes * std::size_t(h);
    out.rgb.clear();
    while (cinfo.output_scanline < cinfo.output_height) {
        const std::size_t at = out.rgb.size();
        if (at + rowBytes > out.rgb.capacity())
            out.rgb.reserve(std::min(total, std::max(2 * out.rgb.capacity(), 64 * rowBytes)));
        out.rgb.resize(at + rowBytes);
        JSAMPROW row = out.rgb.data() + at;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool DecodeBmp(const std::uint8_t* bytes, std::size_t size, Decoded& out) {
    // The size as the header declares it (a negative height: rows stored top
    // first), not the decoder's signed field taken as it is.
    std::int64_t declaredWidth = 0, declaredHeight = 0;
    if (!core::DeclaredPictureSize(bytes, size, declaredWidth, declaredHeight) ||
        !core::picture_rule::SizeFits(declaredWidth, declaredHeight))
        return false;
    int w = 0, h = 0, channels = 0;
    stbi_uc* rgb = stbi_load_from_memory(bytes, int(size), &w, &h, &channels, 3);
    if (rgb && (w != declaredWidth || h != declaredHeight)) {
        stbi_image_free(rgb);
        return false;
    }
    if (!rgb) return false;
    out.width = w;
    out.height = h;
    out.rgb.assign(rgb, rgb + std::size_t(w) * std::size_t(h) * 3);
    stbi_image_free(rgb);
    return true;
}

}  // namespace

void DecodePicture(PictureBox& box, const std::uint8_t* bytes, std::size_t size) {
    Decoded picture;
    bool ok = false;
    // By content, as the system's loader does: never by the file's name.
    if (core::picture_rule::IsBmp(bytes, size)) ok = size <= 0x7FFFFFFF && DecodeBmp(bytes, size, picture);
    else if (core::picture_rule::IsJpeg(bytes, size)) ok = DecodeJpeg(bytes, size, picture);
    if (!ok) core::Raise(core::err::InvalidPicture, "Invalid picture");
    PictureBoxImpl& b = box.impl();
    b.width = picture.width;
    b.height = picture.height;
    b.hasPicture = true;
    const std::size_t stride = PaddedRow(picture.width);
    b.dib.assign(stride * std::size_t(picture.height), 0);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* src = picture.rgb.data() + std::size_t(y) * std::size_t(picture.width) * 3;
        std::uint8_t* dst = b.dib.data() + std::size_t(picture.height - 1 - y) * stride;
        for (int x = 0; x < picture.width; ++x) {
            dst[x * 3] = src[x * 3 + 2];
            dst[x * 3 + 1] = src[x * 3 + 1];
            dst[x * 3 + 2] = src[x * 3];
        }
    }
}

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
