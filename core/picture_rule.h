// The rule for picture files, checked by the core before its decoders see a
// byte of them, so that a small hostile file cannot make a decoder allocate
// gigabytes or decode for seconds: only BMP and JPEG files
// (known by their content) go to a decoder; the width and height they
// declare, read as the decoders read them, must be positive and hold at
// most kMaxPicturePixels; an uncompressed BMP must be long enough for the
// rows it declares; a JPEG may not have hollow scans or more than
// kMaxJpegScans, and a sequential JPEG codes each component in one scan. Self-contained: the core's loader and decoders, the TGA
// reader and the fuzz targets use it; the platform layers never read a
// picture file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace core {

// 8192 x 8192: far beyond any skin source (512 x 512), within what the
// loaders have always accepted.
constexpr std::int64_t kMaxPicturePixels = std::int64_t(1) << 26;

namespace picture_rule {

inline std::uint32_t U16(const std::uint8_t* p) { return std::uint32_t(p[0] | p[1] << 8); }
inline std::uint32_t U32(const std::uint8_t* p) { return U16(p) | U16(p + 2) << 16; }
inline std::uint32_t Be16(const std::uint8_t* p) { return std::uint32_t(p[0] << 8 | p[1]); }

inline bool SizeFits(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPicturePixels / height;
}

// The header sizes the BMP decoder reads: OS/2 1.x (12) and 2.x (64),
// Windows 3 (40), its versions with masks (52, 56), V4 (108) and V5 (124).
inline bool BmpHeaderKnown(std::uint32_t headerBytes) {
    return headerBytes == 12 || headerBytes == 40 || headerBytes == 52 || headerBytes == 56 ||
           headerBytes == 64 || headerBytes == 108 || headerBytes == 124;
}

// The size a BMP header declares; false when it is no header the decoder
// knows, or does not lie whole inside the n bytes. A negative height (rows
// stored top first) counts as its size.
inline bool BmpSize(const std::uint8_t* b, std::size_t n, std::int64_t& width, std::int64_t& height,
                    std::uint32_t& bits, std::uint32_t& compression) {
    if (n < 14 + 12) return false;
    const std::uint32_t headerBytes = U32(b + 14);
    if (!BmpHeaderKnown(headerBytes) || headerBytes > n - 14) return false;
    compression = 0;
    if (headerBytes == 12) {  // the OS/2 core header
        width = U16(b + 18);
        height = U16(b + 20);
        bits = U16(b + 24);
        return true;
    }
    width = std::int32_t(U32(b + 18));
    height = std::int32_t(U32(b + 22));
    if (height < 0) height = -height;
    bits = U16(b + 28);
    compression = U32(b + 30);
    return true;
}

inline bool BmpFits(const std::uint8_t* b, std::size_t n) {
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0;
    if (!BmpSize(b, n, width, height, bits, compression)) return false;
    if (!SizeFits(width, height) || bits == 0 || bits > 32) return false;
    // Run-length rows (1, 2) have no fixed length; uncompressed rows and
    // rows with bit fields (0, 3) must all be there. Nothing else is decoded.
    if (compression == 1 || compression == 2) return true;
    if (compression != 0 && compression != 3) return false;
    const std::uint32_t pixelsAt = U32(b + 10);
    const std::int64_t stride = (width * bits + 31) / 32 * 4;
    return std::int64_t(pixelsAt) <= std::int64_t(n) && stride * height <= std::int64_t(n) - pixelsAt;
}

// The scans of a frame as a conformant file has them, followed scan by scan
// by the rule's walk and by the decoder alike. A sequential frame codes each
// component in one scan (libjpeg would decode a component coded again in
// full, each time, and keep the last: a file of a few bytes a pass could
// cost seconds). A progressive scan is a DC band of one or more components
// or an AC band of one, a refinement adds one bit (Al = Ah - 1), Al is at
// most 13 (libjpeg stops otherwise); and each coefficient of each component
// is first coded once (Ah = 0), the DC before any AC, then refined bit by
// bit from where its last scan left it (libjpeg warns at a bogus order and
// decodes the scan all the same, and does not even warn at a first scan
// repeated at Al = 0). So a coefficient's magnitude is decoded once, and the
// coefficient is touched by at most 14 scans.
class ScanOrder {
public:
    explicit ScanOrder(bool progressive) : progressive_(progressive) {
        for (auto& component : bits_)
            for (signed char& b : component) b = -1;
    }
    // The next scan, of the components (indexes in the frame, each below 4)
    // given; false when it breaks the order.
    bool Scan(const unsigned* components, unsigned count, unsigned start, unsigned end, unsigned high,
              unsigned low) {
        unsigned coded = 0;
        for (unsigned i = 0; i < count; ++i) {
            if (components[i] >= 4) return false;
            coded |= 1u << components[i];
        }
        if (!progressive_) {
            if ((coded_ & coded) != 0) return false;
            coded_ |= coded;
            return true;
        }
        const bool dc = start == 0;
        if (dc ? end != 0 : (start > end || end > 63 || count != 1)) return false;
        if ((high != 0 && low != high - 1) || low > 13) return false;
        for (unsigned i = 0; i < count; ++i) {
            signed char* bits = bits_[components[i]];
            if (!dc && bits[0] < 0) return false;
            for (unsigned k = start; k <= end; ++k) {
                if (high == 0 ? bits[k] >= 0 : bits[k] != int(high)) return false;
                bits[k] = static_cast<signed char>(low);
            }
        }
        coded_ |= coded;
        return true;
    }
    // Every component of count was coded: in its one scan (sequential), or
    // each of its coefficients in some scan (progressive).
    bool Complete(unsigned count) const {
        if (count > 4) return false;
        if (!progressive_) return coded_ == (1u << count) - 1;
        for (unsigned c = 0; c < count; ++c)
            for (signed char b : bits_[c])
                if (b < 0) return false;
        return true;
    }

private:
    bool progressive_;
    unsigned coded_ = 0;          // the components coded so far, a bit each
    signed char bits_[4][64];     // progressive: the bit each coefficient was coded to last (-1: not yet)
};

// A JPEG's markers read as the IJG decoder reads them (libjpeg and
// libjpeg-turbo, which most JPEG readers are, the system's under Wine
// among them), so that the frame header found here is the one the decoder
// will use: between segments, stray bytes, stuffed zeros (FF 00) and fill
// bytes (FF FF ...) are skipped up to the next marker; the segments the
// decoder parses (DHT, DQT, DAC, DRI, SOF, SOS) must be as it requires, or
// it stops, and so does this walk; APPn, COM and DNL are skipped by their
// length, of which a value below 2 skips nothing; a marker it does not know,
// a second SOI or frame header, a frame header of a kind it does not decode,
// and the end of the file before the first scan all end the file for it.
// Past the first scan, where decoders differ, a segment it cannot read
// refuses the file, and so does a scan of a sequential frame that does not
// cover the whole band, or that codes a component an earlier scan coded
// (the decoder would decode the whole component again, each time, and keep
// the last: a file of a few bytes a pass could cost seconds). Every read is
// bounded by n.
struct JpegLayout {
    std::int64_t width = 0, height = 0;  // the frame header's
    int scans = 0;                       // start-of-scan markers in the file
    bool reachedScan = false;            // the walk got to the first scan's header
    bool readFirstScan = false;          // and read it as the decoder does
    bool emptyScan = false;              // a scan whose data end before they begin
    bool progressive = false;            // the frame is progressive (SOF2, SOF10)
    bool arithmetic = false;             // the frame is arithmetic-coded (SOF9, SOF10)
    bool endsInData = false;             // the file ends inside a scan's data, no marker after it
};

class JpegWalk {
public:
    JpegWalk(const std::uint8_t* b, std::size_t n) : b_(b), n_(n) {}

