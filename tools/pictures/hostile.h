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
// A BMP header (54 bytes) declaring width x height at 24 bits, then extra zero bytes.
std::vector<std::uint8_t> BmpHeader(std::int32_t width, std::int32_t height, std::size_t extra);
// A 24-bit uncompressed TGA header (18 bytes) declaring width x height, no pixels.
std::vector<std::uint8_t> TgaHeader(int width, int height);

}  // namespace pictures
