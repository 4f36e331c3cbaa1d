// Writes the fuzz targets' seed corpora: small, valid files of every kind the
// targets read, and a few damaged ones, so that the search starts from the
// shapes real files have; and the hostile pictures once found to exhaust
// memory or time, as regression inputs. The same bytes every run.
//
//   mkseeds CORPUS REGRESSIONS   (writes CORPUS/<target>/<name>, REGRESSIONS/<target>/<name>)
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/archive.h"
#include "core/binfile.h"
#include "core/image.h"
#include "core/journal.h"
#include "core/locator.h"
#include "core/skins.h"
#include "tools/pictures/hostile.h"
#include "tools/pictures/jpegwrite.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

Bytes Pattern(int width, int height) {
    Bytes rgb(std::size_t(width) * std::size_t(height) * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i * 7 + i / 3);
    return rgb;
}

Bytes Flat(int width, int height) { return Bytes(std::size_t(width) * std::size_t(height) * 3, 0x80); }

Bytes Tga(int width, int height, std::uint8_t type = 2, std::uint8_t bits = 24) {
    Bytes b(18, 0);
    b[2] = type;
    core::PutU16(&b[12], std::uint16_t(width));
    core::PutU16(&b[14], std::uint16_t(height));
    b[16] = bits;
    const Bytes pixels = Pattern(width, height);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

struct Entry {
    std::string name;
    std::int32_t size;        // stored and content size
    std::int32_t offset = -1; // -1: next free place
};

// An archive: header, directory, then each entry's data (pattern bytes, or
// zeros), or without the data: a directory whose entries lie past the file's
// end.
Bytes Archive(const std::vector<Entry>& entries, std::int16_t count = -1, bool withData = true, bool zeros = false) {
    core::ArchiveHeader header;
    header.Signature = {'M', 'W', '4', 0};
    std::vector<core::ArchiveEntry> directory;
    for (const Entry& e : entries) {
        core::ArchiveEntry a;
        a.Name = e.name;
        a.NameLength = std::uint8_t(e.name.size());
        a.ContentSize = a.StoredSize = e.size;
        a.EntryNumber = std::int16_t(directory.size());
        directory.push_back(a);
    }
    header.EntryCount = count >= 0 ? count : std::int16_t(directory.size());
    header.DataStart = std::int32_t(core::DirectoryEnd(directory));
    std::int32_t next = 0;
    std::int32_t dataBytes = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        directory[i].DataOffset = entries[i].offset >= 0 ? entries[i].offset : next;
        if (entries[i].offset < 0) next += std::max(entries[i].size, 0);
        dataBytes = next;
    }
    const std::string temp = fs::temp_directory_path() / "mkseeds-archive.tmp";
    {
        core::BinFile file(temp, core::OpenMode::Create);
        core::WriteArchiveDirectory(file, header, directory);
        if (withData) {
            const Bytes data = zeros ? Bytes(std::size_t(dataBytes), 0) : Pattern(dataBytes, 1);
            file.Write(data.data(), std::size_t(dataBytes));
        }
        file.Close();
    }
    Bytes bytes(fs::file_size(temp));
    std::FILE* f = std::fopen(temp.c_str(), "rb");
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
    fs::remove(temp);
    return bytes;
}

// Skin entries of skinSize bytes, or (0) of the lengths the patcher gives them.
std::vector<Entry> TextureEntries(std::int32_t skinSize) {
    std::vector<Entry> entries = {{"textures\\rock.tga", 12}, {"textures\\sky.tga", 5}};
    for (int slot = 1; slot <= core::kLastSlot; ++slot)
        for (int m = 0; m < core::kMipLevels; ++m) entries.push_back({core::SkinTextureName(slot, m), skinSize ? skinSize : core::TgaLength(core::MipSide(m))});
    entries.push_back({"textures\\last.tga", 3});
    return entries;
}