    // The frame header's size, and the scans that follow; false when the
    // decoder would refuse the file before its first scan.
    bool Read(JpegLayout& out) {
        if (n_ < 2 || b_[0] != 0xFF || b_[1] != 0xD8) return false;
        at_ = 2;
        bool sawFrame = false;
        for (;;) {
            int marker = 0;
            if (!NextMarker(marker)) return false;
            if (marker == 0xDA) {
                out.reachedScan = sawFrame;
                if (!sawFrame || !StartOfScan()) return false;
                out.readFirstScan = true;
                break;
            }
            if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA) {
                progressive_ = out.progressive = marker == 0xC2 || marker == 0xCA;
                order_ = ScanOrder(progressive_);
                out.arithmetic = marker == 0xC9 || marker == 0xCA;
                if (sawFrame || !Frame(out)) return false;
                sawFrame = true;
            } else if (!Segment(marker)) {
                return false;
            }
        }
        out.scans = 1;
        // The rest: each scan's data run to the next marker that is not a
        // restart; markers between scans are read as before the first.
        for (;;) {
            const std::size_t data = at_;
            if (!SkipScanData()) {  // the file ends in the data
                out.endsInData = true;
                return true;
            }
            if (at_ == data) out.emptyScan = true;
            int marker = 0;
            if (!NextMarker(marker)) return true;
            for (;;) {
                if (marker == 0xD9) return true;
                // A segment the walk cannot read refuses the file: one
                // decoder stops there, another reads on, and what it reads
                // on into (more scans, other tables) is not known here.
                if (marker == 0xDA) {
                    if (!StartOfScan()) return false;
                    ++out.scans;
                    break;
                }
                if (IsFrame(marker) || !Segment(marker)) return false;
                if (!NextMarker(marker)) return true;
            }
        }
    }

private:
    const std::uint8_t* b_;
    std::size_t n_;
    std::size_t at_ = 0;
    unsigned components_ = 0;  // of the frame header
    bool progressive_ = false;
    unsigned ids_[4] = {};     // its first four components' ids
    ScanOrder order_{false};   // what the scans so far coded

