// The picture rule against the decoders the programs ship: the same bytes go
// to the rule's header reader and to libjpeg's jpeg_read_header (a JPEG) or
// the core's BMP decoder. Where both read a size, it is the same one; a JPEG
// the decoder reads as 512 x 512 the rule's walk reads to its first scan
// through a 512 x 512 frame header (what it refuses past that point it
// refuses on purpose), and a BMP
// the decoder decodes the rule lets through. And a file the rule lets
// through at 512 x 512 is decoded in full here by the plain library, without
// the core decoder's own bounds: libFuzzer's memory and time limits (64 MiB,
// 2 s) hold the rule to the budget of a hostile picture.
#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "core/decoders.h"
#include "core/picture_rule.h"
#include "fuzz/fuzz.h"

namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool endedEarly;  // the file ended, and the decoder read on in made-up bytes
};

// What libjpeg reads from the header (warnings allowed), and with decode set
// the whole picture too; false where it stops with an error. A file that
// ends inside its headers counts as one it stops at: its memory source makes
// up an end marker there and reads on (another source stops), and no
// picture follows.
bool LibjpegReads(const std::uint8_t* data, std::size_t size, bool decode, long& width, long& height) {
    jpeg_decompress_struct cinfo{};
    JpegError error{};
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
    error.mgr.output_message = [](j_common_ptr) {};
    error.mgr.emit_message = [](j_common_ptr c, int level) {
        if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegError*>(c->err)->endedEarly = true;
    };
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || (!decode && error.endedEarly)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    width = long(cinfo.image_width);
    height = long(cinfo.image_height);
    if (decode) {
        jpeg_start_decompress(&cinfo);
        // The row in libjpeg's own pool: freed with it, even after a jump.
        JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                    cinfo.output_width * JDIMENSION(cinfo.output_components), 1);
        while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, row, 1);
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace core::picture_rule;
    std::int64_t ruleWidth = 0, ruleHeight = 0;
    const bool ruleReads = core::DeclaredPictureSize(data, size, ruleWidth, ruleHeight);
    const bool rule512 = ruleReads && ruleWidth == 512 && ruleHeight == 512;
    if (IsJpeg(data, size)) {
        long width = 0, height = 0;
        if (LibjpegReads(data, size, false, width, height)) {
            // The walk gets to the same first scan header through the same
            // frame header; what it refuses from there on (a scan that does
            // not cover the band, segments past the first scan) it refuses on
            // purpose, as other decoders read on there.
            JpegLayout layout;
            JpegWalk(data, size).Read(layout);
            if (width == 512 && height == 512)
                FUZZ_CHECK(layout.reachedScan && layout.width == 512 && layout.height == 512);
            if (ruleReads) FUZZ_CHECK(ruleWidth == width && ruleHeight == height);
        }
        if (rule512 && core::PictureFitsLoader(data, size)) LibjpegReads(data, size, true, width, height);
    } else if (IsBmp(data, size)) {
        // The decoder reads the header the rule reads, at the same places;
        // it is run only on a size the budget allows.
        core::DecodedPicture picture;
        if (!ruleReads) {
            FUZZ_CHECK(!core::DecodeBmp(data, size, 512, 512, picture));
        } else if (core::picture_rule::SizeFits(ruleWidth, ruleHeight) && ruleWidth * ruleHeight <= 1 << 20) {
            if (core::DecodeBmp(data, size, int(ruleWidth), int(ruleHeight), picture)) {
                FUZZ_CHECK(picture.Bgr.size() == std::size_t(ruleWidth * ruleHeight * 3));
                FUZZ_CHECK(core::PictureFitsLoader(data, size));
            }
        }
    }
    return 0;
}
