/*
 * Wraps libjpeg compression into memory and adds a plain BMP writer and a file writer. Compression
 * owns the compressor, its error manager and the output buffer. Compress runs libjpeg's steps in
 * the required order: defaults, the caller's settings, start, scanlines, finish. It copies the
 * bytes out before the buffer is freed. The JPEG encoders differ only in what their lambdas set:
 * quality, coding, sampling, markers, colour space or a scan script. EncodeLargestCoefficients
 * skips pixels and hands libjpeg quantised coefficient blocks directly.
 */
#include "tools/pictures/jpegwrite.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <jpeglib.h>

namespace pictures {

namespace {
// A compression into memory, with libjpeg's defaults for a picture of
// `components` samples a pixel in colour space `in`.
struct Compression {
    // libjpeg's standard error manager ends the process on a fatal error, so failures never come
    // back to these callers.
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    Compression(int width, int height, int components, J_COLOR_SPACE in) {
        // The error manager must be set before jpeg_create_compress, which uses it.
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_compress(&cinfo);
        // libjpeg allocates and grows out and sets size as the file is written.
        jpeg_mem_dest(&cinfo, &out, &size);
        cinfo.image_width = JDIMENSION(width);
        cinfo.image_height = JDIMENSION(height);
        cinfo.input_components = components;
        cinfo.in_color_space = in;
        // Must follow in_color_space, since the defaults, including the JPEG colour space, depend
        // on it.
        jpeg_set_defaults(&cinfo);
    }
    ~Compression() {
        jpeg_destroy_compress(&cinfo);
        // The memory destination's buffer is the caller's to free with free.
        std::free(out);
    }
    // Copies would destroy the compressor and free the buffer twice.
    Compression(const Compression&) = delete;
    Compression& operator=(const Compression&) = delete;
    // The file, once jpeg_finish_compress has run.
    std::vector<std::uint8_t> Bytes() const { return {out, out + size}; }
};

// Compresses rows of `components` samples a pixel in colour space `in`;
// configure sets what differs after the defaults.
template <class Configure>
std::vector<std::uint8_t> Compress(int width, int height, int components, J_COLOR_SPACE in,
                                   const std::vector<std::uint8_t>& samples, Configure configure) {
    Compression compression(width, height, components, in);
    jpeg_compress_struct& cinfo = compression.cinfo;
    // Runs after the defaults, so its settings override them.
    configure(cinfo);
    // configure may have started it, to write segments of its own first.
    constexpr int kNotStarted = 100;  // libjpeg's CSTATE_START
    // Starting twice is an error in libjpeg, so compression is started here only if configure left
    // it unstarted.
    if (cinfo.global_state == kNotStarted) jpeg_start_compress(&cinfo, TRUE);
    const std::size_t rowBytes = std::size_t(width) * std::size_t(components);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is non-const, but it only reads the samples. Each call writes one row
        // and advances next_scanline.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + std::size_t(cinfo.next_scanline) * rowBytes);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return compression.Bytes();
}
}  // namespace

std::vector<std::uint8_t> EncodeJpeg(int width, int height, const std::vector<std::uint8_t>& rgb,
                                     int quality, bool progressive, bool arithmetic) {
    return Compress(width, height, 3, JCS_RGB, rgb, [&](jpeg_compress_struct& cinfo) {
        // TRUE limits the quantisation values to the baseline range 1..255.
        jpeg_set_quality(&cinfo, quality, TRUE);
        // Same bytes every run, smaller pieces; arithmetic coding has no tables to optimise.
        cinfo.optimize_coding = arithmetic ? FALSE : TRUE;
        cinfo.arith_code = arithmetic ? TRUE : FALSE;
        if (progressive) jpeg_simple_progression(&cinfo);
    });
}

std::vector<std::uint8_t> EncodeJpegVariant(int width, int height, const std::vector<std::uint8_t>& rgb,
                                            int quality, const JpegVariant& variant) {
    // Built before the lambda so that its own compression finishes first. It is a uniform 16 x 16
    // grey picture.
    const std::vector<std::uint8_t> thumbnail =
        variant.exifThumbnail ? EncodeJpeg(16, 16, std::vector<std::uint8_t>(16 * 16 * 3, 90), 75) : std::vector<std::uint8_t>{};
    return Compress(width, height, 3, JCS_RGB, rgb, [&](jpeg_compress_struct& cinfo) {
        jpeg_set_quality(&cinfo, quality, TRUE);
        cinfo.optimize_coding = TRUE;
        // Component 0 is the luma component.
        cinfo.comp_info[0].h_samp_factor = variant.h;
        cinfo.comp_info[0].v_samp_factor = variant.v;
        cinfo.restart_in_rows = variant.restartRows;
        // Without a JFIF header, the Exif APP1 becomes the first segment after the start marker.
        cinfo.write_JFIF_header = variant.exifThumbnail ? FALSE : TRUE;
        // Markers may be written only between starting compression and the first scanline, so the
        // lambda starts compression itself.
        jpeg_start_compress(&cinfo, TRUE);
        if (variant.exifThumbnail) {
            // "Exif\0\0", a little-endian TIFF header and no directory
            // entries worth reading, then the thumbnail as cameras append it.
            std::vector<std::uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            exif.insert(exif.end(), thumbnail.begin(), thumbnail.end());
            jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
        }
        if (variant.icc) {
            std::vector<std::uint8_t> profile(300, 0x42);
            // libjpeg splits the profile into APP2 segments.
            jpeg_write_icc_profile(&cinfo, profile.data(), unsigned(profile.size()));
        }
        if (variant.comment) {
            const char text[] = "made by a camera";
            // The terminating zero is left out.
            jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(text), sizeof text - 1);
        }
    });
}

