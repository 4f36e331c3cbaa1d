/*
 * Tests the Vellix open command. Each test picks a file through the portable dialog, runs
 * FileOpen, and checks LoadedImage, WorkImage, the preview box and the messages. A 512x512 BMP,
 * TGA or JPEG must load with its top row first. Any other size, format or unreadable file gives
 * one message, sets LoadedImage's bit depth to 0, clears the preview, and keeps the last accepted
 * picture as WorkImage. Tga builds simple TGAs by hand; the picture tools build the unusual
 * variants.
 */
#include <gtest/gtest.h>

#include "core/program.h"
#include "core/image.h"
#include "core/scaling.h"
#include "inserter/view.h"
#include "tests/vellix/fixture.h"
#include "tools/pictures/hostile.h"
#include "tools/pictures/jpegwrite.h"

using namespace vellixtest;
using testsupport::WriteBytes;

namespace {

const std::string kWrongSize = "Skin file isn't 512x512!";

std::vector<std::uint8_t> Tga(int type, int bits, int w, int h, bool fill = true) {
    std::vector<std::uint8_t> b(18, 0);
    b[2] = std::uint8_t(type);
    // Width at offset 12 and height at 14, little-endian, as in Bmp24's header.
    b[12] = std::uint8_t(w), b[13] = std::uint8_t(w >> 8), b[14] = std::uint8_t(h), b[15] = std::uint8_t(h >> 8);
    b[16] = std::uint8_t(bits);
    // With fill false only the header is written, for sizes that must be refused by the header
    // alone.
    if (fill && w > 0 && h > 0) {
        // File rows bottom row first: the file's pixel order flipped.
        auto top = testsupport::PatternPixels(w, h);
        // Runs from the last pattern row to the first, so the file stores its rows bottom first,
        // as a TGA with descriptor 0 expects.
        for (int y = h - 1; y >= 0; --y)
            b.insert(b.end(), top.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(w) * 3),
                     top.begin() + std::ptrdiff_t(std::size_t(y + 1) * std::size_t(w) * 3));
    }
    return b;
}

class Open : public VellixTest {
protected:
    // Every Open test starts with a game present and Vellix already started.
    void SetUp() override {
        VellixTest::SetUp();
        MakeGame();
        Started();
    }
    void Choose(const std::string& path) {
        pv::DialogChoices.push_back(path);
        // FileOpen must succeed even when the picture is refused; the refusal shows only as a
        // message.
        ASSERT_TRUE(core::RunCommand(vellix::FileOpen));
    }
    // A null exactPixels skips the pixel-by-pixel check, which lossy JPEG cannot pass.
    void ExpectLoaded(const std::vector<std::uint8_t>* exactPixels) {
        EXPECT_TRUE(portable::Messages().empty()) << (Texts().empty() ? "" : Texts()[0]);
        EXPECT_EQ(vellix::LoadedImage.BitsPerPixel, 24);
        EXPECT_EQ(vellix::LoadedImage.Width, 512);
        EXPECT_EQ(vellix::LoadedImage.Height, 512);
        if (exactPixels) {
            EXPECT_EQ(vellix::LoadedImage.Pixels, *exactPixels);
        }
        // An accepted picture becomes the work image unchanged.
        EXPECT_EQ(vellix::WorkImage.Pixels, vellix::LoadedImage.Pixels);
        EXPECT_EQ(pv::StatusText, "Texture Loaded ready to insert");
        EXPECT_TRUE(portable::HasPicture(vellix::view::Picture1()));
        EXPECT_EQ(plat::BoxInnerWidth(vellix::view::Picture1()), 512);
        // The preview shows the loaded picture, top row at the top.
        core::ImageBuffer shown;
        core::CaptureImage(vellix::view::Picture1(), shown);
        core::FlipImage(shown);
        EXPECT_EQ(shown.Pixels, vellix::LoadedImage.Pixels);
    }
};

