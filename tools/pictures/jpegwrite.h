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
// The picture stored in another colour space: "grey" (one component),
// "cmyk" or "ycck" (four, inverted as Adobe stores them, with Adobe's
// marker; no black ink, so the picture decodes to its own colours).
std::vector<std::uint8_t> EncodeJpegIn(const char* space, int width, int height,
                                       const std::vector<std::uint8_t>& rgb, int quality);
std::vector<std::uint8_t> EncodeBmp(int width, int height, const std::vector<std::uint8_t>& rgb);
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
}  // namespace pictures
