/*
 * Tests the TGA routines against files built byte by byte. SaveTGA must write an 18-byte header
 * marked top-left origin, then the buffer's rows unpadded, expanding 8-bit pixels through the
 * palette and raising Overflow for sizes beyond signed 16 bits. IsTGA24 looks only at type and
 * depth, while LoadTGA skips the ID field and colour map, honours all four origins, stores rows
 * top first and leaves the buffer untouched when it refuses a header. WriteTGA writes the same
 * bytes at an open file's current position.
 */
#include "core/image.h"

#include <gtest/gtest.h>

#include "core/platform/error.h"
#include "tests/support/testdir.h"

using namespace core;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;

namespace {

// A 24-bit picture of w by h with testsupport's pattern pixels and an empty palette.
ImageBuffer Picture(int w, int h) {
    ImageBuffer image;
    image.Width = w;
    image.Height = h;
    image.BitsPerPixel = 24;
    image.Pixels = testsupport::PatternPixels(w, h);
    return image;
}

// Lays out the header with the rows straight after it: byte 0 is the ID length, 2 the type, 12 to
// 15 width and height little-endian, 16 the depth, 17 the descriptor; colour-map and origin fields
// stay zero and no ID bytes are written, so callers declaring an ID or map append those bytes
// themselves.
std::vector<std::uint8_t> TgaFile(int type, int bits, int w, int h, const std::vector<std::uint8_t>& rows,
                                  std::uint8_t idLength = 0, std::uint8_t descriptor = 0) {
    std::vector<std::uint8_t> b(18 + rows.size(), 0);
    b[0] = idLength;
    b[2] = std::uint8_t(type);
    // Width 300 (0x12C) is stored as 0x2C then 0x01.
    b[12] = std::uint8_t(w), b[13] = std::uint8_t(w >> 8);
    b[14] = std::uint8_t(h), b[15] = std::uint8_t(h >> 8);
    b[16] = std::uint8_t(bits);
    b[17] = descriptor;
    std::copy(rows.begin(), rows.end(), b.begin() + 18);
    return b;
}

TEST(SaveTGA, TwoByTwoGivesTheThirtyBytesOfTheFormat) {
    TempDir dir;
    ImageBuffer image = Picture(2, 2);
    SaveTGA(dir / "a.tga", image);
    // Type 2 at byte 2, width and height 2 at bytes 12 and 14, depth 0x18 (24) and descriptor 0x20
    // for top-left origin; the 2*2*3 pixel bytes follow unchanged, 30 bytes in all.
    std::vector<std::uint8_t> expected = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0x18, 0x20};
    expected.insert(expected.end(), image.Pixels.begin(), image.Pixels.end());
    EXPECT_EQ(ReadBytes(dir / "a.tga"), expected);
}

TEST(SaveTGA, ReplacesALongerFileWhole) {
    TempDir dir;
    WriteBytes(dir / "a.tga", std::vector<std::uint8_t>(5000, 0x77));
    SaveTGA(dir / "a.tga", Picture(4, 3));
    // 18 + 36 = 54 bytes shows the old 5000-byte file was truncated, not overwritten in place.
    EXPECT_EQ(ReadBytes(dir / "a.tga").size(), 18u + 4 * 3 * 3);
}

TEST(SaveTGA, SizesBeyondInt16AreAnOverflow) {
    TempDir dir;
    ImageBuffer image;
    image.Width = 40000;
    image.Height = 1;
    image.BitsPerPixel = 24;
    try {
        SaveTGA(dir / "a.tga", image);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number, err::Overflow);
    }
}

TEST(SaveTGA, EightBitPicturesExpandThroughThePalette) {
    TempDir dir;
    ImageBuffer image;
    image.Width = 3;
    image.Height = 2;
    image.BitsPerPixel = 8;
    image.Palette.resize(256);
    // Each index becomes the first three components of its entry, the fourth dropped; index 0
    // gives the zeros the resize left, so the file is 24-bit with 18 pixel bytes.
    image.Palette[1] = {10, 20, 30, 0};
    image.Palette[2] = {40, 50, 60, 0};
    image.Pixels = {1, 2, 1, 2, 2, 0};
    SaveTGA(dir / "a.tga", image);
    auto bytes = ReadBytes(dir / "a.tga");
    ASSERT_EQ(bytes.size(), 18u + 18);
    EXPECT_EQ(bytes[16], 24);
    std::vector<std::uint8_t> rows(bytes.begin() + 18, bytes.end());
    EXPECT_EQ(rows, (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60, 10, 20, 30,  //
                                               40, 50, 60, 40, 50, 60, 0, 0, 0}));
}

