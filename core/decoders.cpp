#include "decoders.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "picture_rule.h"

namespace core {

namespace {

// ---- JPEG ----------------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr mgr;  // first: libjpeg sees only this
    std::jmp_buf jump;
    int warnings;
    bool endOfFile;  // the data ran out where only the end marker may be missing
};

[[noreturn]] void JpegFail(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Warnings are counted, and end the decoding past the bound. A file whose
// data end before its picture does (a marker comes first, or the file ends
// before the last row of blocks of a scan) is refused at once: libjpeg
// would fill the rest with grey, at the full cost of decoding it. A file
// that ends after a scan's data, or in its last row of blocks where the
// decoder reads a few bytes ahead, may lack only its end marker: that is
// noted, and judged once the picture is decoded (JpegWhole).
void JpegWarning(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF) {
        const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (!cinfo->is_decompressor || d->total_iMCU_rows == 0 || d->input_iMCU_row + 1 < d->total_iMCU_rows)
            JpegFail(cinfo);
        error->endOfFile = true;
        return;
    }
    if (code == JWRN_HIT_MARKER || ++error->warnings > kMaxJpegWarnings) JpegFail(cinfo);
}

// What the decoder has read of the scans so far, followed scan by scan.
struct JpegProgressState {
    jpeg_progress_mgr mgr;  // first: libjpeg sees only this
    int scan;               // the input scan last seen
    picture_rule::ScanOrder order{false};
};

// Each scan is a pass over the whole picture: the decoder stops after as
// many as the rule allows, as libjpeg-turbo's own tools bound them; and the
// scans keep the order the rule requires (a sequential frame codes each
// component once, a progressive one each coefficient's magnitude once),
// which libjpeg does not hold them to. Called before each row of blocks is
// read, so a new scan is judged before any of it is decoded.
void JpegProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > picture_rule::kMaxJpegScans) JpegFail(cinfo);
    auto* state = reinterpret_cast<JpegProgressState*>(cinfo->progress);
    if (d->input_scan_number == state->scan || d->comps_in_scan <= 0) return;
    if (state->scan == 0) state->order = picture_rule::ScanOrder(d->progressive_mode != 0);
    state->scan = d->input_scan_number;
    unsigned components[MAX_COMPS_IN_SCAN] = {};
    for (int i = 0; i < d->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i)
        components[i] = unsigned(d->cur_comp_info[i]->component_index);
    if (!state->order.Scan(components, unsigned(d->comps_in_scan), unsigned(d->Ss), unsigned(d->Se), unsigned(d->Ah),
                           unsigned(d->Al)))
        JpegFail(cinfo);
}

// Adobe's CMYK is stored inverted (255 is no ink), as Photoshop writes it
// and YCCK decodes to: the colour is the ink's complement times the black's.
void CmykRowToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, int width) {
    for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        const unsigned k = cmyk[3];
        bgr[0] = std::uint8_t((cmyk[2] * k + 127) / 255);
        bgr[1] = std::uint8_t((cmyk[1] * k + 127) / 255);
        bgr[2] = std::uint8_t((cmyk[0] * k + 127) / 255);
    }
}

// Only plain C state lives between setjmp and longjmp: the rows are
// libjpeg's own (freed with it), and the result moves to out at the end.
bool DecodeJpegInto(const std::uint8_t* bytes, std::size_t size, int width, int height,
                    std::vector<std::uint8_t>& pixels, int& warnings) {
    jpeg_decompress_struct cinfo{};
    JpegError error{};
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegFail;
    error.mgr.output_message = [](j_common_ptr) {};
    error.mgr.emit_message = JpegWarning;
    JpegProgressState progress{};
    progress.mgr.progress_monitor = JpegProgress;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // No temporary files: past this the memory manager refuses (it has no
    // backing store).
    cinfo.mem->max_memory_to_use = kMaxJpegDecoderMemory;
    cinfo.progress = &progress.mgr;
    jpeg_mem_src(&cinfo, bytes, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) JpegFail(reinterpret_cast<j_common_ptr>(&cinfo));
    if (cinfo.image_width != JDIMENSION(width) || cinfo.image_height != JDIMENSION(height))
        JpegFail(reinterpret_cast<j_common_ptr>(&cinfo));
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const int w = int(cinfo.output_width), h = int(cinfo.output_height);
    if (w != width || h != height || cinfo.output_components != (cmyk ? 4 : 3))
        JpegFail(reinterpret_cast<j_common_ptr>(&cinfo));
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                JDIMENSION(w) * JDIMENSION(cinfo.output_components), 1);
    // The picture is allocated once its first row has decoded: a file that
    // fails on its way there costs nothing more.
    const std::size_t rowBytes = std::size_t(w) * 3;
    while (cinfo.output_scanline < cinfo.output_height) {
        const std::size_t y = cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, row, 1);
        if (pixels.empty()) pixels.resize(rowBytes * std::size_t(h));
        std::uint8_t* target = pixels.data() + y * rowBytes;
        if (cmyk) CmykRowToBgr(row[0], target, w);
        else std::memcpy(target, row[0], rowBytes);
    }
    jpeg_finish_decompress(&cinfo);
    // A file whose data ran out where only its end marker may be missing is
    // a whole picture when every component was coded; one cut short after a
    // whole scan, before the rest of the picture, is not.
    if (error.endOfFile && !progress.order.Complete(unsigned(cinfo.num_components)))
        JpegFail(reinterpret_cast<j_common_ptr>(&cinfo));
    warnings = error.warnings;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// ---- BMP -----------------------------------------------------------------------