    static bool IsFrame(int m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xCC; }

    bool Byte(unsigned& v) {
        if (at_ >= n_) return false;
        v = b_[at_++];
        return true;
    }
    bool Two(unsigned& v) {
        if (at_ > n_ || n_ - at_ < 2) return false;
        v = unsigned(b_[at_]) << 8 | b_[at_ + 1];
        at_ += 2;
        return true;
    }
    bool Skip(std::size_t count) {
        if (count > n_ - at_) return false;
        at_ += count;
        return true;
    }

    // next_marker: stray bytes, then FF (any number), then a code; FF 00 is
    // data, skipped.
    bool NextMarker(int& marker) {
        for (;;) {
            while (at_ < n_ && b_[at_] != 0xFF) ++at_;
            while (at_ < n_ && b_[at_] == 0xFF) ++at_;
            if (at_ >= n_) return false;
            const std::uint8_t code = b_[at_++];
            if (code != 0) {
                marker = code;
                return true;
            }
        }
    }
    // The entropy-coded data of a scan: up to the first marker that is not a
    // restart (RSTn and stuffed zeros belong to the data).
    bool SkipScanData() {
        for (;;) {
            while (at_ < n_ && b_[at_] != 0xFF) ++at_;
            std::size_t ff = at_;
            while (ff < n_ && b_[ff] == 0xFF) ++ff;
            if (ff >= n_) return false;
            const std::uint8_t code = b_[ff];
            if (code == 0 || (code >= 0xD0 && code <= 0xD7)) {
                at_ = ff + 1;
                continue;
            }
            return true;  // at_ is at the marker's first FF
        }
    }

    bool Frame(JpegLayout& out) {
        unsigned length = 0, precision = 0, height = 0, width = 0, components = 0;
        if (!Two(length) || !Byte(precision) || !Two(height) || !Two(width) || !Byte(components)) return false;
        if (height == 0 || width == 0 || components == 0 || length < 8 || length - 8 != components * 3)
            return false;
        // What the decoder's first look at the frame requires (at the first scan).
        if (precision != 8 || components > 10 || width > 65500 || height > 65500) return false;
        components_ = components;
        for (unsigned i = 0; i < components; ++i) {
            unsigned id = 0, sampling = 0, table = 0;
            if (!Byte(id) || !Byte(sampling) || !Byte(table)) return false;
            const unsigned h = sampling >> 4, v = sampling & 15;
            if (h < 1 || h > 4 || v < 1 || v > 4) return false;
            if (i < 4) ids_[i] = id;
        }
        out.width = width;
        out.height = height;
        return true;
    }

    bool StartOfScan() {
        unsigned length = 0, count = 0;
        if (!Two(length) || !Byte(count)) return false;
        if (count < 1 || count > 4 || length != count * 2 + 6) return false;
        // Each names a component of the frame's first four, as the decoder
        // matches them (a slot of the scan already taken does not match).
        bool taken[4] = {};
        const unsigned searched = components_ < 4 ? components_ : 4;
        unsigned which[4] = {};
        for (unsigned i = 0; i < count; ++i) {
            unsigned id = 0, tables = 0;
            if (!Byte(id) || !Byte(tables)) return false;
            unsigned c = 0;
            while (c < searched && (ids_[c] != id || taken[c])) ++c;
            if (c == searched) return false;
            taken[i] = true;
            which[i] = c;
        }
        unsigned start = 0, end = 0, approximation = 0;
        if (!Byte(start) || !Byte(end) || !Byte(approximation)) return false;
        // A sequential frame's scans cover the whole band at full precision:
        // other decoders take a scan's band as the frame's block size (Se =
        // 0: one coefficient a block, and a buffer of all of them).
        if (!progressive_ && (start != 0 || end != 63 || approximation != 0)) return false;
        return order_.Scan(which, count, start, end, approximation >> 4, approximation & 15);
    }

