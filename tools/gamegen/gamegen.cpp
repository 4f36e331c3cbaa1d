/*
 * Writes two archives whose every byte follows from Options and the seed, and rewrites archives
 * into a prepared state. WriteGame plans each entry as a name, a length and a data seed, all drawn
 * from one xorshift generator in a fixed order. Spread places the skin pictures among other
 * textures and the lobby pictures among props. WriteArchive then computes the directory offsets
 * and writes the directory followed by each entry's seeded data. MakePrepared reads an archive
 * back through core's reader, swaps the user-slot skin entries for filler blocks, recomputes the
 * offsets and rewrites the file in place.
 */
#include "tools/gamegen/gamegen.h"

#include <algorithm>
#include <filesystem>

#include "core/binfile.h"
#include "core/skins.h"

namespace gamegen {

namespace {

// xorshift32: small, fast and the same everywhere.
struct Random {
    // Never zero, because xorshift started from zero stays at zero; the constructor puts a fixed
    // constant in place of seed 0.
    std::uint32_t state;
    explicit Random(std::uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    std::uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Below(n) yields 0 to n-1, so n must not be 0; Between is inclusive at both ends, e.g.
    // Between(300, 2500) takes Below(2201) and lands in 300..2500.
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }
    int Between(int lo, int hi) { return lo + int(Below(std::uint32_t(hi - lo + 1))); }
};

// One entry to write: FillData regenerates its bytes from dataSeed, so the plan never holds the
// data itself.
struct Planned {
    std::string name;
    std::int32_t length = 0;
    std::uint32_t dataSeed = 0;
};

// Tests the eleven sides 1, 2, 4, ..., 1024.
bool IsTgaLength(std::int32_t n) {
    for (int side = 1; side <= 1024; side *= 2)
        if (n == core::TgaLength(side)) return true;
    return false;
}

// A data length of the game's kind: varied, never that of a plain TGA.
std::int32_t DataLength(Random& r, int lo, int hi) {
    // Every redraw advances r, so a rejected length also shifts every value drawn after it.
    std::int32_t n;
    do n = r.Between(lo, hi);
    while (IsTgaLength(n));
    return n;
}

// Mixed case upper-cases the letters at even positions, e.g. "abc_d" becomes "AbC_D". Spacing adds
// two trailing spaces to lobby names and one space on each side of texture names.
std::string Styled(std::string name, const Options& o, bool lobby) {
    if (o.mixedCaseNames) {
        for (std::size_t i = 0; i < name.size(); i += 2)
            if (name[i] >= 'a' && name[i] <= 'z') name[i] = char(name[i] - 'a' + 'A');
    }
    if (o.spacedNames) name = lobby ? name + "  " : " " + name + " ";
    return name;
}

const char* const kOtherTextureStems[] = {"mech_atlas", "mech_madcat", "terrain_rock", "sky_dusk",
                                          "building_wall", "cockpit_hud", "tree_pine", "water"};
const char* const kPropStems[] = {"props\\models\\crate", "props\\models\\tower",
                                  "shellscripts\\graphics\\multiplayer\\maps\\map",
                                  "shellscripts\\script", "props\\sounds\\alarm"};

// Whole 4-byte words take one draw each through PutU32, and the 1 to 3 leftover bytes take the low
// byte of further draws. A 10-byte block gets two words and then two single bytes, and the same
// seed always gives the same block.
void FillData(std::vector<std::uint8_t>& block, std::uint32_t seed) {
    Random r(seed);
    std::size_t i = 0;
    for (; i + 4 <= block.size(); i += 4) core::PutU32(block.data() + i, r.Next());
    for (; i < block.size(); ++i) block[i] = std::uint8_t(r.Next());
}

Archive WriteArchive(const std::string& path, std::vector<Planned> entries, Random& r) {
    Archive a;
    a.header.Signature = {'M', 'W', '4', 'R'};
    a.header.Opaque1 = std::int32_t(r.Next());
    a.header.Opaque2 = 0x00010002;
    a.header.EntryCount = std::int16_t(entries.size());
    a.header.Opaque3 = std::int16_t(r.Below(1000));
    for (std::size_t p = 0; p < entries.size(); ++p) {
        core::ArchiveEntry e;
        for (auto& b : e.OpaqueBytes) b = std::uint8_t(r.Next());
        e.StoredSize = entries[p].length;
        e.ContentSize = entries[p].length * 2 + 7;  // the game's second size differs
        // EntryNumber equals the entry's position, which checkgame requires.
        e.EntryNumber = std::int16_t(p);
        e.Name = entries[p].name;
        e.NameLength = std::uint8_t(e.Name.size());
        a.directory.push_back(e);
    }
    // Offsets are measured from DataStart and laid end to end, so lengths 100 and 50 give offsets
    // 0 and 100.
    const std::uint64_t dataStart = core::DirectoryEnd(a.directory);
    a.header.DataStart = std::int32_t(dataStart);
    std::uint64_t at = dataStart;
    for (auto& e : a.directory) {
        e.DataOffset = std::int32_t(at - dataStart);
        at += std::uint64_t(e.StoredSize);
    }
    // The directory goes first and the data follow in directory order, which matches the offsets
    // computed above; the one block is resized for each entry.
    core::BinFile file(path, core::OpenMode::Create);
    core::WriteArchiveDirectory(file, a.header, a.directory);
    std::vector<std::uint8_t> block;
    for (std::size_t p = 0; p < entries.size(); ++p) {
        block.resize(std::size_t(entries[p].length));
        FillData(block, entries[p].dataSeed);
        file.Write(block.data(), block.size());
    }
    file.Close();
    return a;
}

// Skins spread among the others; optionally one skin first and one last.
std::vector<Planned> Spread(std::vector<Planned> skins, std::vector<Planned> others, Random& r,
                            bool skinFirstAndLast) {
    // Each skin goes to a random position among size+1 choices, so it can land at either end;
    // every insert draws once from r.
    std::vector<Planned> all = others;
    for (auto& s : skins) {
        std::size_t at = all.empty() ? 0 : r.Below(std::uint32_t(all.size() + 1));
        all.insert(all.begin() + std::ptrdiff_t(at), s);
    }
    // The first skin is moved to the front and the last skin to the back. The second search starts
    // after position 0 so that it skips the entry just moved.
    if (skinFirstAndLast && skins.size() >= 2) {
        auto first = std::find_if(all.begin(), all.end(),
                                  [&](const Planned& p) { return p.name == skins.front().name; });
        Planned f = *first;
        all.erase(first);
        all.insert(all.begin(), f);
        auto last = std::find_if(all.begin() + 1, all.end(),
                                 [&](const Planned& p) { return p.name == skins.back().name; });
        Planned l = *last;
        all.erase(last);
        all.push_back(l);
    }
    return all;
}

}  // namespace

Game WriteGame(const std::string& folder, const Options& o) {
    const bool full = o.size == Size::Full;
    Random r(o.seed);
    // The resource folder is made before either archive is created in it.
    std::filesystem::create_directories(std::filesystem::path(folder) / "resource");

    std::vector<Planned> skins, lobby, otherTextures, otherProps;
    // Each slot not left out adds kMipLevels textures and one lobby picture. Lengths scale with
    // the mip side, e.g. a side of 64 draws from 296 to 2108.
    for (int slot = 1; slot <= core::kLastSlot; ++slot) {
        if (o.missingSlots.count(slot)) continue;
        for (int m = 0; m < core::kMipLevels; ++m) {
            // Skins in the game are compressed: lengths well below the TGA's.
            int side = core::MipSide(m);
            skins.push_back({Styled(core::SkinTextureName(slot, m), o, false),
                             DataLength(r, 40 + side * side / 16, 60 + side * side / 2), r.Next()});
        }
        lobby.push_back({Styled(core::LobbySkinName(slot), o, true), DataLength(r, 300, 2500), r.Next()});
    }
    // The duplicates use unstyled names and are appended last, so Spread places them like any
    // other skin.
    if (o.duplicateSlot) {
        skins.push_back({core::SkinTextureName(o.duplicateSlot, 0), DataLength(r, 1000, 5000), r.Next()});
        lobby.push_back({core::LobbySkinName(o.duplicateSlot), DataLength(r, 300, 2500), r.Next()});
    }
    const bool tiny = o.size == Size::Tiny;
    const int textureCount = full ? 4300 : tiny ? 12 : 300;
    for (int i = 0; i < textureCount; ++i) {
        // Names cycle through the eight stems, and every fifth name ends in .dds, e.g. i = 5 gives
        // "textures\cockpit_hud_5.dds".
        std::string name = std::string("textures\\") + kOtherTextureStems[i % 8] + "_" +
                           std::to_string(i) + (i % 5 == 0 ? ".dds" : ".tga");
        otherTextures.push_back({name, full ? DataLength(r, 2000, 88000) : DataLength(r, 30, 3000), r.Next()});
    }
    const int propCount = full ? 1600 : tiny ? 6 : 120;
    for (int i = 0; i < propCount; ++i) {
        // i = 0 gives "props\models\crate0.dat", and i = 1 gives "shellscripts\...\map1.mdl" with
        // the .mdl ending.
        std::string name = std::string(kPropStems[i % 5]) + std::to_string(i) + (i % 3 ? ".mdl" : ".dat");
        otherProps.push_back({name, full ? DataLength(r, 1000, 36000) : DataLength(r, 10, 2000), r.Next()});
    }
    Game game;
    // The texture spread draws before the props spread and both come before the writes, so
    // reordering these lines changes every byte produced.
    auto texturesPlan = Spread(skins, otherTextures, r, o.skinFirstAndLast);
    auto propsPlan = Spread(lobby, otherProps, r, o.skinFirstAndLast);
    game.textures = WriteArchive(folder + "/resource/textures.mw4", texturesPlan, r);
    game.props = WriteArchive(folder + "/resource/props.mw4", propsPlan, r);
    return game;
}

void MakePrepared(const std::string& path) {
    // Read the archive into memory (test fixtures are small), then rewrite it
    // by the rebuild rule with TGA-sized skin entries.
    core::BinFile in(path, core::OpenMode::Read);
    core::ReadArchiveDirectory(in);
    core::ArchiveHeader header = core::Header;
    std::vector<core::ArchiveEntry> directory = core::Directory;
    std::vector<std::vector<std::uint8_t>> data;
    for (auto& e : directory) {
        // A negative StoredSize is read as an empty block.
        std::vector<std::uint8_t> bytes(std::size_t(std::max(e.StoredSize, 0)));
        in.Seek(std::uint64_t(core::EntryDataPosition(header, e)));
        in.Read(bytes.data(), bytes.size());
        const std::string name = core::LowerCase(e.Name);
        // Each user slot is tried in turn: a mip name match sets side to that mip's side, and a
        // lobby name match sets kLobbySide. Entries that match no name keep the bytes read.
        for (int slot = core::kFirstUserSlot; slot <= core::kLastSlot; ++slot) {
            int side = 0;
            for (int m = 0; m < core::kMipLevels; ++m)
                if (core::NameMatches(e.Name, core::SkinTextureName(slot, m))) side = core::MipSide(m);
            if (core::NameMatches(e.Name, core::LobbySkinName(slot))) side = core::kLobbySide;
            if (side == 0) continue;
            // The filler byte is 0xA0 plus the slot, e.g. 0xA9 for slot 9, and both sizes become
            // the TGA length.
            bytes.assign(std::size_t(core::TgaLength(side)), std::uint8_t(0xA0 + slot));
            e.StoredSize = e.ContentSize = core::TgaLength(side);
        }
        data.push_back(std::move(bytes));
    }
    in.Close();
    // The offsets restart at the rewritten directory's end but are measured from the header's
    // DataStart as it was read.
    std::int64_t at = std::int64_t(core::DirectoryEnd(directory));
    for (auto& e : directory) {
        e.DataOffset = std::int32_t(at - header.DataStart);
        at += e.StoredSize;
    }
    // Creating the file again at the same path is only done after the input is closed, because all
    // data were read into memory first.
    core::BinFile out(path, core::OpenMode::Create);
    core::WriteArchiveDirectory(out, header, directory);
    for (auto& d : data) out.Write(d.data(), d.size());
    out.Close();
}

// The CD path is always "D:\"; only the folder varies.
RegistryValues RegistryFor(const std::string& systemFolder) { return {systemFolder, "D:\\"}; }

}  // namespace gamegen