using picture_rule::U16;
using picture_rule::U32;

// A channel of a bit-field pixel, scaled to 8 bits as the system's loader
// scales 5 and 6 bits (the top bits repeated below them).
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0, bits = 0;
    bool Set(std::uint32_t m) {
        mask = m;
        if (!m) return true;
        shift = 0;
        while (!((m >> shift) & 1)) ++shift;
        bits = 0;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
        return (m >> shift) == (bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1);  // one run of ones
    }
    std::uint8_t Of(std::uint32_t pixel) const {
        if (!mask) return 0;
        std::uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return std::uint8_t(v >> (bits - 8));
        std::uint32_t out = 0;
        for (int filled = 0; filled < 8; filled += bits) out |= (v << 8 >> bits) >> filled;
        return std::uint8_t(out);
    }
};

struct BmpLayout {
    std::int64_t width = 0, height = 0;
    bool topDown = false;
    unsigned bits = 0, compression = 0;
    std::size_t pixelsAt = 0;
    std::size_t paletteAt = 0, paletteEntryBytes = 4, paletteCount = 0;
    Channel red, green, blue;
};

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

bool ReadBmpLayout(const std::uint8_t* b, std::size_t n, BmpLayout& l) {
    // The size, depth and compression as the rule reads them, from a header
    // the rule knows that lies inside the file.
    std::uint32_t bits = 0, compression = 0;
    if (!picture_rule::IsBmp(b, n) || !picture_rule::BmpSize(b, n, l.width, l.height, bits, compression))
        return false;
    const std::uint32_t headerBytes = U32(b + 14);
    l.bits = bits;
    l.compression = compression;
    l.pixelsAt = U32(b + 10);
    if (headerBytes == 12) {  // OS/2 1.x: palette entries of three bytes
        l.paletteEntryBytes = 3;
    } else {
        l.topDown = std::int32_t(U32(b + 22)) < 0;
        l.paletteCount = U32(b + 46);
    }
    if (!picture_rule::SizeFits(l.width, l.height)) return false;
    l.paletteAt = 14 + headerBytes;
    switch (l.bits) {
        case 1: case 4: case 8: {
            const std::size_t most = std::size_t(1) << l.bits;
            if (l.paletteCount == 0 || l.paletteCount > most) l.paletteCount = most;
            const bool rle = (l.compression == kRle8 && l.bits == 8) || (l.compression == kRle4 && l.bits == 4);
            if (l.compression != kRgb && !rle) return false;
            // The palette may be cut short by the pixels: entries past the
            // file's end are not read (they are black).
            if (l.paletteAt > n) return false;
            break;
        }
        case 16: case 32:
            if (l.compression == kBitFields) {
                // Windows 3 headers keep the masks behind them, the later
                // ones inside: at the same place.
                const std::size_t masksAt = 14 + 40;
                if (headerBytes == 12 || headerBytes == 64 || masksAt + 12 > n) return false;
                if (!l.red.Set(U32(b + masksAt)) || !l.green.Set(U32(b + masksAt + 4)) ||
                    !l.blue.Set(U32(b + masksAt + 8)))
                    return false;
            } else if (l.compression == kRgb) {
                if (l.bits == 16) {
                    l.red.Set(0x7C00), l.green.Set(0x03E0), l.blue.Set(0x001F);
                } else {
                    l.red.Set(0xFF0000), l.green.Set(0x00FF00), l.blue.Set(0x0000FF);
                }
            } else {
                return false;
            }
            l.paletteCount = 0;
            break;
        case 24:
            if (l.compression != kRgb) return false;
            l.paletteCount = 0;
            break;
        default:
            return false;
    }
    // Run-length rows are stored bottom first only.
    if ((l.compression == kRle8 || l.compression == kRle4) && l.topDown) return false;
    return l.pixelsAt <= n;
}

struct Palette {
    std::uint8_t bgr[256][3] = {};
};

void ReadPalette(const std::uint8_t* b, std::size_t n, const BmpLayout& l, Palette& p) {
    for (std::size_t i = 0; i < l.paletteCount; ++i) {
        const std::size_t at = l.paletteAt + i * l.paletteEntryBytes;
        if (at + 3 > n) break;
        std::memcpy(p.bgr[i], b + at, 3);
    }
}