TEST_F(Open, AcceptsA512PictureOfEachKind) {
    const auto pixels = testsupport::PatternPixels(512, 512);
    WriteBytes(dir / "skin.bmp", testsupport::Bmp24(512, 512, pixels));
    Choose(dir / "skin.bmp");
    ExpectLoaded(&pixels);
    EXPECT_EQ(pv::DialogsShown.back().title, "Open 512x512 Skin");
    EXPECT_EQ(pv::DialogsShown.back().filter,
              "All Formats|*.bmp;*.tga;*.jpg|*.bmp Windows Bitmap|*.bmp|*.jpg Jpeg File|*.jpg|*.tga Targa File|*.tga");
    EXPECT_EQ(pv::DialogsShown.back().defaultExtension, "*.bmp;*.tga;*.jpg");
    EXPECT_EQ(pv::DialogsShown.back().flags, 6148u);

    Restart();
    WriteBytes(dir / "skin.tga", Tga(2, 24, 512, 512));
    Choose(dir / "skin.tga");
    ExpectLoaded(&pixels);  // stored bottom row first, shown upright

    Restart();
    std::vector<std::uint8_t> rgb(512 * 512 * 3, 90);
    // Uniform grey 90 through lossy JPEG, so only the first value is checked, within 3.
    WriteBytes(dir / "Skin.JPG", pictures::EncodeJpeg(512, 512, rgb, 90));
    Choose(dir / "Skin.JPG");
    ExpectLoaded(nullptr);
    EXPECT_NEAR(vellix::LoadedImage.Pixels[0], 90, 3);

    Restart();
    // Stored top row first (a negative height), as image editors may write it.
    WriteBytes(dir / "topdown.bmp", pictures::BmpTopDown(512, 512, pixels));
    Choose(dir / "topdown.bmp");
    ExpectLoaded(&pixels);

    Restart();
    // The kind is the last three letters of the path: "notabmp" goes to the loader.
    WriteBytes(dir / "notabmp", testsupport::Bmp24(512, 512, pixels));
    // With no dot, the last three letters "bmp" still route the file to the BMP loader.
    Choose(dir / "notabmp");
    ExpectLoaded(&pixels);
}

TEST_F(Open, RefusesEveryOtherPicture) {
    const auto bmp512 = testsupport::Bmp24(512, 512, testsupport::PatternPixels(512, 512));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string message;
        // True for size refusals, which drop the pixels. The other refusals leave the earlier
        // picture's pixels in LoadedImage, though its bit depth reads 0.
        bool emptiesPixels;
    } cases[] = {
        {"small.bmp", testsupport::Bmp24(256, 256, testsupport::PatternPixels(256, 256)), kWrongSize, true},
        {"skin.jpeg", bmp512, "Unsupported format!", false},
        {"skin.png", bmp512, "Unsupported format!", false},
        {"rle.tga", Tga(10, 24, 512, 512), "Targa file must be 24-bit Uncompressed!", false},
        {"deep.tga", Tga(2, 32, 512, 512), "Targa file must be 24-bit Uncompressed!", false},
        {"wide.tga", Tga(2, 24, 3, 2), kWrongSize, true},
        {"zero.tga", Tga(2, 24, 0, 512), kWrongSize, true},
        {"negative.tga", Tga(2, 24, 512, 0x8200, false), kWrongSize, true},
        {"huge.tga", Tga(2, 24, 32767, 32767, false), kWrongSize, true},
        {"broken.bmp", std::vector<std::uint8_t>(bmp512.begin(), bmp512.begin() + 40), "This picture file can't be read!", false},
        {"text.jpg", {'n', 'o', 'p', 'e'}, "This picture file can't be read!", false},
    };
    const auto good = testsupport::PatternPixels(512, 512);
    for (const Case& c : cases) {
        Restart();
        WriteBytes(dir / "good.bmp", bmp512);
        // Loading good.bmp first shows that a refusal keeps the earlier picture as the work image.
        Choose(dir / "good.bmp");  // a refusal after a success
        portable::Messages().clear();
        WriteBytes(dir / c.name, c.bytes);
        Choose(dir / c.name);
        EXPECT_EQ(Texts(), std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(portable::Messages()[0].style, 0u);
        EXPECT_EQ(portable::Messages()[0].title, "Vellix");
        EXPECT_EQ(vellix::LoadedImage.BitsPerPixel, 0) << c.name;
        EXPECT_EQ(vellix::LoadedImage.Pixels.empty(), c.emptiesPixels) << c.name;
        EXPECT_EQ(vellix::WorkImage.Pixels, good) << c.name;  // the accepted picture stays there
        // The preview is emptied on refusal, even though WorkImage keeps the picture.
        EXPECT_FALSE(portable::HasPicture(vellix::view::Picture1())) << c.name;
        // The status text stays as the earlier success left it.
        EXPECT_EQ(pv::StatusText, "Texture Loaded ready to insert") << c.name;
    }
}

