/*
 * Builds malformed or unusual JPEG, BMP and TGA byte streams, either by rewriting a valid JPEG's
 * segments or by assembling headers and pixels from scratch. The JPEG helpers expect a whole file
 * with its start marker at offset 0. They find segments in one of two ways: by scanning bytes for
 * a marker pair (WithFrameSize, ScanHeaders) or by walking segment lengths from offset 2
 * (FrameSegment). Every function returns a new vector and none changes the caller's bytes. The BMP
 * and TGA writers store multi-byte fields little-endian through PutU16 and PutU32. EncodeBmpKind
 * derives the palette first, then the pixel body, then the header, because the header's offsets
 * depend on the palette's size.
 */
#include "tools/pictures/hostile.h"

#include <algorithm>
#include <map>
#include <utility>

namespace pictures {

namespace {
// Stores the low 16 bits of v little-endian and drops the rest, so 0x12345 becomes 45 23.
void PutU16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
// Two halves, low half first: 0x0A0B0C0D is stored as 0D 0C 0B 0A.
void PutU32(std::uint8_t* p, std::uint32_t v) {
    PutU16(p, v);
    PutU16(p + 2, v >> 16);
}
}  // namespace

// Only the first match is changed; a file with no frame header comes back unchanged. Width and
// height are cut to 16 bits each.
std::vector<std::uint8_t> WithFrameSize(std::vector<std::uint8_t> jpeg, int width, int height) {
    // Codes C0..CF are the frame markers except C4, C8 and CC. The bound at + 9 keeps the writes
    // to at + 8 inside the vector.
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at)
        if (jpeg[at] == 0xFF && jpeg[at + 1] >= 0xC0 && jpeg[at + 1] <= 0xCF && jpeg[at + 1] != 0xC4 &&
            jpeg[at + 1] != 0xC8 && jpeg[at + 1] != 0xCC) {
            // After the marker (2 bytes), the length (2) and the precision (1), height and width
            // follow big-endian.
            jpeg[at + 5] = std::uint8_t(height >> 8), jpeg[at + 6] = std::uint8_t(height);
            jpeg[at + 7] = std::uint8_t(width >> 8), jpeg[at + 8] = std::uint8_t(width);
            break;
        }
    return jpeg;
}

// Assumes the file ends in FF D9 and holds at least one scan header. The last scan (its header and
// data, up to the end marker) is appended times more, so a file of one scan with times 2 ends up
// with three.
std::vector<std::uint8_t> WithScansRepeated(const std::vector<std::uint8_t>& jpeg, int times) {
    // Searches backwards from the end marker for the last FF DA.
    std::size_t last = jpeg.size() - 2;
    while (!(jpeg[last] == 0xFF && jpeg[last + 1] == 0xDA)) --last;
    const std::vector<std::uint8_t> scan(jpeg.begin() + std::ptrdiff_t(last), jpeg.end() - 2);
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.end() - 2);
    for (int i = 0; i < times; ++i) out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// Copies everything except entropy-coded data, including the segments between scans and the end
// marker.
std::vector<std::uint8_t> WithoutScanData(const std::vector<std::uint8_t>& jpeg) {
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    while (at < jpeg.size()) {
        out.push_back(jpeg[at]);
        // Four bytes are needed to read the header's length.
        const bool scanHeader = at + 3 < jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA;
        if (!scanHeader) {
            ++at;
            continue;
        }
        // The length counts its own two bytes, so a length of 12 means the header spans 14 bytes
        // from the marker.
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        // jpeg[at] was already pushed above, so this copies the rest of the header from at + 1.
        out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(at + 1), jpeg.begin() + std::ptrdiff_t(at + 2 + length));
        at += 2 + length;
        // Skip the data up to the next marker that is not a stuffed zero or a restart.
        while (at + 1 < jpeg.size() && !(jpeg[at] == 0xFF && jpeg[at + 1] != 0 && (jpeg[at + 1] < 0xD0 || jpeg[at + 1] > 0xD7)))
            ++at;
    }
    return out;
}

namespace {
// Where the JPEG's first frame header segment starts and how long it is.
std::pair<std::size_t, std::size_t> FrameSegment(const std::vector<std::uint8_t>& jpeg) {
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        const std::uint8_t code = jpeg[at + 1];
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) return {at, 2 + length};
        at += 2 + length;
    }
    return {0, 0};
}
}  // namespace