TEST(IsTGA24, LooksOnlyAtTypeAndDepth) {
    // Only type 2 with 24 bits passes; an ID length of 9 and a descriptor of 0x28 change nothing,
    // while type 10, 32 bits, type 1 and type 3 fail.
    struct Case {
        int type, bits;
        std::uint8_t idLength, descriptor;
        bool expected;
    } cases[] = {
        {2, 24, 0, 0, true}, {2, 24, 9, 0x28, true}, {10, 24, 0, 0, false},
        {2, 32, 0, 0, false}, {1, 8, 0, 0, false},   {3, 24, 0, 0, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteBytes(dir / "a.tga", TgaFile(c.type, c.bits, 1, 1, {1, 2, 3}, c.idLength, c.descriptor));
        EXPECT_EQ(IsTGA24(dir / "a.tga"), c.expected) << c.type << "/" << c.bits;
    }
}

TEST(IsTGA24, ShortFileIsFalseAndMissingFileRaises) {
    TempDir dir;
    // Five bytes, fewer than a header's 18, read as false rather than raising; a missing file
    // raises in both IsTGA24 and LoadTGA.
    WriteBytes(dir / "short.tga", {0, 0, 2, 0, 0});
    EXPECT_FALSE(IsTGA24(dir / "short.tga"));
    EXPECT_THROW(IsTGA24(dir / "missing.tga"), Error);
    ImageBuffer image;
    EXPECT_THROW(LoadTGA(dir / "missing.tga", image), Error);
}

TEST(LoadTGA, FirstFileRowBecomesLastBufferRow) {
    TempDir dir;
    // Rows in the file: (1,2,3 4,5,6) then (7,8,9 10,11,12), bottom row first.
    WriteBytes(dir / "a.tga", TgaFile(2, 24, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    ImageBuffer image;
    // A non-empty palette shows LoadTGA clears it for a 24-bit picture.
    image.Palette.resize(256);
    LoadTGA(dir / "a.tga", image);
    EXPECT_EQ(image.Width, 2);
    EXPECT_EQ(image.Height, 2);
    EXPECT_EQ(image.BitsPerPixel, 24);
    EXPECT_TRUE(image.Palette.empty());
    EXPECT_EQ(image.Pixels, (std::vector<std::uint8_t>{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
    // Saved again, the rows come out top row first, as the descriptor says,
    // and read back the same.
    SaveTGA(dir / "b.tga", image);
    // Descriptor 0x20 marks the top-left origin, so the buffer's rows are written in their own
    // order.
    auto b = ReadBytes(dir / "b.tga");
    EXPECT_EQ(b[17], 0x20);
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 18, b.end()),
              (std::vector<std::uint8_t>{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
    ImageBuffer again;
    LoadTGA(dir / "b.tga", again);
    EXPECT_EQ(again.Pixels, image.Pixels);
}

// What image editors write: an image ID, a colour map (a true-colour picture
// may carry one), and each of the four origins. Every one reads as the same
// picture, top-left pixel first: (1,2,3) (4,5,6) over (7,8,9) (10,11,12).
TEST(LoadTGA, IdFieldColourMapAndOriginsAreHonoured) {
    const std::vector<std::uint8_t> upright = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Descriptor bit 0x10 means pixels run right to left and 0x20 rows run top down; the low bits
    // of 0x28 are attribute bits that must not move the origin.
    const struct Case {
        const char* what;
        std::uint8_t idLength, mapType, descriptor;
        std::uint16_t mapLength;
        std::uint8_t mapBits;
        std::vector<std::uint8_t> rows;
    } cases[] = {
        {"bottom left (the default)", 0, 0, 0x00, 0, 0, {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
        {"top left", 0, 0, 0x20, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"bottom right", 0, 0, 0x10, 0, 0, {10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3}},
        {"top right", 0, 0, 0x30, 0, 0, {4, 5, 6, 1, 2, 3, 10, 11, 12, 7, 8, 9}},
        {"an image ID of 5 bytes", 5, 0, 0x00, 0, 0, {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
        {"a colour map of 3 entries of 24 bits", 0, 1, 0x00, 3, 24, {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
        {"a colour map of 2 entries of 15 bits and an ID", 2, 1, 0x20, 2, 15, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"attribute bits beside the origin", 0, 0, 0x28, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empty rows leave just the header, so the ID field, colour map and pixels can be appended
        // after it in file order.
        std::vector<std::uint8_t> file = TgaFile(2, 24, 2, 2, {}, c.idLength, c.descriptor);
        file[1] = c.mapType;
        file[5] = std::uint8_t(c.mapLength), file[6] = std::uint8_t(c.mapLength >> 8);
        file[7] = c.mapBits;
        file.insert(file.end(), c.idLength, 0xEE);                                    // the ID field
        // Each map entry takes whole bytes: 15 bits round up to 2, so two entries take 4 bytes; 24
        // bits take 3, so three entries take 9.
        file.insert(file.end(), std::size_t(c.mapLength) * ((c.mapBits + 7) / 8), 0xDD);  // the map
        file.insert(file.end(), c.rows.begin(), c.rows.end());
        TempDir dir;
        WriteBytes(dir / "a.tga", file);
        EXPECT_TRUE(IsTGA24(dir / "a.tga"));
        ImageBuffer image;
        LoadTGA(dir / "a.tga", image);
        EXPECT_EQ(image.Pixels, upright);
    }
}

TEST(LoadTGA, OneRowPictureIsTheFilesPixels) {
    TempDir dir;
    WriteBytes(dir / "a.tga", TgaFile(2, 24, 3, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ImageBuffer image;
    LoadTGA(dir / "a.tga", image);
    EXPECT_EQ(image.Pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(LoadTGA, RowsBeyondTheEndOfAShortFileAreZero) {
    TempDir dir;
    // Three rows declared, one and a third stored: the file's rows fill the
    // buffer from the bottom.
    WriteBytes(dir / "a.tga", TgaFile(2, 24, 1, 3, {1, 2, 3, 4}));
    ImageBuffer image;
    LoadTGA(dir / "a.tga", image);
    // With 3 bytes a row, 1,2,3 fills the bottom row at offset 6 and the lone 4 starts the middle
    // row; the top row stays zero.
    EXPECT_EQ(image.Pixels, (std::vector<std::uint8_t>{0, 0, 0, 4, 0, 0, 1, 2, 3}));
}

TEST(LoadTGA, RefusedHeadersLeaveTheBufferUntouched) {
    // Height 0x8000 reads as -32768 in a signed 16-bit field; 32767 by 21845 pixels are
    // 2,147,385,345 bytes at 3 a pixel, within a signed 32-bit count yet refused, as is 8193 by
    // 8192.
    struct Case {
        const char* what;
        int type, bits, w, h;
    } cases[] = {
        {"run-length encoded", 10, 24, 2, 2}, {"32 bits", 2, 32, 2, 2},
        {"zero width", 2, 24, 0, 5},          {"negative height", 2, 24, 4, 0x8000},
        {"pixels beyond any picture", 2, 24, 32767, 32767},
        {"more pixels than a picture loader takes", 2, 24, 32767, 21845},
        {"one row too wide for the loaders' limit", 2, 24, 8193, 8192},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteBytes(dir / "a.tga", TgaFile(c.type, c.bits, c.w, c.h, {1, 2, 3}));
        // A filled picture with a 3-entry palette makes any change by a refused load show.
        ImageBuffer image = Picture(2, 1);
        image.Palette.resize(3);
        const ImageBuffer before = image;
        LoadTGA(dir / "a.tga", image);
        EXPECT_EQ(image.Width, before.Width) << c.what;
        EXPECT_EQ(image.Height, before.Height) << c.what;
        EXPECT_EQ(image.BitsPerPixel, before.BitsPerPixel) << c.what;
        EXPECT_EQ(image.Palette.size(), before.Palette.size()) << c.what;
        EXPECT_EQ(image.Pixels, before.Pixels) << c.what;
    }
}

TEST(WriteTGA, ChangesExactlyItsBytesAtTheCurrentPosition) {
    TempDir dir;
    const std::string path = dir / "archive";
    // Byte i holds i, so any byte changed outside the picture shows.
    std::vector<std::uint8_t> original(200);
    for (std::size_t i = 0; i < original.size(); ++i) original[i] = std::uint8_t(i);
    WriteBytes(path, original);
    ImageBuffer image = Picture(3, 2);
    {
        BinFile file(path, OpenMode::ReadWrite);
        file.Seek(50);
        WriteTGA(file, image);
        // Header 18 plus 3*2*3 pixel bytes end the write at 50 + 36 = 86, and the file keeps its
        // 200 bytes.
        EXPECT_EQ(file.Tell(), 50u + 18 + 18);
        file.Close();
    }
    auto after = ReadBytes(path);
    ASSERT_EQ(after.size(), original.size());
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 50, original.begin()));
    EXPECT_TRUE(std::equal(after.begin() + 86, after.end(), original.begin() + 86));
    // Offset 52 is header byte 2, the image type, and the pixels start at 50 + 18 = 68.
    EXPECT_EQ(after[52], 2);
    EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + 68, after.begin() + 86), image.Pixels);
}

}  // namespace
