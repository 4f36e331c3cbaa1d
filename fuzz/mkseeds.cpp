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
#include <vector>

#include "core/archive.h"
#include "core/binfile.h"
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

// An archive: header, directory, then each entry's data (pattern bytes), or
// without the data: a directory whose entries lie past the file's end.
Bytes Archive(const std::vector<Entry>& entries, std::int16_t count = -1, bool withData = true) {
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
            const Bytes data = Pattern(dataBytes, 1);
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

Bytes Cut(Bytes b, std::size_t size) {
    b.resize(std::min(size, b.size()));
    return b;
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

    const fs::path picture = root / "picture";
    Put(picture, "16x16.jpg", pictures::EncodeJpeg(16, 16, Pattern(16, 16), 90));
    Put(picture, "13x9-progressive.jpg", pictures::EncodeJpeg(13, 9, Pattern(13, 9), 75, true));
    Put(picture, "40x3.jpg", pictures::EncodeJpeg(40, 3, Flat(40, 3), 50));
    Put(picture, "5x3.bmp", pictures::EncodeBmp(5, 3, Pattern(5, 3)));
    Put(picture, "16x2.bmp", pictures::EncodeBmp(16, 2, Pattern(16, 2)));
    Put(picture, "jpeg-cut-short", Cut(pictures::EncodeJpeg(16, 16, Pattern(16, 16), 90), 200));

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
    return 0;
}
