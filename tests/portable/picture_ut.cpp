// The portable picture loader and the capture of a picture box.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/image.h"
#include "core/platform/error.h"
#include "core/picture_rule.h"
#include "core/platform/portable.h"
#include "core/scaling.h"
#include "tests/support/picture.h"
#include "tests/support/testdir.h"
#include "tools/pictures/hostile.h"
#include "tools/pictures/jpegwrite.h"

using namespace core;
using testsupport::TempDir;

namespace {

using testsupport::Captured;

// Every coding the encoder writes and the decoders read.
struct Coding {
    std::string name;
    bool progressive, arithmetic;
};
const Coding kCodings[] = {{"Huffman baseline", false, false},
                           {"arithmetic baseline", false, true},
                           {"Huffman progressive", true, false},
                           {"arithmetic progressive", true, true}};

TEST(PictureLoader, BmpIsCapturedPixelExactTopRowFirstAfterFlip) {
    for (auto [w, h] : {std::pair{512, 512}, std::pair{5, 3}, std::pair{7, 2}}) {
        TempDir dir;
        const auto pixels = testsupport::PatternPixels(w, h);
        testsupport::WriteBytes(dir / "a.bmp", testsupport::Bmp24(w, h, pixels));
        ImageBuffer image = Captured(dir / "a.bmp");
        EXPECT_EQ(image.Width, w);
        EXPECT_EQ(image.Height, h);
        EXPECT_EQ(image.BitsPerPixel, 24);
        EXPECT_EQ(image.Pixels, pixels) << w << "x" << h;  // rows not a multiple of 4 are repacked
    }
}

TEST(PictureLoader, JpegIsRecognisedByContentWhateverTheName) {
    TempDir dir;
    // Flat colour blocks survive JPEG coding almost exactly.
    std::vector<std::uint8_t> rgb(512 * 512 * 3);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            std::uint8_t* p = rgb.data() + (std::size_t(y) * 512 + std::size_t(x)) * 3;
            p[0] = x < 256 ? 200 : 20;   // red
            p[1] = y < 256 ? 100 : 180;  // green
            p[2] = 40;                   // blue
        }
    testsupport::WriteBytes(dir / "picture.bmp", pictures::EncodeJpeg(512, 512, rgb, 95));
    ImageBuffer image = Captured(dir / "picture.bmp");
    ASSERT_EQ(image.Width, 512);
    ASSERT_EQ(image.Height, 512);
    // Top-left pixel: blue, green, red.
    EXPECT_NEAR(image.Pixels[0], 40, 4);
    EXPECT_NEAR(image.Pixels[1], 100, 4);
    EXPECT_NEAR(image.Pixels[2], 200, 4);
    const std::uint8_t* bottomRight = image.Pixels.data() + (511 * 512 + 511) * 3;
    EXPECT_NEAR(bottomRight[1], 180, 4);
    EXPECT_NEAR(bottomRight[2], 20, 4);
}

TEST(PictureLoader, AnythingElseIsAnInvalidPicture) {
    TempDir dir;
    std::vector<std::uint8_t> bmp = testsupport::Bmp24(4, 4, testsupport::PatternPixels(4, 4));
    std::vector<std::uint8_t> jpeg = pictures::EncodeJpeg(8, 8, std::vector<std::uint8_t>(192, 9), 80);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"TGA", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 1, 2, 3}},
        {"BMP cut short", std::vector<std::uint8_t>(bmp.begin(), bmp.begin() + 30)},
        {"JPEG cut short", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 20)},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
    };
    for (const Case& c : cases) {
        testsupport::WriteBytes(dir / "x.jpg", c.bytes);
        plat::PictureBox box;
        try {
            core::LoadPictureFile(box, dir / "x.jpg");
            ADD_FAILURE() << c.what;
        } catch (const Error& e) {
            EXPECT_EQ(e.number, err::InvalidPicture) << c.what;
        }
        EXPECT_FALSE(plat::portable::HasPicture(box)) << c.what;
    }
    plat::PictureBox box;
    EXPECT_THROW(core::LoadPictureFile(box, dir / "missing.bmp"), Error);
}

