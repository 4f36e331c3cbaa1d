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

// ---- JPEG files that some decoders read on where others stop ----
// The scan headers' band (Ss, Se) set to start..end in every scan, and the
// frame's marker to marker (0xC1: extended sequential, decoded as baseline).
std::vector<std::uint8_t> WithBand(std::vector<std::uint8_t> jpeg, int marker, int start, int end);
// A restart interval of 1 MCU in a file whose scans hold no restart markers:
// the decoder warns at every MCU and resynchronises.
std::vector<std::uint8_t> WithRestartEveryBlock(const std::vector<std::uint8_t>& jpeg);
// After the first scan, a quantisation table cut short (length 13, where a
// table needs 67) or a scan header naming one component twice, then the
// last scan's header count times more, each with two bytes of data.
std::vector<std::uint8_t> WithBadSegmentThenScans(const std::vector<std::uint8_t>& jpeg, bool duplicate, int count);

// The JPEG without its end marker (FF D9), as an interrupted save leaves it.
std::vector<std::uint8_t> WithoutEnd(std::vector<std::uint8_t> jpeg);
// The JPEG cut right before its scan number scan (from 0): its earlier scans
// whole, no marker after them.
std::vector<std::uint8_t> CutBeforeScan(const std::vector<std::uint8_t>& jpeg, std::size_t scan);
// The JPEG with count empty comment segments (4 bytes each) after its
// start marker.
std::vector<std::uint8_t> WithEmptySegments(const std::vector<std::uint8_t>& jpeg, std::size_t count);

// ---- BMP files of every kind the system's loader reads ----
struct BmpKind {
    int bits = 24;                    // 1, 4, 8, 16, 24, 32
    std::uint32_t compression = 0;    // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
    std::uint32_t headerBytes = 40;   // 12 (OS/2 1.x), 40, 56, 108, 124
    bool topDown = false;
    std::uint32_t masks[3] = {};      // red, green, blue (bit fields)
};
// bgr: top row first, blue, green, red. A palette kind takes the picture's
// colours in order of appearance (at most 2^bits of them); 16 and 32 bits
// keep each channel's top bits.
std::vector<std::uint8_t> EncodeBmpKind(int width, int height, const std::vector<std::uint8_t>& bgr,
                                        const BmpKind& kind);
// A 512 x 512 8-bit BMP whose header size field reads headerBytes.
std::vector<std::uint8_t> BmpWithHeaderSize(std::uint32_t headerBytes);

}  // namespace pictures