    // Any other marker; false where the decoder stops.
    bool Segment(int marker) {
        unsigned length = 0;
        switch (marker) {
            case 0x01:  // TEM and the restarts carry no length
            case 0xD0: case 0xD1: case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: case 0xD7:
                return true;
            case 0xC4: {  // DHT: tables that fill the segment exactly
                if (!Two(length)) return false;
                long left = long(length) - 2;
                while (left > 16) {
                    unsigned index = 0, count = 0;
                    if (!Byte(index)) return false;
                    for (int i = 0; i < 16; ++i) {
                        unsigned bits = 0;
                        if (!Byte(bits)) return false;
                        count += bits;
                    }
                    left -= 17;
                    if (count > 256 || long(count) > left || !Skip(count)) return false;
                    left -= long(count);
                    if ((index & 0x0F) > 3 || (index & ~0x1Fu) != 0) return false;
                }
                return left == 0;
            }
            case 0xDB: {  // DQT: whole 64-entry tables
                if (!Two(length)) return false;
                long left = long(length) - 2;
                while (left > 0) {
                    unsigned spec = 0;
                    if (!Byte(spec)) return false;
                    if ((spec & 15) > 3) return false;
                    const std::size_t bytes = (spec >> 4) ? 128 : 64;
                    if (!Skip(bytes)) return false;
                    left -= long(bytes) + 1;
                }
                return left == 0;
            }
            case 0xCC: {  // DAC: pairs
                if (!Two(length)) return false;
                long left = long(length) - 2;
                while (left > 0) {
                    unsigned index = 0, value = 0;
                    if (!Byte(index) || !Byte(value)) return false;
                    left -= 2;
                    if (index >= 32) return false;
                    if (index < 16 && (value & 15) > (value >> 4)) return false;
                }
                return left == 0;
            }
            case 0xDD:  // DRI
                return Two(length) && length == 4 && Skip(2);
            case 0xDC:  // DNL
            case 0xFE:  // COM
            case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE4: case 0xE5: case 0xE6: case 0xE7:
            case 0xE8: case 0xE9: case 0xEA: case 0xEB: case 0xEC: case 0xED: case 0xEE: case 0xEF:
                if (!Two(length)) return false;
                return length <= 2 || Skip(length - 2);
            default:  // SOI again, EOI before a scan, unknown markers, frames not decoded
                return false;
        }
    }
};

// The size the frame header of a JPEG declares, as the decoder reads it (to
// its first scan: what the walk refuses past that, JpegFits judges).
inline bool JpegSizeInMemory(const std::uint8_t* b, std::size_t n, std::int64_t& width, std::int64_t& height) {
    JpegLayout layout;
    if (!JpegWalk(b, n).Read(layout) && !layout.readFirstScan) return false;
    width = layout.width;
    height = layout.height;
    return true;
}

// Real pictures have about ten scans; each is a pass over the whole picture.
constexpr int kMaxJpegScans = 100;

// The frame header's size fits, and no scan is a hollow one: a scan without
// data costs the decoder the whole picture (the arithmetic decoder quietly
// decodes zeros), and every real scan holds data, whatever its coding. An
// arithmetic-coded file ends with a marker: its decoder reads zeros where
// data are missing without a word, so one that ends inside a scan's data
// (cut short, or only its end marker missing) cannot be told from a whole
// one. A Huffman-coded file may end there: its decoder says when the data
// run out before the picture does.
inline bool JpegFits(const std::uint8_t* b, std::size_t n) {
    JpegLayout layout;
    return JpegWalk(b, n).Read(layout) && SizeFits(layout.width, layout.height) && !layout.emptyScan &&
           layout.scans <= kMaxJpegScans && !(layout.arithmetic && layout.endsInData);
}

inline bool IsBmp(const std::uint8_t* b, std::size_t n) { return n >= 2 && b[0] == 'B' && b[1] == 'M'; }
// The system's loaders know a JPEG by its first two bytes.
inline bool IsJpeg(const std::uint8_t* b, std::size_t n) { return n >= 2 && b[0] == 0xFF && b[1] == 0xD8; }

}  // namespace picture_rule

// True when a picture file's bytes pass the rule; a file that is neither
// BMP nor JPEG never does (the system's loader would take GIF, PNG, icons
// and metafiles, which the programs do not read).
inline bool PictureFitsLoader(const std::uint8_t* bytes, std::size_t size) {
    if (picture_rule::IsBmp(bytes, size)) return picture_rule::BmpFits(bytes, size);
    if (picture_rule::IsJpeg(bytes, size)) return picture_rule::JpegFits(bytes, size);
    return false;
}

// The size a BMP or JPEG picture in memory declares in its header; false
// for anything else, or a header that declares none.
inline bool DeclaredPictureSize(const std::uint8_t* bytes, std::size_t size, std::int64_t& width,
                                std::int64_t& height) {
    std::uint32_t bits = 0, compression = 0;
    if (picture_rule::IsBmp(bytes, size)) return picture_rule::BmpSize(bytes, size, width, height, bits, compression);
    if (picture_rule::IsJpeg(bytes, size)) return picture_rule::JpegSizeInMemory(bytes, size, width, height);
    return false;
}

}  // namespace core