// Precondition: the JPEG has a frame header, since the copies below index its bytes 5 to 8. The
// result holds the start marker, the real frame header, an APP1 segment hiding a second header,
// and then the original segments with its own frame header left out.
std::vector<std::uint8_t> JpegDecoy(const std::vector<std::uint8_t>& jpeg, int width, int height) {
    const auto [sofAt, sofBytes] = FrameSegment(jpeg);
    const std::vector<std::uint8_t> sof(jpeg.begin() + std::ptrdiff_t(sofAt),
                                        jpeg.begin() + std::ptrdiff_t(sofAt + sofBytes));
    // real carries the requested size; fake declares 512 x 512 (0x0200 each way).
    std::vector<std::uint8_t> real = sof, fake = sof;
    real[5] = std::uint8_t(height >> 8), real[6] = std::uint8_t(height);
    real[7] = std::uint8_t(width >> 8), real[8] = std::uint8_t(width);
    fake[5] = 0x02, fake[6] = 0x00, fake[7] = 0x02, fake[8] = 0x00;
    // padding grows only while the jump length would contain an FF byte, which usually means it
    // stays 0.
    for (std::size_t padding = 0;; ++padding) {
        // FF D8, FF 00 <jump>, the real frame header, APP1 { padding, the fake one }.
        std::vector<std::uint8_t> out = {0xFF, 0xD8, 0xFF, 0x00, 0, 0};
        out.insert(out.end(), real.begin(), real.end());
        // The APP1 length covers its own two bytes, the padding and the hidden header.
        const std::size_t app1Bytes = 2 + padding + fake.size();
        out.insert(out.end(), {0xFF, 0xE1, std::uint8_t(app1Bytes >> 8), std::uint8_t(app1Bytes)});
        out.insert(out.end(), padding, std::uint8_t('x'));
        const std::size_t jump = out.size() - 6;  // from behind the FF 00 marker's two length bytes' start
        out.insert(out.end(), fake.begin(), fake.end());
        // The decoder discards the jump's two bytes as stray ones: they must not be FF.
        const std::size_t length = jump + 2;
        if ((length >> 8) == 0xFF || (length & 0xFF) == 0xFF) continue;
        out[4] = std::uint8_t(length >> 8), out[5] = std::uint8_t(length);
        // The segments that stood before the original frame header, such as tables and application
        // data, now follow the decoy.
        out.insert(out.end(), jpeg.begin() + 2, jpeg.begin() + std::ptrdiff_t(sofAt));
        out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(sofAt + sofBytes), jpeg.end());
        return out;
    }
}

// Removes FF D9 only if it forms the last two bytes; a file with anything after it is returned
// unchanged.
std::vector<std::uint8_t> WithoutEnd(std::vector<std::uint8_t> jpeg) {
    if (jpeg.size() >= 2 && jpeg[jpeg.size() - 2] == 0xFF && jpeg.back() == 0xD9) jpeg.erase(jpeg.end() - 2, jpeg.end());
    return jpeg;
}

// Each FF FE 00 02 is a comment segment whose length covers only the length field itself. The
// reserve avoids repeated growth when count runs to many thousands.
std::vector<std::uint8_t> WithEmptySegments(const std::vector<std::uint8_t>& jpeg, std::size_t count) {
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.reserve(jpeg.size() + count * 4);
    for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), {0xFF, 0xFE, 0x00, 0x02});
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

std::vector<std::uint8_t> WithStrayBytes(const std::vector<std::uint8_t>& jpeg) {
    // Offset of the second marker: the start marker (2), the first segment's marker (2), plus that
    // segment's length. A 16-byte JFIF APP0 gives 20.
    const std::size_t second = 2 + 2 + (std::size_t(jpeg[4]) << 8 | jpeg[5]);
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(second));
    // None of these bytes is FF, so none of them can start a marker.
    out.insert(out.end(), {0x12, 0x34, 0x00, 0x56});
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(second), jpeg.end());
    return out;
}

