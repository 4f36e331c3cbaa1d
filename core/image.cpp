#include "image.h"

#include <algorithm>
#include <cstring>

#include "decoders.h"
#include "locator.h"
#include "platform/error.h"
#include "picture_rule.h"

namespace core {

namespace {

void DecodeTgaHeader(const std::uint8_t* b, TgaHeader& h) {
    h.IdLength = b[0];
    h.ColorMapType = b[1];
    h.ImageType = b[2];
    std::memcpy(h.ColorMapSpec, b + 3, 5);
    h.XOrigin = GetI16(b + 8);
    h.YOrigin = GetI16(b + 10);
    h.Width = GetI16(b + 12);
    h.Height = GetI16(b + 14);
    h.BitsPerPixel = b[16];
    h.Descriptor = b[17];
}

bool Passes(const TgaHeader& h) { return h.ImageType == 2 && h.BitsPerPixel == 24; }

bool ReadHeader(BinFile& file, TgaHeader& header) {
    std::uint8_t b[kTgaHeaderBytes];
    if (file.Read(b, sizeof b) != sizeof b) return false;
    DecodeTgaHeader(b, header);
    return true;
}

std::int16_t NarrowToInt16(std::int32_t v) {
    if (v < -32768 || v > 32767) Raise(err::Overflow, "Overflow");
    return std::int16_t(v);
}

// Header and rows into file (a BinFile, or a ByteSink in memory): a whole
// 24-bit buffer in one write, else one write per row through a row buffer.
template <class Sink>
void WriteTgaBody(Sink& file, const ImageBuffer& image) {
    const std::array<std::uint8_t, kTgaHeaderBytes> h =
        TgaHeaderBytes(NarrowToInt16(image.Width), NarrowToInt16(image.Height));
    if (std::int64_t(image.Width) * image.Height * 3 > kMaxPixelBytes) Raise(err::Overflow, "Overflow");
    file.Write(h.data(), h.size());
    if (image.BitsPerPixel != 24 && image.BitsPerPixel != 8) return;
    if (image.Width <= 0 || image.Height <= 0) return;
    const std::size_t w = std::size_t(image.Width);
    const std::size_t rowBytes = w * 3;
    const std::size_t depth = image.BitsPerPixel == 24 ? 3 : 1;
    if (depth == 3 && image.Pixels.size() >= rowBytes * std::size_t(image.Height)) {
        // The buffer's rows are the file's rows: one write.
        file.Write(image.Pixels.data(), rowBytes * std::size_t(image.Height));
        return;
    }
    std::vector<std::uint8_t> row(rowBytes);
    for (std::size_t y = 0; y < std::size_t(image.Height); ++y) {
        const std::size_t at = y * w * depth;
        if (depth == 3) {
            // A buffer smaller than its size says contributes zero bytes.
            std::fill(row.begin(), row.end(), 0);
            if (at < image.Pixels.size())
                std::memcpy(row.data(), image.Pixels.data() + at,
                            std::min(rowBytes, image.Pixels.size() - at));
        } else {
            // 8-bit: each index expands through the palette to blue, green, red,
            // rows in buffer order as the descriptor declares.
            for (std::size_t x = 0; x < w; ++x) {
                std::uint8_t index = at + x < image.Pixels.size() ? image.Pixels[at + x] : 0;
                PaletteEntry c = index < image.Palette.size() ? image.Palette[index] : PaletteEntry{};
                row[x * 3] = c.Blue;
                row[x * 3 + 1] = c.Green;
                row[x * 3 + 2] = c.Red;
            }
        }
        file.Write(row.data(), rowBytes);
    }
}

// Appends what is written to a byte vector.
struct ByteSink {
    std::vector<std::uint8_t>& bytes;
    void Write(const void* data, std::size_t count) {
        const std::size_t at = bytes.size();
        bytes.resize(at + count);
        std::memcpy(bytes.data() + at, data, count);
    }
};

}  // namespace

std::array<std::uint8_t, kTgaHeaderBytes> TgaHeaderBytes(std::int16_t width, std::int16_t height) {
    // Uncompressed true colour, 24 bits, rows stored top row first.
    std::array<std::uint8_t, kTgaHeaderBytes> h = {0, 0, 2};
    PutU16(h.data() + 12, std::uint16_t(width));
    PutU16(h.data() + 14, std::uint16_t(height));
    h[16] = 24;
    h[17] = 32;
    return h;
}

bool ReadTgaHeader(const std::string& path, TgaHeader& header) {
    BinFile file(path, OpenMode::Read);
    bool whole = ReadHeader(file, header);
    file.Close();
    return whole;
}

bool IsTGA24(const std::string& path) {
    TgaHeader header;
    return ReadTgaHeader(path, header) && Passes(header);
}

void LoadTGA(const std::string& path, ImageBuffer& image) {
    BinFile file(path, OpenMode::Read);
    TgaHeader h;
    if (!ReadHeader(file, h) || !Passes(h)) return;
    // A hostile header must not make us allocate: no picture is empty, negative
    // or beyond what the picture loaders take.
    if (!picture_rule::SizeFits(h.Width, h.Height)) return;
    const std::size_t rowBytes = std::size_t(h.Width) * 3;
    image.BitsPerPixel = 24;
    image.Width = h.Width;
    image.Height = h.Height;
    image.Palette.clear();
    image.Pixels.assign(rowBytes * std::size_t(h.Height), 0);
    // The pixels follow the image ID and the colour map that a true-colour
    // picture may carry (image editors write both); neither is used.
    std::uint64_t skip = h.IdLength;
    if (h.ColorMapType == 1) skip += std::uint64_t(GetU16(h.ColorMapSpec + 2)) * ((h.ColorMapSpec[4] + 7u) / 8u);
    file.Seek(kTgaHeaderBytes + skip);
    // The origin bits of the descriptor: rows stored top first (bit 5; else
    // the first row stored is the bottom one), pixels right to left (bit 4).
    const bool topFirst = (h.Descriptor & 0x20) != 0, rightToLeft = (h.Descriptor & 0x10) != 0;
    std::vector<std::uint8_t> row(rowBytes);
    for (std::size_t r = 0; r < std::size_t(h.Height); ++r) {
        std::size_t got = file.Read(row.data(), rowBytes);
        if (got < rowBytes) std::fill(row.begin() + std::ptrdiff_t(got), row.end(), 0);
        std::uint8_t* target = image.Pixels.data() + (topFirst ? r : std::size_t(h.Height) - 1 - r) * rowBytes;
        if (!rightToLeft) {
            std::memcpy(target, row.data(), rowBytes);
            continue;
        }
        for (std::size_t x = 0; x < std::size_t(h.Width); ++x)
            std::memcpy(target + x * 3, row.data() + (std::size_t(h.Width) - 1 - x) * 3, 3);
    }
}

std::vector<std::uint8_t> ReadPictureFile(const std::string& path) {
    BinFile file(path, OpenMode::Read);
    const std::uint64_t size = file.Size();
    if (size > kMaxPictureFileBytes) Raise(err::InvalidPicture, "Invalid picture");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    file.Close();
    return bytes;
}

void LoadPicture(plat::PictureBox& box, const std::vector<std::uint8_t>& bytes) {
    std::int64_t width = 0, height = 0;
    if (!PictureFitsLoader(bytes.data(), bytes.size()) ||
        !DeclaredPictureSize(bytes.data(), bytes.size(), width, height))
        Raise(err::InvalidPicture, "Invalid picture");
    DecodedPicture picture;
    // The decoder decodes the size the rule judged, or nothing.
    if (!DecodePictureBytes(bytes.data(), bytes.size(), int(width), int(height), picture))
        Raise(err::InvalidPicture, "Invalid picture");
    ShowPicture(box, picture);
}

void ShowPicture(plat::PictureBox& box, const DecodedPicture& picture) {
    // The decoded rows are top row first: a top-down DIB (negative height),
    // whose rows start at multiples of 4 bytes.
    const std::size_t rowBytes = std::size_t(picture.Width) * 3;
    const std::size_t padded = plat::DibRowBytes(picture.Width, 24);
    std::vector<std::uint8_t> repacked;
    const std::uint8_t* bits = picture.Bgr.data();
    if (padded != rowBytes) {
        repacked.assign(padded * std::size_t(picture.Height), 0);
        for (std::size_t y = 0; y < std::size_t(picture.Height); ++y)
            std::memcpy(repacked.data() + y * padded, picture.Bgr.data() + y * rowBytes, rowBytes);
        bits = repacked.data();
    }
    std::uint8_t info[40];
    plat::PutDibHeader(info, picture.Width, -picture.Height, 24);
    plat::ResizeBox(box, picture.Width, picture.Height);
    plat::DrawDIBits(box, picture.Width, picture.Height, bits, info);
}

void LoadPictureFile(plat::PictureBox& box, const std::string& path) { LoadPicture(box, ReadPictureFile(path)); }

void SaveTGA(const std::string& path, const ImageBuffer& image) {
    // Delete first, so the new file never keeps bytes of an older, longer one.
    if (FileExists(path, 0)) plat::RemoveFile(path);
    BinFile file(path, OpenMode::Create);
    WriteTgaBody(file, image);
    file.Close();
}

void WriteTGA(BinFile& file, const ImageBuffer& image) { WriteTgaBody(file, image); }

std::vector<std::uint8_t> TgaBytes(const ImageBuffer& image) {
    std::vector<std::uint8_t> bytes;
    const std::int64_t pixelBytes = std::int64_t(std::max(image.Width, 0)) * std::max(image.Height, 0) * 3;
    if (pixelBytes <= kMaxPixelBytes) bytes.reserve(kTgaHeaderBytes + std::size_t(pixelBytes));
    ByteSink sink{bytes};
    WriteTgaBody(sink, image);
    return bytes;
}

void CaptureImage(const plat::PictureBox& box, ImageBuffer& image) {
    const int width = plat::BoxInnerWidth(box);
    const int height = plat::BoxInnerHeight(box);
    image.Width = width;
    image.Height = height;
    image.BitsPerPixel = 24;
    std::uint8_t info[1064] = {};
    plat::PutDibHeader(info, width, height, 24);
    const std::size_t w = std::size_t(std::max(width, 0));
    const std::size_t h = std::size_t(std::max(height, 0));
    const std::size_t rowBytes = w * 3;
    image.Pixels.assign(rowBytes * h, 0);
    if (w == 0 || h == 0) return;
    const std::size_t padded = plat::DibRowBytes(width, 24);
    if (padded == rowBytes) {
        plat::GetBoxDIBits(box, height, image.Pixels.data(), info);
        return;
    }
    // GetDIBits pads every row to 4 bytes: receive the padded rows and repack.
    std::vector<std::uint8_t> rows(padded * h);
    plat::GetBoxDIBits(box, height, rows.data(), info);
    for (std::size_t y = 0; y < h; ++y)
        std::memcpy(image.Pixels.data() + y * rowBytes, rows.data() + y * padded, rowBytes);
}

}  // namespace core