// TGA files as image editors write them (an image ID, a colour map, each
// origin) load as they look in any viewer.
TEST_F(Open, TgaFilesLoadAsTheyLook) {
    const auto pixels = testsupport::PatternPixels(512, 512);
    const struct {
        const char* what;
        std::uint8_t id;
        int mapEntries, mapBits;
        std::uint8_t descriptor;
    } cases[] = {{"top left", 0, 0, 0, 0x20},   {"bottom right", 0, 0, 0, 0x10}, {"top right", 0, 0, 0, 0x30},
                 {"an image ID", 40, 0, 0, 0x00}, {"a colour map", 0, 256, 24, 0x00}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        WriteBytes(dir / "skin.tga", pictures::Tga(512, 512, pixels, c.id, c.mapEntries, c.mapBits, c.descriptor));
        Choose(dir / "skin.tga");
        ExpectLoaded(&pixels);
    }
}

// A picture whose header declares another size is refused by that alone:
// nothing of it is decoded, drawn or allocated (the preview keeps its size,
// where a load would have taken the picture's).
TEST_F(Open, AnotherSizeIsRefusedByItsHeader) {
    const auto pattern16 = testsupport::PatternPixels(16, 16);
    const auto arithmetic = pictures::EncodeJpeg(16, 16, pattern16, 90, false, true);
    const auto progressive = pictures::EncodeJpeg(16, 16, pattern16, 90, true);
    const struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int width, height;
    } cases[] = {
        {"arithmetic.jpg", pictures::WithFrameSize(arithmetic, 8192, 8192), 8192, 8192},
        {"scans.jpg", pictures::WithFrameSize(pictures::WithScansRepeated(progressive, 100), 8192, 8192), 8192, 8192},
        {"onebit.bmp", pictures::Bmp1Bit(8192, 8192), 8192, 8192},
        {"topdown.bmp", pictures::BmpHeader(4096, -4096, 0), 4096, 4096},
        {"header.tga", pictures::TgaHeader(4096, 4096), 4096, 4096},
        {"small.jpg", progressive, 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        WriteBytes(dir / c.name, c.bytes);
        Choose(dir / c.name);
        EXPECT_EQ(Texts(), std::vector<std::string>{kWrongSize});
        EXPECT_EQ(vellix::LoadedImage.BitsPerPixel, 0);
        EXPECT_TRUE(vellix::LoadedImage.Pixels.empty());
        // Width and Height still record the size the header declared, while no pixels are kept.
        EXPECT_EQ(vellix::LoadedImage.Width, c.width);
        EXPECT_EQ(vellix::LoadedImage.Height, c.height);
        EXPECT_EQ(plat::BoxInnerWidth(vellix::view::Picture1()), 513);  // as laid out, never resized
        EXPECT_FALSE(portable::HasPicture(vellix::view::Picture1()));
    }
}

TEST_F(Open, MissingFileIsRefusedToo) {
    // A missing .tga gets the can't-be-read message; for the missing .bmp only the bit depth is
    // checked.
    Choose(dir / "gone.tga");
    EXPECT_EQ(Texts(), std::vector<std::string>{"This picture file can't be read!"});
    Choose(dir / "gone.bmp");
    EXPECT_EQ(vellix::LoadedImage.BitsPerPixel, 0);
}

TEST_F(Open, CancelChangesNothing) {
    const auto pixels = testsupport::PatternPixels(512, 512);
    WriteBytes(dir / "skin.bmp", testsupport::Bmp24(512, 512, pixels));
    Choose(dir / "skin.bmp");
    // An empty choice cancels the dialog; the command still succeeds and the earlier picture stays
    // fully loaded.
    pv::DialogChoices.push_back(std::nullopt);
    ASSERT_TRUE(core::RunCommand(vellix::FileOpen));
    ExpectLoaded(&pixels);
}

}  // namespace