std::vector<std::uint8_t> WithEmptyApp1(const std::vector<std::uint8_t>& jpeg) {
    // A length of 0 is below 2, the least a length field can hold while covering its own bytes.
    std::vector<std::uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x00};
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// A 14-byte file header plus a 40-byte info header, with pixels declared at offset 54. Compression
// and image size stay 0. A negative height is stored in two's complement. extra is the only pixel
// data, so it may be far less than the declared size needs.
std::vector<std::uint8_t> BmpHeader(std::int32_t width, std::int32_t height, std::size_t extra) {
    std::vector<std::uint8_t> b(54 + extra, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutU32(b.data() + 2, std::uint32_t(b.size()));
    PutU32(b.data() + 10, 54);
    PutU32(b.data() + 14, 40);
    PutU32(b.data() + 18, std::uint32_t(width));
    PutU32(b.data() + 22, std::uint32_t(height));
    PutU16(b.data() + 26, 1);
    PutU16(b.data() + 28, 24);
    return b;
}

std::vector<std::uint8_t> Bmp1Bit(int width, int height, bool topDown) {
    // Rows are padded to whole 32-bit words: width 33 gives (33 + 31) / 32 * 4 = 8 bytes.
    const std::size_t stride = (std::size_t(width) + 31) / 32 * 4;
    // 62 = 54 header bytes plus two 4-byte palette entries.
    std::vector<std::uint8_t> b(62 + stride * std::size_t(height), 0);
    b[0] = 'B';
    b[1] = 'M';
    PutU32(b.data() + 2, std::uint32_t(b.size()));
    PutU32(b.data() + 10, 62);
    PutU32(b.data() + 14, 40);
    PutU32(b.data() + 18, std::uint32_t(width));
    PutU32(b.data() + 22, std::uint32_t(topDown ? -height : height));
    PutU16(b.data() + 26, 1);
    PutU16(b.data() + 28, 1);
    PutU32(b.data() + 46, 2);                                  // colours used
    // Entry 0 (bytes 54..57) stays black. Entry 1 is blue, green, red at 58..60.
    b[58] = b[59] = b[60] = 0xFF;                              // colour 1: white
    // 0x55 is 01010101: the colour alternates every pixel, giving one-pixel vertical stripes.
    for (std::size_t i = 62; i < b.size(); ++i) b[i] = 0x55;  // stripes
    return b;
}

std::vector<std::uint8_t> BmpTopDown(int width, int height, const std::vector<std::uint8_t>& pixels) {
    // Rounds 3 * width up to a multiple of 4: width 5 gives 15, rounded to 16.
    const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    // With a negative height, file row y is picture row y, so rows are copied in order. The
    // padding bytes stay zero. pixels must hold width * height * 3 bytes.
    std::vector<std::uint8_t> b = BmpHeader(width, -height, stride * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < std::size_t(width) * 3; ++i)
            b[54 + std::size_t(y) * stride + i] = pixels[std::size_t(y) * std::size_t(width) * 3 + i];
    return b;
}

// The image type stays 2 (true colour) even when a colour map is declared. The map's first index
// (bytes 3..4) stays 0.
std::vector<std::uint8_t> Tga(int width, int height, const std::vector<std::uint8_t>& pixels,
                              std::uint8_t idLength, int mapEntries, int mapBits, std::uint8_t descriptor) {
    std::vector<std::uint8_t> b = TgaHeader(width, height);
    b[0] = idLength;
    // Map type 1 marks a colour map as present.
    b[1] = mapEntries > 0 ? 1 : 0;
    PutU16(b.data() + 5, std::uint32_t(mapEntries));
    b[7] = std::uint8_t(mapBits);
    b[17] = descriptor;
    b.insert(b.end(), idLength, 'I');
    // Map entries take whole bytes, so mapBits 15 or 16 both give 2 bytes per entry.
    b.insert(b.end(), std::size_t(mapEntries) * std::size_t((mapBits + 7) / 8), 0x77);
    // Descriptor bit 5 means the top row is stored first; bit 4 means each row runs right to left.
    const bool topFirst = (descriptor & 0x20) != 0, rightToLeft = (descriptor & 0x10) != 0;
    for (int r = 0; r < height; ++r) {
        // With the default bottom-first order and height 4, stored row 0 is picture row 3.
        const int y = topFirst ? r : height - 1 - r;
        for (int c = 0; c < width; ++c) {
            const int x = rightToLeft ? width - 1 - c : c;
            const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
            b.insert(b.end(), pixels.begin() + std::ptrdiff_t(at), pixels.begin() + std::ptrdiff_t(at + 3));
        }
    }
    return b;
}

// Image type 2 is uncompressed true colour. The width and height are 16-bit (larger values are
// truncated), 24 bits a pixel, descriptor 0.
std::vector<std::uint8_t> TgaHeader(int width, int height) {
    std::vector<std::uint8_t> b(18, 0);
    b[2] = 2;
    PutU16(b.data() + 12, std::uint32_t(width));
    PutU16(b.data() + 14, std::uint32_t(height));
    b[16] = 24;
    return b;
}

namespace {
// Each segment of a JPEG: where its marker starts; scans run to the next marker.
std::vector<std::size_t> ScanHeaders(const std::vector<std::uint8_t>& jpeg) {
    // Only scan headers are collected, in file order. In valid entropy-coded data FF is followed
    // only by 00 or a restart code, so FF DA marks a header.
    std::vector<std::size_t> at;
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) at.push_back(i);
    return at;
}
}  // namespace

