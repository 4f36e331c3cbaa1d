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
// One scan of a scan script: the frame's components it codes (indexes), its
// band (start..end) and successive approximation (high, low).
struct JpegScan {
    std::vector<int> components;
    int start = 0, end = 63, high = 0, low = 0;
};
// The picture coded with the scans given (a sequential script when
// progressive is not set: each scan the whole band of its components).
std::vector<std::uint8_t> EncodeJpegScans(int width, int height, const std::vector<std::uint8_t>& rgb, int quality,
                                          bool progressive, bool arithmetic, const std::vector<JpegScan>& scans);
// A 512 x 512 JPEG whose every coefficient is the largest the coding takes
// (the DC 2047, every AC 1023, all of one sign, quantisation tables of 1):
// the most a decoder can have to do for a picture. With arithmetic coding
// it is also tiny, each decision being all but certain. components: 1
// (greyscale) or 3 (YCbCr 4:4:4); scans as for EncodeJpegScans (empty: one
// scan of every component, or libjpeg's progression).
std::vector<std::uint8_t> EncodeLargestCoefficients(int components, bool progressive, bool arithmetic,
                                                    const std::vector<JpegScan>& scans = {});
std::vector<std::uint8_t> EncodeBmp(int width, int height, const std::vector<std::uint8_t>& rgb);
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
}  // namespace pictures
