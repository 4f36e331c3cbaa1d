// The picture decoders the programs ship, on whichever platform layer the
// build links (natively, and under Wine on both Windows builds): every kind
// of BMP and JPEG that loads, the pixels each gives, djpeg's pixels for a
// 4:2:0 JPEG and for JPEGs without their end marker, and the hostile files of every class refused or loaded
// cheaply.
#include "core/decoders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/image.h"
#include "core/platform/error.h"
#include "core/picture_rule.h"
#include "core/scaling.h"
#include "tests/support/testdir.h"
#include "tools/pictures/hostile.h"
#include "tools/pictures/jpegwrite.h"

using namespace core;

namespace {

// An odd size: rows that need padding in every depth.
constexpr int kW = 61, kH = 37;

// At most `colours` colours, in blocks (for the palette kinds).
std::vector<std::uint8_t> Blocks(int colours) {
    std::vector<std::uint8_t> bgr(std::size_t(kW * kH) * 3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int i = (x / 5 + y / 4 * 7) % colours;
            std::uint8_t* p = bgr.data() + (std::size_t(y) * kW + std::size_t(x)) * 3;
            p[0] = std::uint8_t(i * 37 + 11), p[1] = std::uint8_t(i * 91 + 3), p[2] = std::uint8_t(i * 53 + 200);
        }
    return bgr;
}

// A channel kept to its top bits and widened again as the loaders widen it.
std::uint8_t Widen(std::uint8_t v, int bits) {
    const unsigned top = v >> (8 - bits);
    unsigned out = 0;
    for (int filled = 0; filled < 8; filled += bits) out |= (top << 8 >> bits) >> filled;
    return std::uint8_t(out);
}

std::vector<std::uint8_t> Quantised(std::vector<std::uint8_t> bgr, int blueBits, int greenBits, int redBits) {
    for (std::size_t i = 0; i < bgr.size(); i += 3) {
        bgr[i] = Widen(bgr[i], blueBits);
        bgr[i + 1] = Widen(bgr[i + 1], greenBits);
        bgr[i + 2] = Widen(bgr[i + 2], redBits);
    }
    return bgr;
}

std::vector<std::uint8_t> Rgb(const std::vector<std::uint8_t>& bgr) {
    std::vector<std::uint8_t> rgb(bgr);
    for (std::size_t i = 0; i < rgb.size(); i += 3) std::swap(rgb[i], rgb[i + 2]);
    return rgb;
}

// What the box shows, top row first, blue, green, red.
std::vector<std::uint8_t> Shown(const plat::PictureBox& box) {
    ImageBuffer image;
    CaptureImage(box, image);
    FlipImage(image);
    return image.Pixels;
}

double MeanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

pictures::BmpKind Kind(int bits, std::uint32_t compression, std::uint32_t header, bool topDown = false,
                       std::uint32_t r = 0, std::uint32_t g = 0, std::uint32_t b = 0) {
    pictures::BmpKind k;
    k.bits = bits, k.compression = compression, k.headerBytes = header, k.topDown = topDown;
    k.masks[0] = r, k.masks[1] = g, k.masks[2] = b;
    return k;
}

pictures::JpegVariant Variant(int h, int v, int restartRows, bool segments) {
    pictures::JpegVariant variant;
    variant.h = h, variant.v = v, variant.restartRows = restartRows;
    variant.exifThumbnail = variant.icc = variant.comment = segments;
    return variant;
}

using Scans = std::vector<pictures::JpegScan>;

// A sequential script of one component a scan: Y, Cb, Cr.
Scans OneComponentAScan() { return {{{0}}, {{1}}, {{2}}}; }

// A progressive script of exactly 100 scans, each coefficient's magnitude
// coded once and refined once: the DC of all three, then Y's AC one
// coefficient a scan, its refinement in bands of two (the last of three),
// and the chroma whole.
Scans HundredScans() {
    Scans s = {{{0, 1, 2}, 0, 0, 0, 1}};
    for (int k = 1; k <= 63; ++k) s.push_back({{0}, k, k, 0, 1});
    s.push_back({{1}, 1, 63, 0, 1});
    s.push_back({{2}, 1, 63, 0, 1});
    s.push_back({{0, 1, 2}, 0, 0, 1, 0});
    for (int k = 1; k <= 59; k += 2) s.push_back({{0}, k, k + 1, 1, 0});
    s.push_back({{0}, 61, 63, 1, 0});
    s.push_back({{1}, 1, 63, 1, 0});
    s.push_back({{2}, 1, 63, 1, 0});
    EXPECT_EQ(s.size(), std::size_t(picture_rule::kMaxJpegScans));
    return s;
}

// A progressive script that codes every coefficient once, at full precision.
Scans ProgressiveOnce() { return {{{0, 1, 2}, 0, 0, 0, 0}, {{0}, 1, 63, 0, 0}, {{1}, 1, 63, 0, 0}, {{2}, 1, 63, 0, 0}}; }

// What LoadPicture shows of bytes; empty when it refuses them.
std::vector<std::uint8_t> Loaded(const std::vector<std::uint8_t>& bytes) {
    plat::PictureBox box;
    try {
        LoadPicture(box, bytes);
    } catch (const Error&) {
        return {};
    }
    return Shown(box);
}

}  // namespace