std::vector<std::uint8_t> EncodeJpegIn(const char* space, int width, int height,
                                       const std::vector<std::uint8_t>& rgb, int quality) {
    const std::string kind = space;
    // Any name other than "grey" yields four-component CMYK input.
    const bool grey = kind == "grey";
    const int components = grey ? 1 : 4;
    std::vector<std::uint8_t> samples(std::size_t(width) * std::size_t(height) * std::size_t(components));
    for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i) {
        const std::uint8_t* c = rgb.data() + i * 3;
        if (grey) {
            // The weights 77, 150 and 29 sum to 256, and 128 rounds: white gives (255 * 256 + 128)
            // >> 8 = 255.
            samples[i] = std::uint8_t((c[0] * 77 + c[1] * 150 + c[2] * 29 + 128) >> 8);
        } else {
            // Inverted CMYK: 255 is no ink. Cyan's complement is red.
            samples[i * 4] = c[0], samples[i * 4 + 1] = c[1], samples[i * 4 + 2] = c[2], samples[i * 4 + 3] = 255;
        }
    }
    return Compress(width, height, components, grey ? JCS_GRAYSCALE : JCS_CMYK, samples,
                    [&](jpeg_compress_struct& cinfo) {
                        if (kind == "ycck") {
                            // Converts the CMYK input to YCCK in the file, and assigns its own
                            // sampling factors, overridden below.
                            jpeg_set_colorspace(&cinfo, JCS_YCCK);
                            // Full chroma: the test compares colours, not the loss of subsampling.
                            for (int i = 0; i < 4; ++i)
                                cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
                        }
                        jpeg_set_quality(&cinfo, quality, TRUE);
                        cinfo.optimize_coding = TRUE;
                    });
}

namespace {
// The script as libjpeg keeps it (its own memory, for the compression's life).
void SetScript(jpeg_compress_struct& cinfo, const std::vector<JpegScan>& scans) {
    // Allocated from libjpeg's image pool, so it lives as long as the compression and is released
    // with it.
    auto* script = static_cast<jpeg_scan_info*>((*cinfo.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, sizeof(jpeg_scan_info) * scans.size()));
    for (std::size_t i = 0; i < scans.size(); ++i) {
        jpeg_scan_info& s = script[i];
        s = {};
        // component_index holds at most four entries, so each scan names at most four components,
        // as indexes into comp_info.
        s.comps_in_scan = int(scans[i].components.size());
        for (std::size_t c = 0; c < scans[i].components.size(); ++c) s.component_index[c] = scans[i].components[c];
        s.Ss = scans[i].start, s.Se = scans[i].end, s.Ah = scans[i].high, s.Al = scans[i].low;
    }
    // Replaces any script installed earlier, such as the one from jpeg_simple_progression.
    cinfo.scan_info = script;
    cinfo.num_scans = int(scans.size());
}
}  // namespace