std::vector<Entry> PropEntries(std::int32_t skinSize) {
    std::vector<Entry> entries = {{"props\\barrel.dat", 9}};
    for (int slot = 1; slot <= core::kLastSlot; ++slot) entries.push_back({core::LobbySkinName(slot), skinSize});
    return entries;
}

// The index files that fit those archives: position of each picture.
Bytes TextureIndexFile() {
    Bytes b;
    for (int slot = 1; slot <= core::kLastSlot; ++slot)
        for (int m = 0; m < core::kMipLevels; ++m) {
            const int position = 2 + (slot - 1) * core::kMipLevels + m;
            b.push_back(std::uint8_t(position));
            b.push_back(std::uint8_t(position >> 8));
        }
    return b;
}

Bytes LobbyIndexFile() {
    Bytes b;
    for (int slot = 1; slot <= core::kLastSlot; ++slot) b.push_back(std::uint8_t(slot)), b.push_back(0);
    return b;
}

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes joined;
    const std::string mark = "=MW4=";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined.insert(joined.end(), mark.begin(), mark.end());
        joined.insert(joined.end(), parts[i].begin(), parts[i].end());
    }
    return joined;
}

// The archive with the DataOffset of the entry at position set to value.
Bytes WithDataOffset(Bytes archive, std::size_t position, std::int32_t value) {
    std::size_t at = core::kHeaderBytes;
    for (std::size_t p = 0; p < position; ++p) at += core::kEntryFixedBytes + archive[at + 22];
    core::PutU32(&archive[at + 16], std::uint32_t(value));
    return archive;
}

// Texture entries as the patcher leaves slot 9 (its six pictures of their
// TGA lengths, with data), every other skin small: an archive the insert
// writes into, of a size a seed may have.
std::vector<Entry> SlotPrepared(int slot) {
    std::vector<Entry> entries = TextureEntries(6);
    for (int m = 0; m < core::kMipLevels; ++m)
        entries[std::size_t(2 + (slot - 1) * core::kMipLevels + m)].size = core::TgaLength(core::MipSide(m));
    return entries;
}
std::vector<Entry> Slot9Prepared() { return SlotPrepared(9); }

Bytes Cut(Bytes b, std::size_t size) {
    b.resize(std::min(size, b.size()));
    return b;
}

// Runs of 32 or more equal bytes written as the journal target reads them:
// "=R=", the byte, and the count (u32).
Bytes Runs(const Bytes& bytes) {
    Bytes out;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = 1;
        while (i + n < bytes.size() && bytes[i + n] == bytes[i]) ++n;
        if (n < 32) {
            out.insert(out.end(), bytes.begin() + std::ptrdiff_t(i), bytes.begin() + std::ptrdiff_t(i + n));
        } else {
            out.insert(out.end(), {'=', 'R', '=', bytes[i], 0, 0, 0, 0});
            core::PutU32(&out[out.size() - 4], std::uint32_t(n));
        }
        i += n;
    }
    return out;
}