// Every kind of picture that loads: the BMP kinds to the exact pixels (16
// bits widened from 5 and 6 bits as the system widens them), the JPEG kinds
// within the loss of their coding; greyscale, CMYK and YCCK come out as RGB.
TEST(Decoders, EveryKindLoadsWithItsPixels) {
    const auto pattern = testsupport::PatternPixels(kW, kH);
    struct Case {
        std::string what;
        std::vector<std::uint8_t> bytes, expected;
        double tolerance;  // mean difference per byte; 0: exact
    };
    std::vector<Case> cases = {
        {"BMP 1 bit, top row first", pictures::EncodeBmpKind(kW, kH, Blocks(2), Kind(1, 0, 40, true)), Blocks(2), 0},
        {"BMP 4 bits", pictures::EncodeBmpKind(kW, kH, Blocks(16), Kind(4, 0, 40)), Blocks(16), 0},
        {"BMP 4 bits RLE4", pictures::EncodeBmpKind(kW, kH, Blocks(16), Kind(4, 2, 40)), Blocks(16), 0},
        {"BMP 8 bits", pictures::EncodeBmpKind(kW, kH, Blocks(200), Kind(8, 0, 40)), Blocks(200), 0},
        {"BMP 8 bits RLE8", pictures::EncodeBmpKind(kW, kH, Blocks(200), Kind(8, 1, 40)), Blocks(200), 0},
        {"BMP 8 bits, OS/2 1.x header", pictures::EncodeBmpKind(kW, kH, Blocks(60), Kind(8, 0, 12)), Blocks(60), 0},
        {"BMP 24 bits, OS/2 1.x header", pictures::EncodeBmpKind(kW, kH, pattern, Kind(24, 0, 12)), pattern, 0},
        {"BMP 16 bits (5-5-5)", pictures::EncodeBmpKind(kW, kH, pattern, Kind(16, 0, 40)), Quantised(pattern, 5, 5, 5), 0},
        {"BMP 16 bits, fields 5-6-5", pictures::EncodeBmpKind(kW, kH, pattern, Kind(16, 3, 40, false, 0xF800, 0x07E0, 0x001F)),
         Quantised(pattern, 5, 6, 5), 0},
        {"BMP 16 bits, fields 5-6-5, V4 header, top row first",
         pictures::EncodeBmpKind(kW, kH, pattern, Kind(16, 3, 108, true, 0xF800, 0x07E0, 0x001F)), Quantised(pattern, 5, 6, 5), 0},
        {"BMP 24 bits", pictures::EncodeBmpKind(kW, kH, pattern, Kind(24, 0, 40)), pattern, 0},
        {"BMP 24 bits, V5 header, top row first", pictures::EncodeBmpKind(kW, kH, pattern, Kind(24, 0, 124, true)), pattern, 0},
        {"BMP 32 bits", pictures::EncodeBmpKind(kW, kH, pattern, Kind(32, 0, 40)), pattern, 0},
        {"BMP 32 bits, fields in red-green-blue-x order, V3 header",
         pictures::EncodeBmpKind(kW, kH, pattern, Kind(32, 3, 56, false, 0xFF, 0xFF00, 0xFF0000)), pattern, 0},
        {"JPEG baseline 4:2:0", pictures::EncodeJpeg(kW, kH, Rgb(pattern), 100), pattern, 6},
        {"JPEG progressive", pictures::EncodeJpeg(kW, kH, Rgb(pattern), 100, true), pattern, 6},
        {"JPEG arithmetic", pictures::EncodeJpeg(kW, kH, Rgb(pattern), 100, false, true), pattern, 6},
        {"JPEG progressive arithmetic", pictures::EncodeJpeg(kW, kH, Rgb(pattern), 100, true, true), pattern, 6},
        {"JPEG with stray bytes before a marker", pictures::WithStrayBytes(pictures::EncodeJpeg(kW, kH, Rgb(pattern), 100)),
         pattern, 6},
        {"JPEG 4:4:4", pictures::EncodeJpegVariant(kW, kH, Rgb(pattern), 100, Variant(1, 1, 0, false)), pattern, 6},
        {"JPEG 4:2:2", pictures::EncodeJpegVariant(kW, kH, Rgb(pattern), 100, Variant(2, 1, 0, false)), pattern, 6},
        {"JPEG with a restart marker every row of blocks",
         pictures::EncodeJpegVariant(kW, kH, Rgb(pattern), 100, Variant(2, 2, 1, false)), pattern, 6},
        {"JPEG with an EXIF thumbnail, an ICC profile and a comment",
         pictures::EncodeJpegVariant(kW, kH, Rgb(pattern), 100, Variant(2, 2, 0, true)), pattern, 6},
        {"JPEG CMYK (Adobe)", pictures::EncodeJpegIn("cmyk", kW, kH, Rgb(Blocks(9)), 100), Blocks(9), 3},
        {"JPEG YCCK (Adobe)", pictures::EncodeJpegIn("ycck", kW, kH, Rgb(Blocks(9)), 100), Blocks(9), 3},
        {"JPEG sequential, one component a scan",
         pictures::EncodeJpegScans(kW, kH, Rgb(pattern), 100, false, false, OneComponentAScan()), pattern, 6},
        {"JPEG arithmetic sequential, one component a scan",
         pictures::EncodeJpegScans(kW, kH, Rgb(pattern), 100, false, true, OneComponentAScan()), pattern, 6},
        {"JPEG progressive in 100 scans", pictures::EncodeJpegScans(kW, kH, Rgb(pattern), 100, true, false, HundredScans()),
         pattern, 6},
        {"JPEG progressive arithmetic in 100 scans",
         pictures::EncodeJpegScans(kW, kH, Rgb(pattern), 100, true, true, HundredScans()), pattern, 6},
        {"JPEG baseline without its end marker", pictures::WithoutEnd(pictures::EncodeJpeg(kW, kH, Rgb(pattern), 100)),
         pattern, 6},
        {"JPEG progressive without its end marker",
         pictures::WithoutEnd(pictures::EncodeJpeg(kW, kH, Rgb(pattern), 100, true)), pattern, 6},
    };
    // Greyscale: the same grey in all three.
    std::vector<std::uint8_t> grey = Blocks(9);
    for (std::size_t i = 0; i < grey.size(); i += 3) {
        const std::uint8_t v = std::uint8_t((grey[i + 2] * 77 + grey[i + 1] * 150 + grey[i] * 29 + 128) >> 8);
        grey[i] = grey[i + 1] = grey[i + 2] = v;
    }
    cases.push_back({"JPEG greyscale", pictures::EncodeJpegIn("grey", kW, kH, Rgb(Blocks(9)), 100), grey, 2});
    for (const Case& c : cases) {
        plat::PictureBox box;
        try {
            LoadPicture(box, c.bytes);
        } catch (const Error& e) {
            ADD_FAILURE() << c.what << ": refused (" << e.what() << ")";
            continue;
        }
        ASSERT_EQ(plat::BoxInnerWidth(box), kW) << c.what;
        ASSERT_EQ(plat::BoxInnerHeight(box), kH) << c.what;
        const auto shown = Shown(box);
        if (c.tolerance == 0) EXPECT_EQ(shown, c.expected) << c.what;
        else EXPECT_LT(MeanDifference(shown, c.expected), c.tolerance) << c.what;
    }
}

