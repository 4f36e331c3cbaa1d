// Baseline (or progressive) JPEG and 24-bit BMP writing for the tools
// (libjpeg-turbo).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pictures {
// rgb: top row first, red, green, blue.
// arithmetic: arithmetic coding instead of Huffman tables.
std::vector<std::uint8_t> EncodeJpeg(int width, int height, const std::vector<std::uint8_t>& rgb,
                                     int quality, bool progressive = false, bool arithmetic = false);
// What cameras and editors vary: chroma sampling of the first component
// (h x v; 1 x 1 is 4:4:4, 2 x 1 is 4:2:2), a restart marker every
// restartRows rows of blocks (0: none), and segments before the frame: an
// EXIF APP1 holding a thumbnail JPEG, an ICC profile in APP2, a comment.
struct JpegVariant {
    int h = 2, v = 2;
    int restartRows = 0;
    bool exifThumbnail = false, icc = false, comment = false;
};
std::vector<std::uint8_t> EncodeJpegVariant(int width, int height, const std::vector<std::uint8_t>& rgb,
                                            int quality, const JpegVariant& variant);
// The picture stored in another colour space: "grey" (one component),
// "cmyk" or "ycck" (four, inverted as Adobe stores them, with Adobe's
// marker; no black ink, so the picture decodes to its own colours).
std::vector<std::uint8_t> EncodeJpegIn(const char* space, int width, int height,
                                       const std::vector<std::uint8_t>& rgb, int quality);
std::vector<std::uint8_t> EncodeBmp(int width, int height, const std::vector<std::uint8_t>& rgb);
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
}  // namespace pictures
