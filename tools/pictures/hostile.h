// Hostile picture files: the shapes that once made picture loaders allocate
// gigabytes or decode for seconds. For the tests and the fuzz targets'
// regression inputs.
#pragma once

#include <cstdint>
#include <vector>

namespace pictures {

// The JPEG with the size in its frame header (the first SOFn) replaced.
std::vector<std::uint8_t> WithFrameSize(std::vector<std::uint8_t> jpeg, int width, int height);
// The JPEG with its last scan repeated: libjpeg warns of the bogus
// progression and decodes every copy again.
std::vector<std::uint8_t> WithScansRepeated(const std::vector<std::uint8_t>& jpeg, int times);
// The JPEG with the data of every scan taken out (each scan header followed
// at once by the next marker).
std::vector<std::uint8_t> WithoutScanData(const std::vector<std::uint8_t>& jpeg);
// A decoy: a JPEG whose frame header declares width x height to the IJG
// decoder, while a reader that takes the bytes FF 00 for a marker with a
// length is led past it to a 512 x 512 frame header inside an APP1 segment,
// which the decoder skips.
std::vector<std::uint8_t> JpegDecoy(const std::vector<std::uint8_t>& jpeg, int width, int height);
// The JPEG with stray bytes (not markers) before its second marker, which
// the IJG decoder skips with a warning.
std::vector<std::uint8_t> WithStrayBytes(const std::vector<std::uint8_t>& jpeg);
// The JPEG with an APP1 segment of length 0 after its start marker: the
// decoder skips the length and reads on.
std::vector<std::uint8_t> WithEmptyApp1(const std::vector<std::uint8_t>& jpeg);
// A BMP header (54 bytes) declaring width x height at 24 bits, then extra zero bytes.
std::vector<std::uint8_t> BmpHeader(std::int32_t width, std::int32_t height, std::size_t extra);
// A 24-bit uncompressed TGA header (18 bytes) declaring width x height, no pixels.
std::vector<std::uint8_t> TgaHeader(int width, int height);
// A whole 1-bit BMP (two colours, every row present) of width x height,
// stored top row first (a negative height) when topDown is set.
std::vector<std::uint8_t> Bmp1Bit(int width, int height, bool topDown = false);
// A 24-bit BMP stored top row first (a negative height); pixels top row first,
// blue, green, red.
std::vector<std::uint8_t> BmpTopDown(int width, int height, const std::vector<std::uint8_t>& pixels);
// A 24-bit TGA of width x height with an image ID of idLength bytes, a
// colour map of mapEntries entries of mapBits bits and the descriptor
// given; pixels as LoadTGA leaves them (top row first, blue, green, red),
// stored in the order the descriptor declares.
std::vector<std::uint8_t> Tga(int width, int height, const std::vector<std::uint8_t>& pixels,
                              std::uint8_t idLength, int mapEntries, int mapBits, std::uint8_t descriptor);

}  // namespace pictures