// A JPEG's pixels are libjpeg-turbo's with its defaults, as its djpeg writes
// them: test.sh and ctest hand a folder of pictures, each NAME.jpg beside
// djpeg's NAME.ppm of it (a 4:2:0 picture, and a baseline and a progressive
// one without their final end marker, which djpeg reads with a warning).
TEST(Decoders, JpegPixelsAreDjpegs) {
    const char* folder = std::getenv("MW4_TEST_DJPEG");
    if (!folder) GTEST_SKIP() << "MW4_TEST_DJPEG is not set";
    std::vector<std::filesystem::path> jpegs;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".jpg") jpegs.push_back(entry.path());
    ASSERT_FALSE(jpegs.empty()) << "no pictures in " << folder;
    for (const auto& jpegPath : jpegs) {
        SCOPED_TRACE(jpegPath.filename().string());
        auto ppmPath = jpegPath;
        ppmPath.replace_extension(".ppm");
        const auto jpeg = testsupport::ReadBytes(jpegPath.string());
        const auto ppm = testsupport::ReadBytes(ppmPath.string());
        // P6 <w> <h> 255 and one white space, then the rows in red, green, blue.
        int fields = 0;
        std::size_t at = 0;
        std::string token;
        int numbers[3] = {};
        while (fields < 4 && at < ppm.size()) {
            const char ch = char(ppm[at++]);
            if (ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t') {
                if (!token.empty()) {
                    if (fields > 0) numbers[fields - 1] = std::atoi(token.c_str());
                    ++fields;
                    token.clear();
                }
            } else {
                token += ch;
            }
        }
        ASSERT_EQ(numbers[2], 255);
        const int w = numbers[0], h = numbers[1];
        ASSERT_EQ(ppm.size() - at, std::size_t(w) * std::size_t(h) * 3);
        plat::PictureBox box;
        LoadPicture(box, jpeg);
        std::vector<std::uint8_t> expected(ppm.begin() + std::ptrdiff_t(at), ppm.end());
        EXPECT_TRUE(Shown(box) == Quantised(Rgb(expected), 8, 8, 8)) << "the pixels differ from djpeg's";
    }
}