// A progressive JPEG of flat grey, as libjpeg writes one (about ten scans).
std::vector<std::uint8_t> ProgressiveJpeg(int width, int height) {
    return pictures::EncodeJpeg(width, height, std::vector<std::uint8_t>(std::size_t(width * height) * 3, 128), 90,
                                true);
}

// Small hostile files that once made the loader allocate gigabytes or decode
// for seconds are refused from their headers, before anything is decoded, or
// as soon as their data run out; real pictures of the same kinds still load.
TEST(PictureLoader, HostileSizesAreRefusedBeforeDecoding) {
    TempDir dir;
    const std::vector<std::uint8_t> huge = pictures::WithFrameSize(ProgressiveJpeg(16, 16), 30000, 30000);
    // Its scan holds 16 x 16 pixels' worth of data, then the end marker.
    const std::vector<std::uint8_t> wide =
        pictures::WithFrameSize(pictures::EncodeJpeg(16, 16, testsupport::PatternPixels(16, 16), 90), 65319, 251);
    auto cut = testsupport::Bmp24(512, 512, testsupport::PatternPixels(512, 512));
    cut.pop_back();
    // A compression the loader does not know: it reads such rows as plain ones.
    auto oddCompression = pictures::BmpHeader(5, 524291, 48);
    PutU32(oddCompression.data() + 30, 0xA1A80000);
    // A JPEG ending in its data, its frame header and first rows intact.
    const auto whole = pictures::EncodeJpeg(512, 512, testsupport::PatternPixels(512, 512), 90);
    const std::vector<std::uint8_t> endsEarly(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 3));
    // fits: what the header rule says; loads: what the loader does.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool fits, loads;
    } cases[] = {
        {"a progressive JPEG declaring 30000 x 30000", huge, false, false},
        {"a progressive JPEG with 150 scans", pictures::WithScansRepeated(ProgressiveJpeg(64, 64), 150), false, false},
        // Within the scan limit, but each repeated scan refines coefficients
        // already whole: out of order (the decoder would warn at each, past
        // its bound).
        {"a progressive JPEG with 20 scans more", pictures::WithScansRepeated(ProgressiveJpeg(64, 64), 20), false, false},
        {"a 54-byte BMP declaring 8192 x 8192", pictures::BmpHeader(8192, 8192, 0), false, false},
        {"a BMP declaring 6 x 4194309 in 239 bytes", pictures::BmpHeader(6, 4194309, 185), false, false},
        {"a 512 x 512 BMP one byte short", cut, false, false},
        {"a 102-byte BMP of an unknown compression declaring 5 x 524291", oddCompression, false, false},
        {"a 512 x 512 JPEG cut at a third", endsEarly, true, false},
        {"a JPEG declaring 65319 x 251 whose scan ends at its end marker", wide, true, false},
        {"a whole 512 x 512 BMP", testsupport::Bmp24(512, 512, testsupport::PatternPixels(512, 512)), true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PictureFitsLoader(c.bytes.data(), c.bytes.size()), c.fits) << c.what;
        testsupport::WriteBytes(dir / "x.jpg", c.bytes);
        plat::PictureBox box;
        try {
            core::LoadPictureFile(box, dir / "x.jpg");
            EXPECT_TRUE(c.loads) << c.what;
        } catch (const Error& e) {
            EXPECT_FALSE(c.loads) << c.what;
            EXPECT_EQ(e.number, err::InvalidPicture) << c.what;
        }
        EXPECT_EQ(plat::portable::HasPicture(box), c.loads) << c.what;
    }
}

