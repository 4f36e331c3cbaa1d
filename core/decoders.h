// The picture decoders both programs ship: JPEG by libjpeg-turbo, compiled
// into the programs, and BMP by a reader of our own. Every picture a player
// opens, and every placeholder of the pack, is decoded here and nowhere
// else, with the same code on every build; the platform layers only hold
// and draw the pixels. Bytes reach a decoder only after the picture rule
// (core::PictureFitsLoader) let them through; each decoder keeps bounds of
// its own as well (memory, scans, warnings, rows that are not there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace core {

// Rows top row first, without gaps; 3 bytes a pixel: blue, green, red.
struct DecodedPicture {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Bgr;
    int Warnings = 0;  // corrupt-data warnings the decoder let pass (JPEG)
};

// libjpeg-turbo with its defaults (accurate integer DCT, smooth upsampling),
// from memory, without temporary files: at most kMaxJpegDecoderMemory for
// its buffers, kMaxJpegScans scans and kMaxJpegWarnings warnings; a file
// whose data end before its picture does is refused. Greyscale, CMYK and
// YCCK (Adobe's inverted convention) come out as RGB. False: refused, out
// untouched.
// Each decoder takes the size the picture must have (the one the rule
// judged) and refuses any other before it allocates for the pixels.
bool DecodeJpeg(const std::uint8_t* bytes, std::size_t size, int width, int height, DecodedPicture& out);
// BMP as the system's loader reads it: core (OS/2 1.x), OS/2 2.x and
// Windows headers up to V5; 1, 4 and 8 bits through the palette, RLE4 and
// RLE8 (pixels a run skips are black), 16 and 32 bits plain or with bit
// fields, 24 bits; rows stored bottom first or top first. Uncompressed rows
// must all be in the file. False: refused, out untouched.
bool DecodeBmp(const std::uint8_t* bytes, std::size_t size, int width, int height, DecodedPicture& out);
// By content: a BMP or a JPEG; anything else is refused.
bool DecodePictureBytes(const std::uint8_t* bytes, std::size_t size, int width, int height,
                        DecodedPicture& out);

// Progressive and multi-scan JPEG files keep every coefficient of the
// picture: 8192 x 8192 in 4:4:4 would take 384 MiB, a skin 1.5 MiB.
constexpr long kMaxJpegDecoderMemory = 48L << 20;
// One warning is common in files cameras and editors wrote (stray bytes
// before a marker); a file that raises many is damaged, and each costs time.
constexpr int kMaxJpegWarnings = 16;

}  // namespace core