// Uncompressed rows: all of them must be in the file.
bool DecodeBmpRows(const std::uint8_t* b, std::size_t n, const BmpLayout& l, const Palette& palette,
                   std::vector<std::uint8_t>& out) {
    const std::size_t w = std::size_t(l.width), h = std::size_t(l.height);
    const std::size_t stride = (w * l.bits + 31) / 32 * 4;
    if (stride > (n - l.pixelsAt) / h) return false;
    out.resize(w * h * 3);
    for (std::size_t r = 0; r < h; ++r) {
        const std::uint8_t* row = b + l.pixelsAt + r * stride;
        std::uint8_t* target = out.data() + (l.topDown ? r : h - 1 - r) * w * 3;
        for (std::size_t x = 0; x < w; ++x, target += 3) {
            switch (l.bits) {
                case 1: case 4: case 8: {
                    const std::size_t bit = x * l.bits;
                    const unsigned index = (row[bit / 8] >> (8 - l.bits - bit % 8)) & ((1u << l.bits) - 1);
                    std::memcpy(target, palette.bgr[index], 3);
                    break;
                }
                case 16: case 32: {
                    const std::uint32_t v = l.bits == 16 ? U16(row + x * 2) : U32(row + x * 4);
                    target[0] = l.blue.Of(v);
                    target[1] = l.green.Of(v);
                    target[2] = l.red.Of(v);
                    break;
                }
                default:
                    std::memcpy(target, row + x * 3, 3);
            }
        }
    }
    return true;
}

// RLE8 and RLE4: runs and literal stretches, with end of line, end of
// picture and moves. The picture starts black; pixels past a row's end are
// dropped, and the data may end before the picture does, as the system's
// loader allows.
bool DecodeBmpRle(const std::uint8_t* b, std::size_t n, const BmpLayout& l, const Palette& palette,
                  std::vector<std::uint8_t>& out) {
    const std::size_t w = std::size_t(l.width), h = std::size_t(l.height);
    out.assign(w * h * 3, 0);
    const bool four = l.compression == kRle4;
    std::size_t at = l.pixelsAt, x = 0, y = 0;  // y counts rows from the bottom
    const auto put = [&](unsigned index) {
        if (x < w && y < h) std::memcpy(out.data() + ((h - 1 - y) * w + x) * 3, palette.bgr[index & 0xFF], 3);
        ++x;
    };
    while (y < h && at + 2 <= n) {
        const unsigned count = b[at], value = b[at + 1];
        at += 2;
        if (count > 0) {  // a run of count pixels
            for (unsigned i = 0; i < count && x < w; ++i) put(four ? (i % 2 ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of picture
            break;
        } else if (value == 2) {  // move right and up
            if (at + 2 > n) break;
            x += b[at];
            y += b[at + 1];
            at += 2;
        } else {  // value pixels stored as they are, padded to 16 bits
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            if (bytes > n - at) break;
            for (unsigned i = 0; i < value; ++i) {
                const std::uint8_t v = b[at + (four ? i / 2 : i)];
                put(four ? (i % 2 ? v & 15 : v >> 4) : v);
            }
            at += (bytes + 1) / 2 * 2;
        }
    }
    return true;
}

}  // namespace

bool DecodeJpeg(const std::uint8_t* bytes, std::size_t size, int width, int height, DecodedPicture& out) {
    if (!picture_rule::IsJpeg(bytes, size) || size > 0x7FFFFFFF || !picture_rule::SizeFits(width, height))
        return false;
    std::vector<std::uint8_t> pixels;
    int warnings = 0;
    if (!DecodeJpegInto(bytes, size, width, height, pixels, warnings)) return false;
    out.Width = width;
    out.Height = height;
    out.Bgr = std::move(pixels);
    out.Warnings = warnings;
    return true;
}

bool DecodeBmp(const std::uint8_t* bytes, std::size_t size, int width, int height, DecodedPicture& out) {
    BmpLayout layout;
    if (!ReadBmpLayout(bytes, size, layout) || layout.width != width || layout.height != height) return false;
    Palette palette;
    ReadPalette(bytes, size, layout, palette);
    std::vector<std::uint8_t> pixels;
    const bool rle = layout.compression == kRle8 || layout.compression == kRle4;
    if (!(rle ? DecodeBmpRle(bytes, size, layout, palette, pixels)
              : DecodeBmpRows(bytes, size, layout, palette, pixels)))
        return false;
    out.Width = int(layout.width);
    out.Height = int(layout.height);
    out.Bgr = std::move(pixels);
    out.Warnings = 0;
    return true;
}

bool DecodePictureBytes(const std::uint8_t* bytes, std::size_t size, int width, int height,
                        DecodedPicture& out) {
    if (picture_rule::IsBmp(bytes, size)) return DecodeBmp(bytes, size, width, height, out);
    if (picture_rule::IsJpeg(bytes, size)) return DecodeJpeg(bytes, size, width, height, out);
    return false;
}

}  // namespace core