std::vector<std::uint8_t> EncodeJpegScans(int width, int height, const std::vector<std::uint8_t>& rgb, int quality,
                                          bool progressive, bool arithmetic, const std::vector<JpegScan>& scans) {
    return Compress(width, height, 3, JCS_RGB, rgb, [&](jpeg_compress_struct& cinfo) {
        jpeg_set_quality(&cinfo, quality, TRUE);
        cinfo.optimize_coding = arithmetic ? FALSE : TRUE;
        cinfo.arith_code = arithmetic ? TRUE : FALSE;
        if (progressive) jpeg_simple_progression(&cinfo);  // marks the frame progressive
        SetScript(cinfo, scans);
    });
}

std::vector<std::uint8_t> EncodeLargestCoefficients(int components, bool progressive, bool arithmetic,
                                                    const std::vector<JpegScan>& scans) {
    // Every component is 512 x 512 with 1 x 1 sampling, which is 64 x 64 blocks of 8 x 8.
    Compression compression(512, 512, components, components == 1 ? JCS_GRAYSCALE : JCS_YCbCr);
    jpeg_compress_struct& cinfo = compression.cinfo;
    for (int c = 0; c < cinfo.num_components; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    cinfo.arith_code = arithmetic ? TRUE : FALSE;
    cinfo.optimize_coding = arithmetic ? FALSE : TRUE;
    if (progressive) jpeg_simple_progression(&cinfo);
    if (!scans.empty()) SetScript(cinfo, scans);
    // Quantisers of 1 make the decoder take each coefficient as stored. Only the tables that the
    // defaults created are changed.
    for (int t = 0; t < NUM_QUANT_TBLS; ++t)
        if (cinfo.quant_tbl_ptrs[t])
            for (int k = 0; k < DCTSIZE2; ++k) cinfo.quant_tbl_ptrs[t]->quantval[k] = 1;
    jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
    for (int c = 0; c < cinfo.num_components; ++c)
        arrays[c] = (*cinfo.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, TRUE,
                                                      512 / DCTSIZE, 512 / DCTSIZE, 1);
    (*cinfo.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&cinfo));
    for (int c = 0; c < cinfo.num_components; ++c)
        for (JDIMENSION y = 0; y < 512 / DCTSIZE; ++y) {
            JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[c], y, 1, TRUE);
            for (JDIMENSION x = 0; x < 512 / DCTSIZE; ++x)
                for (int k = 0; k < DCTSIZE2; ++k) row[0][x][k] = JCOEF(k == 0 ? 2047 : 1023);
        }
    // Starts compression from these blocks instead of scanlines, writing the tables and the scan
    // script set above.
    jpeg_write_coefficients(&cinfo, arrays);
    jpeg_finish_compress(&cinfo);
    return compression.Bytes();
}

std::vector<std::uint8_t> EncodeBmp(int width, int height, const std::vector<std::uint8_t>& rgb) {
    // rgb is top row first, red, green, blue. The rows are padded to 4 bytes: width 5 gives 16.
    const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    std::vector<std::uint8_t> b(54 + stride * std::size_t(height), 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, std::uint32_t(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(width));
    put32(22, std::uint32_t(height));
    b[26] = 1, b[28] = 24;
    put32(34, std::uint32_t(stride * std::size_t(height)));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = rgb.data() + std::size_t(y) * std::size_t(width) * 3;
        // The positive height means bottom row first, and each pixel is reversed to blue, green,
        // red.
        std::uint8_t* dst = b.data() + 54 + std::size_t(height - 1 - y) * stride;  // bottom row first
        for (int x = 0; x < width; ++x) {
            dst[x * 3] = src[x * 3 + 2];
            dst[x * 3 + 1] = src[x * 3 + 1];
            dst[x * 3 + 2] = src[x * 3];
        }
    }
    return b;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closes the file even after a short write. The result is true only if every byte was written
    // and the close succeeded; an empty vector counts as written.
    return std::fclose(f) == 0 && ok;
}

}  // namespace pictures