std::vector<std::uint8_t> CutBeforeScan(const std::vector<std::uint8_t>& jpeg, std::size_t scan) {
    const std::vector<std::size_t> scans = ScanHeaders(jpeg);
    // at throws std::out_of_range when scan is not less than the number of scans. With scan 0,
    // everything from the first scan on is dropped, the end marker included.
    return {jpeg.begin(), jpeg.begin() + std::ptrdiff_t(scans.at(scan))};
}

std::vector<std::uint8_t> WithBand(std::vector<std::uint8_t> jpeg, int marker, int start, int end) {
    const auto [sofAt, sofBytes] = FrameSegment(jpeg);
    (void)sofBytes;
    // Only the marker code changes; the frame header's contents stay as they are.
    jpeg[sofAt + 1] = std::uint8_t(marker);
    for (const std::size_t at : ScanHeaders(jpeg)) {
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        // Every scan header ends in Ss, Se, then the byte holding Ah and Al, so both are found
        // from the length. For a header of length 12 at p, Ss is at p + 11 and Se at p + 12.
        jpeg[at + 2 + length - 3] = std::uint8_t(start);
        jpeg[at + 2 + length - 2] = std::uint8_t(end);
    }
    return jpeg;
}

std::vector<std::uint8_t> WithRestartEveryBlock(const std::vector<std::uint8_t>& jpeg) {
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    // A DRI segment of length 4 with interval 0x0001, placed before all other segments.
    out.insert(out.end(), {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x01});
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// Precondition: at least one scan. The file is kept through the first scan's data; any later scans
// and the end marker are replaced by the bad segment, count copies of the last scan's header and a
// new end marker.
std::vector<std::uint8_t> WithBadSegmentThenScans(const std::vector<std::uint8_t>& jpeg, bool duplicate, int count) {
    const std::vector<std::size_t> scans = ScanHeaders(jpeg);
    const std::size_t last = scans.back();
    // The last scan's header and two bytes of data: small files of many scans.
    const std::size_t headerBytes = 2 + (std::size_t(jpeg[last + 2]) << 8 | jpeg[last + 3]);
    std::vector<std::uint8_t> scan(jpeg.begin() + std::ptrdiff_t(last), jpeg.begin() + std::ptrdiff_t(last + headerBytes));
    scan.insert(scan.end(), {0x12, 0x34});
    // Behind the first scan's data: the first marker after it that is no restart.
    std::size_t end = scans.front() + 2;
    while (end + 1 < jpeg.size() &&
           !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7)))
        ++end;
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(end));
    if (duplicate) {
        // One component named twice (two slots, one id), then its data.
        std::vector<std::uint8_t> twice = {0xFF, 0xDA, 0x00, 0x0A, 0x02};
        // scan[5] and scan[6] are the last scan's first component selector and its table
        // selectors.
        twice.insert(twice.end(), {scan[5], scan[6], scan[5], scan[6], 0x00, 0x3F, 0x00});
        out.insert(out.end(), twice.begin(), twice.end());
        out.insert(out.end(), {0x12, 0x34});
    } else {
        // Length 13 = 2 length bytes, 1 precision/id byte, and 10 values.
        std::vector<std::uint8_t> table = {0xFF, 0xDB, 0x00, 0x0D, 0x00};
        table.insert(table.end(), 10, 1);
        out.insert(out.end(), table.begin(), table.end());
    }
    for (int i = 0; i < count; ++i) out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