// Scans whose data end early are refused in every coding: the file cut in
// its data, or a scan header followed at once by the next marker (the
// arithmetic decoder would fill either with grey); whole pictures of every
// coding load.
TEST(PictureLoader, ScanDataThatEndEarlyAreRefusedInEveryCoding) {
    TempDir dir;
    const auto pixels = testsupport::PatternPixels(512, 512);
    for (const auto& [coding, progressive, arithmetic] : kCodings) {
        const auto whole = pictures::EncodeJpeg(512, 512, pixels, 90, progressive, arithmetic);
        const struct Case {
            std::string what;
            std::vector<std::uint8_t> bytes;
            bool loads;
        } cases[] = {
            {coding + ", whole", whole, true},
            {coding + ", no scan data", pictures::WithoutScanData(whole), false},
            {coding + ", cut in its data", std::vector<std::uint8_t>(whole.begin(), whole.end() - 400), false},
        };
        for (const Case& c : cases) {
            testsupport::WriteBytes(dir / "x.jpg", c.bytes);
            plat::PictureBox box;
            bool loaded = true;
            try {
                core::LoadPictureFile(box, dir / "x.jpg");
            } catch (const Error& e) {
                loaded = false;
                EXPECT_EQ(e.number, err::InvalidPicture) << c.what;
            }
            EXPECT_EQ(loaded, c.loads) << c.what;
            if (loaded) {
                EXPECT_EQ(plat::BoxInnerWidth(box), 512) << c.what;
            }
        }
    }
}

// The frame header the rule reads is the one the IJG decoder reads, in every
// coding: a decoy that hides its real size behind FF 00 (and shows a reader
// that takes those bytes for a marker a 512 x 512 frame header inside an
// APP1 segment) is known by its real size; 512 x 512 files with stray bytes
// before a marker or an APP1 segment of length 0, which the decoder reads
// with a warning, load.
TEST(PictureLoader, TheFrameHeaderIsTheOneTheDecoderReads) {
    TempDir dir;
    const auto pixels = testsupport::PatternPixels(512, 512);
    for (const auto& [coding, progressive, arithmetic] : kCodings) {
        const auto small = pictures::EncodeJpeg(16, 16, testsupport::PatternPixels(16, 16), 90, progressive,
                                                arithmetic);
        const auto whole = pictures::EncodeJpeg(512, 512, pixels, 90, progressive, arithmetic);
        const struct Case {
            std::string what;
            std::vector<std::uint8_t> bytes;
            std::int64_t side;  // the size the decoder reads
            bool loads;
        } cases[] = {
            {coding + ", a decoy of 8192 x 8192", pictures::JpegDecoy(small, 8192, 8192), 8192, false},
            {coding + ", a decoy of 8000 x 8000", pictures::JpegDecoy(small, 8000, 8000), 8000, false},
            {coding + ", stray bytes before a marker", pictures::WithStrayBytes(whole), 512, true},
            {coding + ", an APP1 segment of length 0", pictures::WithEmptyApp1(whole), 512, true},
        };
        for (const Case& c : cases) {
            std::int64_t width = 0, height = 0;
            ASSERT_TRUE(DeclaredPictureSize(c.bytes.data(), c.bytes.size(), width, height)) << c.what;
            EXPECT_EQ(width, c.side) << c.what;
            EXPECT_EQ(height, c.side) << c.what;
            if (!c.loads) continue;  // a decoy is refused by its size before it is decoded
            testsupport::WriteBytes(dir / "x.jpg", c.bytes);
            plat::PictureBox box;
            EXPECT_NO_THROW(core::LoadPictureFile(box, dir / "x.jpg")) << c.what;
            EXPECT_EQ(plat::BoxInnerWidth(box), 512) << c.what;
        }
    }
}

// Whatever the system's loader would also take (GIF, PNG, icons) is refused
// before it reaches a decoder.
TEST(PictureLoader, OnlyBmpAndJpegReachADecoder) {
    const std::vector<std::vector<std::uint8_t>> others = {
        {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0},
        {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'},
        {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0},
        {},
    };
    for (const auto& bytes : others) EXPECT_FALSE(PictureFitsLoader(bytes.data(), bytes.size()));
}

// A BMP stored top row first (a negative height) loads upright, as on Windows.
TEST(PictureLoader, TopDownBmpLoadsUpright) {
    TempDir dir;
    const auto pixels = testsupport::PatternPixels(512, 512);
    testsupport::WriteBytes(dir / "a.bmp", pictures::BmpTopDown(512, 512, pixels));
    ImageBuffer image = Captured(dir / "a.bmp");
    EXPECT_EQ(image.Height, 512);
    EXPECT_EQ(image.Pixels, pixels);
}

}  // namespace