void Put(const fs::path& folder, const std::string& name, const Bytes& bytes) {
    fs::create_directories(folder);
    pictures::WriteFile((folder / name).string(), bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkseeds CORPUS REGRESSIONS\n");
        return 2;
    }
    const fs::path root = argv[1];

    const fs::path archive = root / "archive";
    const Bytes small = Archive({{"textures\\skin94.tga", 40}, {"a", 0}, {"props\\lobbyskins\\skin94.tga", 7}});
    Put(archive, "three-entries", small);
    Put(archive, "header-only", Archive({}));
    Put(archive, "no-entries-count-negative", Archive({{"x.tga", 4}}, std::int16_t(-3)));
    Put(archive, "data-outside", Archive({{"x.tga", 4, 1000}, {"y.tga", -1}}));
    Put(archive, "name-cut-short", Cut(small, 70));
    Put(archive, "count-too-large", Archive({{"x.tga", 4}}, 30000));

    const fs::path tga = root / "tga";
    Put(tga, "7x5", Tga(7, 5));
    Put(tga, "1x1", Tga(1, 1));
    Put(tga, "33x2", Tga(33, 2));
    Put(tga, "16x16-cut-short", Cut(Tga(16, 16), 300));
    Put(tga, "8-bit", Tga(4, 4, 1, 8));
    Put(tga, "rle", Tga(4, 4, 10, 24));
    Put(tga, "7x5-id-map-top-right", pictures::Tga(7, 5, Pattern(7, 5), 5, 4, 24, 0x30));
    Put(tga, "3x3-top-left", pictures::Tga(3, 3, Pattern(3, 3), 0, 0, 0, 0x20));

    // File > Open: 512x512 pictures of every kind it takes (small files: flat
    // JPEGs, 1-bit BMPs, a TGA whose rows the file lacks), and others.
    const fs::path picture = root / "picture";
    Put(picture, "16x16.jpg", pictures::EncodeJpeg(16, 16, Pattern(16, 16), 90));
    Put(picture, "13x9-progressive.jpg", pictures::EncodeJpeg(13, 9, Pattern(13, 9), 75, true));
    Put(picture, "5x3.bmp", pictures::EncodeBmp(5, 3, Pattern(5, 3)));
    Put(picture, "jpeg-cut-short", Cut(pictures::EncodeJpeg(16, 16, Pattern(16, 16), 90), 200));
    Put(picture, "512-flat.jpg", pictures::EncodeJpeg(512, 512, Flat(512, 512), 30));
    Put(picture, "512-flat-progressive.jpg", pictures::EncodeJpeg(512, 512, Flat(512, 512), 30, true));
    Put(picture, "512-flat-arithmetic.jpg", pictures::EncodeJpeg(512, 512, Flat(512, 512), 30, false, true));
    Put(picture, "512-flat-arithmetic-progressive.jpg", pictures::EncodeJpeg(512, 512, Flat(512, 512), 30, true, true));
    Put(picture, "512-1-bit.bmp", pictures::Bmp1Bit(512, 512));
    Put(picture, "512-1-bit-top-down.bmp", pictures::Bmp1Bit(512, 512, true));
    // One row of a 512x512 TGA, its header made to declare all of them.
    const auto tall = [](Bytes b) {
        core::PutU16(&b[14], 512);
        return b;
    };
    Put(picture, "512-rows-missing.tga", tall(Tga(512, 1)));
    Put(picture, "512-id-map-top-left.tga", tall(pictures::Tga(512, 1, Pattern(512, 1), 9, 2, 16, 0x20)));

    const fs::path index = root / "index";
    const Bytes textures = Archive(TextureEntries(6)), props = Archive(PropEntries(6));
    Put(index, "no-index-files", Join({textures, props}));
    Put(index, "index-files", Join({textures, props, TextureIndexFile(), LobbyIndexFile()}));
    Put(index, "index-cut-short", Join({textures, props, Cut(TextureIndexFile(), 100), LobbyIndexFile()}));
    // Prepared-length skin entries whose data the files do not hold.
    Put(index, "prepared-sizes-outside",
        Join({Archive(TextureEntries(0), -1, false), Archive(PropEntries(core::TgaLength(32)), -1, false),
              TextureIndexFile(), LobbyIndexFile()}));
    Put(index, "no-props", Join({textures, {}, TextureIndexFile(), LobbyIndexFile()}));
    // Zeros for data: they keep the files small in the repository.
    const Bytes prepared = Archive(Slot9Prepared(), -1, true, true),
                preparedProps = Archive(PropEntries(core::TgaLength(32)), -1, true, true);
    Put(index, "slot-9-prepared", Join({prepared, preparedProps, TextureIndexFile(), LobbyIndexFile()}));

    // A stopped insert's journal for slot 9 beside the archives it was
    // written for, and beside others; its runs written as the journal
    // target reads them ("=R=", the byte, a u32 count), so that the seeds
    // stay small although a skin's pictures are a megabyte.
    const fs::path journal = root / "journal";
    {
        std::vector<Entry> textureEntries = {{"textures\\rock.tga", 12}};
        for (int m = 0; m < core::kMipLevels; ++m)
            textureEntries.push_back({core::SkinTextureName(9, m), core::TgaLength(core::MipSide(m))});
        textureEntries.push_back({"textures\\last.tga", 3});
        const Bytes slotTextures = Archive(textureEntries, -1, true, true),
                    slotProps = Archive({{"props\\barrel.dat", 9}, {core::LobbySkinName(9), core::TgaLength(32)}}, -1, true, true);
        core::Journal j;
        j.slot = 9;
        for (const auto& [name, bytes] : {std::pair{core::kTexturesArchive, slotTextures}, std::pair{core::kPropsArchive, slotProps}}) {
            const fs::path scratch = root / "journal-scratch";
            Put(root, "journal-scratch", bytes);
            core::BinFile file(scratch.string(), core::OpenMode::Read);
            core::ArchiveHeader header;
            std::vector<core::ArchiveEntry> directory;
            core::ReadArchiveDirectory(file, header, directory);
            core::JournalArchive a = core::IdentifyArchive(file, name, directory);
            // The slot's entries follow the first one in both archives.
            const std::size_t pieces = name == core::kTexturesArchive ? std::size_t(core::kMipLevels) : 1;
            for (std::size_t p = 1; p <= pieces; ++p) {
                const int side = name == core::kTexturesArchive ? core::MipSide(int(p - 1)) : 32;
                Bytes newPicture(std::size_t(core::TgaLength(side)), 0xA5);
                const auto head = core::TgaHeaderBytes(std::int16_t(side), std::int16_t(side));
                std::copy(head.begin(), head.end(), newPicture.begin());
                a.pieces.push_back(core::MakePiece(file, header, directory, p, std::move(newPicture)));
            }
            file.Close();
            fs::remove(scratch);
            j.archives.push_back(std::move(a));
        }
        const Bytes encoded = core::EncodeJournal(j);
        // mip 0 half written, as a kill leaves it.
        Bytes half = slotTextures;
        const core::JournalPiece& mip0 = j.archives[0].pieces[0];
        std::copy_n(mip0.bytes.begin(), mip0.bytes.size() / 2, half.begin() + std::ptrdiff_t(mip0.offset));
        // Another program wrote into mip 1.
        Bytes foreign = slotTextures;
        foreign[std::size_t(j.archives[0].pieces[1].offset) + 700] = 0x42;
        // Its first piece pointed at another entry, the checksums made again.
        core::Journal moved = j;
        moved.archives[0].pieces[0].entry = 0;
        const Bytes refit = {1};
        Put(journal, "whole", Join({Runs(slotTextures), Runs(slotProps), Runs(encoded)}));
        Put(journal, "mip-0-half-written", Join({Runs(half), Runs(slotProps), Runs(encoded)}));
        Put(journal, "mip-1-written-by-another", Join({Runs(foreign), Runs(slotProps), Runs(encoded)}));
        Put(journal, "other-archives", Join({Runs(slotProps), Runs(slotTextures), Runs(encoded)}));
        Put(journal, "torn", Join({Runs(slotTextures), Runs(slotProps), Runs(Cut(encoded, encoded.size() / 2))}));
        Put(journal, "no-archives", Join({{}, {}, Runs(encoded)}));
        Put(journal, "piece-at-another-entry-refit", Join({Runs(slotTextures), Runs(slotProps), Runs(core::EncodeJournal(moved)), refit}));
    }

    const fs::path blob = root / "blob";
    auto piece = [](int p, const Bytes& b) {
        Bytes out{std::uint8_t(p - 1)};
        out.insert(out.end(), b.begin(), b.end());
        return out;
    };
    Put(blob, "piece1-512-flat.jpg", piece(1, pictures::EncodeJpeg(512, 512, Flat(512, 512), 40)));
    Put(blob, "piece29-512-progressive.jpg", piece(29, pictures::EncodeJpeg(512, 512, Flat(512, 512), 40, true)));
    Put(blob, "piece7-32x32.jpg", piece(7, pictures::EncodeJpeg(32, 32, Pattern(32, 32), 80)));
    Put(blob, "piece3-bmp", piece(3, pictures::EncodeBmp(8, 8, Pattern(8, 8))));
    Put(blob, "piece12-empty", piece(12, {}));

    // Hostile files that once cost gigabytes or seconds: each must be refused
    // quickly, with little memory.
    const fs::path kept = argv[2];
    const Bytes progressive = pictures::EncodeJpeg(16, 16, Flat(16, 16), 90, true);
    const Bytes hugeJpeg = pictures::WithFrameSize(progressive, 30000, 30000);
    Put(kept / "picture", "progressive-30000x30000.jpg", hugeJpeg);
    Put(kept / "picture", "progressive-1000-scans.jpg",
        pictures::WithScansRepeated(pictures::EncodeJpeg(64, 64, Flat(64, 64), 90, true), 1000));
    Put(kept / "picture", "bmp-54-bytes-8192x8192.bmp", pictures::BmpHeader(8192, 8192, 0));
    Put(kept / "picture", "bmp-239-bytes-6x4194309.bmp", pictures::BmpHeader(6, 4194309, 185));
    Bytes oddCompression = pictures::BmpHeader(5, 524291, 48);
    core::PutU32(&oddCompression[30], 0xA1A80000);
    Put(kept / "picture", "bmp-unknown-compression-5x524291.bmp", oddCompression);
    Put(kept / "picture", "jpeg-65319x251-scan-ends-early.jpg",
        pictures::WithFrameSize(pictures::EncodeJpeg(16, 16, Pattern(16, 16), 90), 65319, 251));
    Put(kept / "tga", "tga-18-bytes-32767x21845.tga", pictures::TgaHeader(32767, 21845));
    Put(kept / "blob", "piece5-progressive-30000x30000.jpg", piece(5, hugeJpeg));

    // Pictures that declare another size than 512x512, and what they cost
    // when they were decoded before they were refused: each is refused by
    // its header now (File > Open, a placeholder piece).
    const Bytes arithmetic8192 = pictures::WithFrameSize(pictures::EncodeJpeg(16, 16, Pattern(16, 16), 90, false, true), 8192, 8192);
    Put(kept / "picture", "arithmetic-8192x8192.jpg", arithmetic8192);
    Put(kept / "picture", "progressive-100-empty-scans-8192x8192.jpg",
        pictures::WithFrameSize(pictures::WithoutScanData(pictures::WithScansRepeated(progressive, 100)), 8192, 8192));
    Put(kept / "picture", "bmp-1-bit-1024x1024.bmp", pictures::Bmp1Bit(1024, 1024));
    Put(kept / "picture", "tga-18-bytes-4096x4096.tga", pictures::TgaHeader(4096, 4096));
    Put(kept / "blob", "piece9-arithmetic-8192x8192.jpg", piece(9, arithmetic8192));
    // A 512x512 arithmetic-coded JPEG whose scans hold no data: refused, never
    // a flat grey picture.
    Put(kept / "picture", "arithmetic-512-no-scan-data.jpg",
        pictures::WithoutScanData(pictures::EncodeJpeg(512, 512, Pattern(512, 512), 90, false, true)));

    // The rule's header reader against the decoders': real files of every
    // coding, and the shapes on which readers of markers part ways (stray
    // bytes, stuffed zeros, segments of length 0). The decoys that once
    // showed the rule a 512x512 frame header the decoder never reads are
    // kept for both targets.
    const fs::path header = root / "header";
    Put(header, "16x16.jpg", pictures::EncodeJpeg(16, 16, Pattern(16, 16), 90));
    Put(header, "16x16-progressive-arithmetic.jpg", pictures::EncodeJpeg(16, 16, Pattern(16, 16), 90, true, true));
    Put(header, "512-flat.jpg", pictures::EncodeJpeg(512, 512, Flat(512, 512), 30));
    Put(header, "512-flat-stray-bytes.jpg", pictures::WithStrayBytes(pictures::EncodeJpeg(512, 512, Flat(512, 512), 30)));
    Put(header, "512-flat-empty-app1.jpg", pictures::WithEmptyApp1(pictures::EncodeJpeg(512, 512, Flat(512, 512), 30, true)));
    Put(header, "5x3.bmp", pictures::EncodeBmp(5, 3, Pattern(5, 3)));
    Put(header, "512-1-bit.bmp", pictures::Bmp1Bit(512, 512));
    for (const bool progressive16 : {false, true})
        for (const bool arithmetic16 : {false, true}) {
            const Bytes base = pictures::EncodeJpeg(16, 16, Pattern(16, 16), 90, progressive16, arithmetic16);
            const std::string coding = std::string(progressive16 ? "progressive-" : "baseline-") +
                                       (arithmetic16 ? "arithmetic" : "huffman");
            for (const int side : {8000, 8192}) {
                const std::string name = "decoy-" + coding + "-" + std::to_string(side) + ".jpg";
                Put(kept / "header", name, pictures::JpegDecoy(base, side, side));
                Put(kept / "picture", name, pictures::JpegDecoy(base, side, side));
            }
        }

    // 512x512 files that one decoder reads on where another stops, each
    // refused by the rule or by the decoder's bounds (and opened by the road
    // through the real Vellix): scaled-DCT frames (a sequential frame whose
    // scans carry a band of one coefficient), a restart interval of one
    // block without restart markers, segments the walk cannot read after
    // the first scan followed by many scans, the two combined, and a BMP
    // whose header size reads 0x7FFFFFF0, a sequential frame that codes a
    // component again (100 scans), a progressive one that codes a band's
    // magnitudes again. Also pieces of a pack.
    const Bytes flat = pictures::EncodeJpeg(512, 512, Flat(512, 512), 30);
    const Bytes flatProgressive = pictures::EncodeJpeg(512, 512, Flat(512, 512), 30, true);
    const Bytes perComponent =
        pictures::EncodeJpegScans(512, 512, Flat(512, 512), 30, false, true, {{{0}}, {{1}}, {{2}}});
    const Bytes progressiveOnce = pictures::EncodeJpegScans(
        512, 512, Flat(512, 512), 30, true, false,
        {{{0, 1, 2}, 0, 0, 0, 0}, {{0}, 1, 63, 0, 0}, {{1}, 1, 63, 0, 0}, {{2}, 1, 63, 0, 0}});
    const std::pair<const char*, Bytes> decoys512[] = {
        {"decoy512-scaled-dct-4-scans.jpg", pictures::WithScansRepeated(pictures::WithBand(flat, 0xC1, 0, 0), 3)},
        {"decoy512-scaled-dct-99-scans.jpg", pictures::WithScansRepeated(pictures::WithBand(flat, 0xC1, 0, 0), 98)},
        {"decoy512-restart-every-block.jpg", pictures::WithRestartEveryBlock(flat)},
        {"decoy512-short-table-then-1000-scans.jpg", pictures::WithBadSegmentThenScans(flatProgressive, false, 1000)},
        {"decoy512-component-twice-then-1000-scans.jpg", pictures::WithBadSegmentThenScans(flatProgressive, true, 1000)},
        {"decoy512-scaled-dct-short-table-1000-scans.jpg",
         pictures::WithBadSegmentThenScans(pictures::WithBand(flat, 0xC1, 0, 0), false, 1000)},
        {"decoy512-header-size-7ffffff0.bmp", pictures::BmpWithHeaderSize(0x7FFFFFF0)},
        {"decoy512-arithmetic-component-again-100-scans.jpg", pictures::WithScansRepeated(perComponent, 97)},
        {"decoy512-progressive-band-again.jpg", pictures::WithScansRepeated(progressiveOnce, 1)},
    };
    for (const auto& [name, bytes] : decoys512) Put(kept / "picture", name, bytes);
    // libjpeg reads this one's header as 512x512; the rule refuses it at its
    // first scan, on purpose.
    Put(kept / "header", "decoy512-scaled-dct-4-scans.jpg", decoys512[0].second);
    Put(kept / "blob", "piece4-scaled-dct-99-scans.jpg", piece(4, decoys512[1].second));
    Put(kept / "blob", "piece8-short-table-then-1000-scans.jpg", piece(8, decoys512[3].second));
    Put(kept / "blob", "piece2-component-again-100-scans.jpg", piece(2, decoys512[7].second));

    // Archives whose slot 9 the insert must not write: its mip 0 placed in
    // the header, in the directory, over another entry's data; its lobby
    // picture over another entry's; a count that reads data as entries.
    const std::size_t mip0 = 2 + (9 - 1) * core::kMipLevels;
    const std::int32_t dataStart = std::int32_t(core::GetI32(&prepared[12]));
    const Bytes indexFiles[] = {TextureIndexFile(), LobbyIndexFile()};
    const auto game = [&](const Bytes& t, const Bytes& p) { return Join({t, p, indexFiles[0], indexFiles[1]}); };
    Put(kept / "index", "slot-9-mip-0-in-the-header", game(WithDataOffset(prepared, mip0, -dataStart), preparedProps));
    Put(kept / "index", "slot-9-mip-0-in-the-directory", game(WithDataOffset(prepared, mip0, 40 - dataStart), preparedProps));
    Put(kept / "index", "slot-9-mip-0-over-another-entry", game(WithDataOffset(prepared, mip0 + 1, 0), preparedProps));
    Put(kept / "index", "slot-9-lobby-over-another-entry", game(prepared, WithDataOffset(preparedProps, 9, 0)));
    // Slot 9's pictures missing by name, its index cells left pointing at
    // slot 10's prepared pictures: the insert must not write slot 10's skin.
    std::vector<Entry> slot10 = SlotPrepared(10), lobby10 = PropEntries(core::TgaLength(32));
    for (int m = 0; m < core::kMipLevels; ++m)
        slot10[std::size_t(2 + 8 * core::kMipLevels + m)].name = "textures\\gone" + std::to_string(m) + ".tga";
    lobby10[9].name = "props\\gone.tga";
    Bytes pointing = TextureIndexFile(), lobbyPointing = LobbyIndexFile();
    for (int m = 0; m < core::kMipLevels; ++m) {
        const std::size_t cell = std::size_t(8 * core::kMipLevels + m) * 2;
        core::PutU16(&pointing[cell], std::uint16_t(2 + 9 * core::kMipLevels + m));
    }
    core::PutU16(&lobbyPointing[8 * 2], 10);
    Put(kept / "index", "slot-9-names-missing-index-points-at-slot-10",
        Join({Archive(slot10, -1, true, true), Archive(lobby10, -1, true, true), pointing, lobbyPointing}));
    // Slot 37 of an archive whose slot 9 alone is prepared.
    Put(index, "slot-37-of-slot-9-prepared",
        Join({prepared, preparedProps, TextureIndexFile(), LobbyIndexFile(), {std::uint8_t(37 - 9)}}));
    Bytes counted = prepared;
    core::PutU16(&counted[16], 0x7FFF);
    Put(kept / "index", "entry-count-32767", game(counted, preparedProps));
    return 0;
}