namespace {
// Scales an 8-bit channel to the width of the mask's lowest run of set bits and moves it into
// place. For mask 0x03E0 (shift 5, 5 bits), 200 becomes 200 >> 3 = 25, then 800. Wider runs shift
// the value up instead. A zero mask returns 0 before the search, which would otherwise never end.
std::uint32_t Field(const std::uint8_t* bgr, std::uint32_t mask, int channel) {
    if (!mask) return 0;
    int shift = 0, bits = 0;
    while (!((mask >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) ++bits;
    const std::uint32_t v = bits >= 8 ? std::uint32_t(bgr[channel]) << (bits - 8) : bgr[channel] >> (8 - bits);
    return v << shift;
}

// RLE rows of palette indices, bottom row first: even rows as runs, odd rows
// as stretches stored as they are (at least 3 pixels), each row ended.
std::vector<std::uint8_t> RleRows(int width, int height, const std::vector<std::uint8_t>& index, bool four) {
    std::vector<std::uint8_t> out;
    for (int r = 0; r < height; ++r) {
        // Rows are emitted bottom first, so stored row r is picture row height - 1 - r.
        const std::uint8_t* row = index.data() + std::size_t(height - 1 - r) * std::size_t(width);
        int x = 0;
        while (x < width) {
            // Absolute mode needs at least 3 pixels, since the counts 0, 1 and 2 after a zero byte
            // are escapes, so a short tail is always written as runs.
            if (r % 2 == 0 || width - x < 3) {
                int n = 1;
                while (x + n < width && n < 255 && row[x + n] == row[x]) ++n;
                out.push_back(std::uint8_t(n));
                // In 4-bit mode the index fills both nibbles, so the run's alternating pixels
                // share one colour.
                out.push_back(four ? std::uint8_t(row[x] << 4 | row[x]) : row[x]);
                x += n;
            } else {
                // The cap of 200 keeps the count in one byte and above the escape codes.
                const int n = std::min(width - x, 200);
                out.push_back(0);
                out.push_back(std::uint8_t(n));
                std::vector<std::uint8_t> bytes;
                for (int i = 0; i < n; ++i) {
                    if (!four) bytes.push_back(row[x + i]);
                    else if (i % 2 == 0) bytes.push_back(std::uint8_t(row[x + i] << 4));
                    else bytes.back() |= row[x + i];
                }
                // Absolute data is padded to an even byte count: 5 pixels at 4 bits take 3 bytes,
                // padded to 4.
                if (bytes.size() % 2) bytes.push_back(0);
                out.insert(out.end(), bytes.begin(), bytes.end());
                x += n;
            }
        }
        // 0 0 ends a row; 0 1 after the loop ends the bitmap.
        out.insert(out.end(), {0, 0});
    }
    out.insert(out.end(), {0, 1});
    return out;
}
}  // namespace

std::vector<std::uint8_t> EncodeBmpKind(int width, int height, const std::vector<std::uint8_t>& bgr,
                                        const BmpKind& kind) {
    // bgr must hold width * height * 3 bytes. Palette kinds hold at most 256 indices in a byte.
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    const bool paletted = kind.bits <= 8;
    std::vector<std::uint32_t> palette;
    std::vector<std::uint8_t> index(paletted ? pixels : 0);
    if (paletted) {
        std::map<std::uint32_t, std::uint8_t> known;
        for (std::size_t i = 0; i < pixels; ++i) {
            // Packed so that its low three bytes, written low byte first, form a blue, green, red
            // palette entry.
            const std::uint32_t c = std::uint32_t(bgr[i * 3]) | std::uint32_t(bgr[i * 3 + 1]) << 8 |
                                    std::uint32_t(bgr[i * 3 + 2]) << 16;
            auto [it, added] = known.emplace(c, std::uint8_t(palette.size()));
            if (added) palette.push_back(c);
            index[i] = it->second;
        }
    }
    // The 12-byte OS/2 header uses 3-byte palette entries; the others use 4 (the fourth byte stays
    // 0).
    const std::size_t entryBytes = kind.headerBytes == 12 ? 3 : 4;
    // With a 40-byte header, bit-field masks follow the header; larger headers hold them within
    // their own bytes from offset 54.
    const bool masksBehind = kind.compression == 3 && kind.headerBytes == 40;
    // For 8 bits, a 40-byte header and 3 colours: 14 + 40 + 12 = 66.
    const std::size_t pixelsAt = 14 + kind.headerBytes + (masksBehind ? 12 : 0) + palette.size() * entryBytes;
    std::vector<std::uint8_t> body;
    if (kind.compression == 1 || kind.compression == 2) {
        // Run-length bodies come from the palette indices alone and are always ordered bottom row
        // first.
        body = RleRows(width, height, index, kind.compression == 2);
    } else {
        // A width of 3 at 4 bits is 12 bits, which rounds up to 4 bytes.
        const std::size_t stride = (std::size_t(width) * std::size_t(kind.bits) + 31) / 32 * 4;
        body.assign(stride * std::size_t(height), 0);
        const std::uint32_t plain16[3] = {0x7C00, 0x03E0, 0x001F}, plain32[3] = {0xFF0000, 0xFF00, 0xFF};
        // Without compression 3, 16 bits means 5-5-5 and 32 bits means 8 bits a channel.
        const std::uint32_t* masks = kind.compression == 3 ? kind.masks : kind.bits == 16 ? plain16 : plain32;
        for (int r = 0; r < height; ++r) {
            const int y = kind.topDown ? r : height - 1 - r;
            std::uint8_t* row = body.data() + std::size_t(r) * stride;
            for (int x = 0; x < width; ++x) {
                const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
                const std::uint8_t* c = bgr.data() + i * 3;
                if (paletted) {
                    const std::size_t bit = std::size_t(x) * std::size_t(kind.bits);
                    // The leftmost pixel takes the high bits: at 4 bits, x = 1 lands at bit 4 and
                    // shifts by 0 into the low nibble.
                    row[bit / 8] |= std::uint8_t(index[i] << (8 - kind.bits - int(bit % 8)));
                } else if (kind.bits == 24) {
                    std::copy(c, c + 3, row + x * 3);
                } else {
                    // masks[0] takes red (channel 2), masks[2] takes blue (channel 0).
                    const std::uint32_t v = Field(c, masks[0], 2) | Field(c, masks[1], 1) | Field(c, masks[2], 0);
                    if (kind.bits == 16) PutU16(row + x * 2, v);
                    else PutU32(row + x * 4, v);
                }
            }
        }
    }
    std::vector<std::uint8_t> b(pixelsAt, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutU32(b.data() + 10, std::uint32_t(pixelsAt));
    PutU32(b.data() + 14, kind.headerBytes);
    // The OS/2 header has 16-bit fields and no compression, and it cannot mark top-down storage.
    if (kind.headerBytes == 12) {
        PutU16(b.data() + 18, std::uint32_t(width));
        PutU16(b.data() + 20, std::uint32_t(height));
        PutU16(b.data() + 22, 1);
        PutU16(b.data() + 24, std::uint32_t(kind.bits));
    } else {
        PutU32(b.data() + 18, std::uint32_t(width));
        PutU32(b.data() + 22, std::uint32_t(kind.topDown ? -height : height));
        PutU16(b.data() + 26, 1);
        PutU16(b.data() + 28, std::uint32_t(kind.bits));
        PutU32(b.data() + 30, kind.compression);
        PutU32(b.data() + 34, std::uint32_t(body.size()));
        // The colours-used field holds the exact palette size.
        PutU32(b.data() + 46, std::uint32_t(palette.size()));
        if (kind.compression == 3)
            for (int i = 0; i < 3; ++i) PutU32(b.data() + 54 + i * 4, kind.masks[i]);
    }
    for (std::size_t i = 0; i < palette.size(); ++i) {
        std::uint8_t* e = b.data() + 14 + kind.headerBytes + (masksBehind ? 12 : 0) + i * entryBytes;
        e[0] = std::uint8_t(palette[i]), e[1] = std::uint8_t(palette[i] >> 8), e[2] = std::uint8_t(palette[i] >> 16);
    }
    b.insert(b.end(), body.begin(), body.end());
    // The file size is known only once the body has been appended.
    PutU32(b.data() + 2, std::uint32_t(b.size()));
    return b;
}

std::vector<std::uint8_t> BmpWithHeaderSize(std::uint32_t headerBytes) {
    BmpKind kind;
    kind.bits = 8;
    std::vector<std::uint8_t> bgr(512 * 512 * 3);
    // Each run of 64 pixels shares one grey level, a multiple of 40 truncated to a byte. These
    // take 32 distinct values, so the palette has 32 entries.
    for (std::size_t i = 0; i < bgr.size(); ++i) bgr[i] = std::uint8_t((i / 3 / 64) * 40);
    std::vector<std::uint8_t> b = EncodeBmpKind(512, 512, bgr, kind);
    // Only the field changes; the palette and pixel offset stay placed for a 40-byte header.
    PutU32(b.data() + 14, headerBytes);
    return b;
}

}  // namespace pictures