// The hostile classes, each refused by the rule before anything is
// decoded, or by the decoder's own bounds, or loaded: never a decoder that
// reads on for seconds or spills to disk.
TEST(Decoders, HostileFilesAreRefusedOrLoadedCheaply) {
    const auto pattern = Rgb(testsupport::PatternPixels(512, 512));
    const auto baseline = pictures::EncodeJpeg(512, 512, pattern, 90);
    const auto progressive = pictures::EncodeJpeg(512, 512, pattern, 90, true);
    struct Case {
        std::string what;
        std::vector<std::uint8_t> bytes;
        bool fits, loads;
    } cases[] = {
        {"extended sequential frame, scans of band 0..0 (scaled DCT), 4 scans",
         pictures::WithScansRepeated(pictures::WithBand(baseline, 0xC1, 0, 0), 3), false, false},
        {"the same with 99 scans", pictures::WithScansRepeated(pictures::WithBand(baseline, 0xC1, 0, 0), 98), false, false},
        {"arithmetic extended sequential, band 0..0",
         pictures::WithBand(pictures::EncodeJpeg(512, 512, pattern, 90, false, true), 0xC9, 0, 0), false, false},
        {"a restart interval of 1 without restart markers", pictures::WithRestartEveryBlock(baseline), true, false},
        {"a short quantisation table after the first scan, then 1000 scans",
         pictures::WithBadSegmentThenScans(progressive, false, 1000), false, false},
        {"a component named twice after the first scan, then 1000 scans",
         pictures::WithBadSegmentThenScans(progressive, true, 1000), false, false},
        {"both: band 0..0 and a short table, then 1000 scans",
         pictures::WithBadSegmentThenScans(pictures::WithBand(baseline, 0xC1, 0, 0), false, 1000), false, false},
        {"a BMP whose header size reads 0x7FFFFFF0", pictures::BmpWithHeaderSize(0x7FFFFFF0), false, false},
        {"a BMP whose header size reads 41", pictures::BmpWithHeaderSize(41), false, false},
        {"the same BMP with its header size right", pictures::BmpWithHeaderSize(40), true, true},
        {"an extended sequential frame with whole scans", pictures::WithBand(baseline, 0xC1, 0, 63), true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PictureFitsLoader(c.bytes.data(), c.bytes.size()), c.fits) << c.what;
        plat::PictureBox box;
        bool loaded = true;
        try {
            LoadPicture(box, c.bytes);
        } catch (const Error& e) {
            loaded = false;
            EXPECT_EQ(e.number, err::InvalidPicture) << c.what;
        }
        EXPECT_EQ(loaded, c.loads) << c.what;
    }
}

// A JPEG that lacks only its end marker (an interrupted save, some cameras)
// loads with the pixels of the whole file, which are djpeg's; one whose
// data end before the picture does is refused, whether it ends inside a
// scan or after a whole one with more to come, and so is an arithmetic-coded
// file that ends inside its data (its decoder cannot tell the two apart).
TEST(Decoders, AJpegMissingOnlyItsEndLoads) {
    const auto pattern = Rgb(testsupport::PatternPixels(512, 512));
    const auto baseline = pictures::EncodeJpeg(512, 512, pattern, 90);
    const auto progressive = pictures::EncodeJpeg(512, 512, pattern, 90, true);
    const auto perComponent = pictures::EncodeJpegScans(512, 512, pattern, 90, false, false, OneComponentAScan());
    const auto arithmetic = pictures::EncodeJpeg(512, 512, pattern, 90, false, true);
    const auto cutInside = [](std::vector<std::uint8_t> b) {
        b.resize(b.size() * 3 / 4);
        return b;
    };
    const struct {
        const char* what;
        std::vector<std::uint8_t> whole, bytes;  // whole: empty when bytes must be refused
    } cases[] = {
        {"baseline without its end marker", baseline, pictures::WithoutEnd(baseline)},
        {"progressive without its end marker", progressive, pictures::WithoutEnd(progressive)},
        {"one component a scan, without its end marker", perComponent, pictures::WithoutEnd(perComponent)},
        {"baseline cut inside its scan", {}, cutInside(baseline)},
        {"progressive cut inside a scan", {}, cutInside(progressive)},
        {"progressive cut after a whole scan, Y's AC not all coded", {}, pictures::CutBeforeScan(progressive, 2)},
        {"one component a scan, cut after the Y scan", {}, pictures::CutBeforeScan(perComponent, 1)},
        {"arithmetic without its end marker", {}, pictures::WithoutEnd(arithmetic)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto shown = Loaded(c.bytes);
        if (c.whole.empty()) {
            EXPECT_TRUE(shown.empty()) << "loaded";
            continue;
        }
        ASSERT_FALSE(shown.empty()) << "refused";
        EXPECT_TRUE(shown == Loaded(c.whole)) << "not the whole file's pixels";
    }
}

// The order of a JPEG's scans: a sequential frame codes each component in
// one scan, a progressive one each coefficient's magnitude in one scan and
// refines it a bit at a time. A file that breaks it would make the decoder
// decode again what it has decoded (for seconds, from a few bytes a pass):
// the rule refuses it before a byte is decoded, and the decoder's own check
// refuses it where the rule is not asked.
TEST(Decoders, ScansThatCodeAgainAreRefused) {
    const auto pattern = Rgb(testsupport::PatternPixels(512, 512));
    const auto perComponent = [&](bool arithmetic) {
        return pictures::EncodeJpegScans(512, 512, pattern, 90, false, arithmetic, OneComponentAScan());
    };
    const auto once = pictures::EncodeJpegScans(512, 512, pattern, 90, true, false, ProgressiveOnce());
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"baseline, Cr coded again, 10 scans", pictures::WithScansRepeated(perComponent(false), 7)},
        {"extended sequential, Cr coded again, 100 scans",
         pictures::WithScansRepeated(pictures::WithBand(perComponent(false), 0xC1, 0, 63), 97)},
        {"arithmetic sequential, Cr coded again, 10 scans", pictures::WithScansRepeated(perComponent(true), 7)},
        {"baseline, its one scan of all three coded again",
         pictures::WithScansRepeated(pictures::EncodeJpeg(512, 512, pattern, 90), 1)},
        {"largest coefficients, arithmetic greyscale, 100 scans",
         pictures::WithScansRepeated(pictures::EncodeLargestCoefficients(1, false, true), 99)},
        // libjpeg does not even warn here: the coefficients were left at bit 0.
        {"progressive, Cr's AC first coded again at full precision", pictures::WithScansRepeated(once, 1)},
        {"progressive, its last refinement repeated",
         pictures::WithScansRepeated(pictures::EncodeJpeg(512, 512, pattern, 90, true), 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(PictureFitsLoader(c.bytes.data(), c.bytes.size()));
        DecodedPicture picture;
        EXPECT_FALSE(DecodeJpeg(c.bytes.data(), c.bytes.size(), 512, 512, picture)) << "the decoder read it";
        EXPECT_TRUE(Loaded(c.bytes).empty());
    }
    // Their sound forms load.
    EXPECT_FALSE(Loaded(perComponent(false)).empty());
    EXPECT_FALSE(Loaded(once).empty());
}

// A picture file is read whole only up to what a 512x512 picture can take
// with its metadata: a larger one, padded with empty segments, is refused
// unread.
TEST(Decoders, APictureFileLargerThanAPictureTakesIsRefusedUnread) {
    testsupport::TempDir dir;
    const auto jpeg = pictures::EncodeJpeg(512, 512, Rgb(testsupport::PatternPixels(512, 512)), 90);
    const std::size_t fill = (kMaxPictureFileBytes - jpeg.size()) / 4;
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool loads;
    } cases[] = {
        {"padded to just under the bound", pictures::WithEmptySegments(jpeg, fill), true},
        {"padded past it", pictures::WithEmptySegments(jpeg, fill + 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "padded.jpg";
        testsupport::WriteBytes(path, c.bytes);
        plat::PictureBox box;
        bool loaded = true;
        try {
            LoadPictureFile(box, path);
        } catch (const Error& e) {
            loaded = false;
            EXPECT_EQ(e.number, err::InvalidPicture);
        }
        EXPECT_EQ(loaded, c.loads);
    }
}

// The header sizes the BMP decoder knows, inside the file, are the only ones
// the rule lets by.
TEST(Decoders, BmpHeaderSizes) {
    for (const std::uint32_t size : {12u, 40u, 52u, 56u, 64u, 108u, 124u})
        EXPECT_TRUE(picture_rule::BmpHeaderKnown(size)) << size;
    for (const std::uint32_t size : {0u, 11u, 16u, 41u, 128u, 0x7FFFFFF0u, 0xFFFFFFFFu})
        EXPECT_FALSE(picture_rule::BmpHeaderKnown(size)) << size;
    // A V5 header (124 bytes) in a file of 100 bytes does not lie inside it.
    auto cut = pictures::EncodeBmpKind(kW, kH, Blocks(2), Kind(1, 0, 124));
    cut.resize(100);
    std::int64_t w = 0, h = 0;
    EXPECT_FALSE(DeclaredPictureSize(cut.data(), cut.size(), w, h));
}
