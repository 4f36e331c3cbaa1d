// Start-up and the skin index files "resource\textures.inx" (444 bytes) and
// "resource\props.inx" (74 bytes): the directory positions of every skin
// picture, kept from run to run and checked against the archives each start.
#include <vector>

#include "core/archive.h"
#include "core/binfile.h"
#include "core/journal.h"
#include "core/locator.h"
#include "core/platform/platform.h"
#include "core/program.h"
#include "core/skins.h"
#include "inserter/vellix.h"
#include "inserter/view.h"

namespace vellix {

namespace {
// Stored slot-major: 222 values of two bytes each make the 444-byte textures.inx; row 0 of
// TextureIndex is never stored.
constexpr std::size_t kTextureValues = core::kLastSlot * core::kMipLevels;  // 222
// One value per slot, 1 to kLastSlot: 37 values of two bytes make the 74-byte props.inx.
constexpr std::size_t kLobbyValues = core::kLastSlot;                       // 37

// Reads up to count int16 values; a shorter file leaves the cells past its end.
std::vector<std::int16_t> ReadValues(const std::string& path, std::size_t count,
                                     std::vector<bool>& present) {
    std::vector<std::uint8_t> bytes(count * 2);
    core::BinFile file(path, core::OpenMode::Read);
    const std::size_t got = file.Read(bytes.data(), bytes.size());
    file.Close();
    std::vector<std::int16_t> values(count);
    present.assign(count, false);
    // Only whole values count: with got = 5 the loop reads values 0 and 1 and drops the fifth
    // byte. Cells past a short file stay zero and are marked not present.
    for (std::size_t i = 0; i * 2 + 2 <= got; ++i) {
        values[i] = core::GetI16(bytes.data() + i * 2);
        present[i] = true;
    }
    return values;
}

void ReadTextureIndex(const std::string& path) {
    std::vector<bool> present;
    auto values = ReadValues(path, kTextureValues, present);
    for (int slot = 1; slot <= core::kLastSlot; ++slot)
        for (int m = 0; m < core::kMipLevels; ++m) {
            // This is the layout SaveIndexFiles writes, so slot 2, mip 0 is value kMipLevels.
            // Cells the file lacks keep what TextureIndex already held.
            const std::size_t i = std::size_t((slot - 1) * core::kMipLevels + m);
            if (present[i]) core::TextureIndex[std::size_t(slot)][std::size_t(m)] = values[i];
        }
}

void ReadLobbyIndex(const std::string& path) {
    std::vector<bool> present;
    auto values = ReadValues(path, kLobbyValues, present);
    // Value slot-1 goes to LobbyIndex[slot]; a value the file lacks leaves the old entry.
    for (int slot = 1; slot <= core::kLastSlot; ++slot)
        if (present[std::size_t(slot - 1)]) core::LobbyIndex[std::size_t(slot)] = values[std::size_t(slot - 1)];
}

void WriteValues(const std::string& path, const std::vector<std::int16_t>& values) {
    std::vector<std::uint8_t> bytes(values.size() * 2);
    // Each int16 is stored through its uint16 bit pattern, so negative positions keep their bits.
    for (std::size_t i = 0; i < values.size(); ++i) core::PutU16(bytes.data() + i * 2, std::uint16_t(values[i]));
    // Overwritten from its first byte, never shortened.
    core::BinFile file(path, core::OpenMode::ReadWrite);
    file.Seek(0);
    file.Write(bytes.data(), bytes.size());
    file.Close();
}

// True for any position that cannot index Directory, whether negative or past its end. CheckIndex
// tests every cell with it before indexing.
bool Outside(std::int16_t position) {
    return position < 0 || std::size_t(position) >= core::Directory.size();
}
}  // namespace

void Startup() {
    view::SetCaption(core::VersionCaption("Vellix", view::ProgramVersion()));
    // With no game folder, EndProgram leaves Startup, RunCommand returns false and the window is
    // destroyed before it is shown.
    if (!core::LocateGame()) throw core::EndProgram{};
    // An insert that was stopped is finished before anything reads the
    // archives; one that cannot be finished now is told of, and kept.
    core::FinishJournalAtStart();
    const std::string created = "An index of the skins must be created to be patch independent.";
    // A missing index file means there are no stored positions, so the index is rebuilt from the
    // archives, and the rebuild writes both files.
    if (core::FileExists(core::GamePath(core::kTextureIndexFile), 0))
        ReadTextureIndex(core::GamePath(core::kTextureIndexFile));
    else
        RebuildIndex(created);
    if (core::FileExists(core::GamePath(core::kLobbyIndexFile), 0))
        ReadLobbyIndex(core::GamePath(core::kLobbyIndexFile));
    else
        RebuildIndex(created);
    // CheckIndex returns true when any stored position is out of range or points at an entry with
    // another name.
    if (CheckIndex())
        RebuildIndex("A change has been detected in your files, the index must be recreated now.");
    SkinClick(9);
}

bool CheckIndex() {
    // ReadArchiveDirectory fills core::Directory, so every texture check must run before the props
    // archive's directory replaces it below.
    core::ReadArchiveDirectory(core::GamePath(core::kTexturesArchive));
    for (int slot = 1; slot <= core::kLastSlot; ++slot)
        for (int m = 0; m < core::kMipLevels; ++m)
            if (Outside(core::TextureIndex[std::size_t(slot)][std::size_t(m)])) return true;
    // Indexing Directory here cannot go out of range, because the loop above has returned on every
    // out-of-range position.
    for (int slot = 1; slot <= core::kLastSlot; ++slot)
        for (int m = 0; m < core::kMipLevels; ++m) {
            const auto& entry = core::Directory[std::size_t(core::TextureIndex[std::size_t(slot)][std::size_t(m)])];
            if (!core::NameMatches(entry.Name, core::SkinTextureName(slot, m))) return true;
        }
    core::ReadArchiveDirectory(core::GamePath(core::kPropsArchive));
    for (int slot = 1; slot <= core::kLastSlot; ++slot)
        if (Outside(core::LobbyIndex[std::size_t(slot)])) return true;
    for (int slot = 1; slot <= core::kLastSlot; ++slot) {
        const auto& entry = core::Directory[std::size_t(core::LobbyIndex[std::size_t(slot)])];
        if (!core::NameMatches(entry.Name, core::LobbySkinName(slot))) return true;
    }
    return false;
}

void RebuildIndex(const std::string& message) {
    // The window is shown first so that the message has it behind.
    view::ShowMainWindow();
    core::Say(message);
    view::SetStatus("Indexing Skins");
    view::RepaintStatus();
    plat::SetHourglass(true);
    core::IndexSkins();
    plat::SetHourglass(false);
    // Stores the TextureIndex and LobbyIndex values that are current after IndexSkins.
    SaveIndexFiles();
    view::SetStatus("Ready to load texture.");
    view::RepaintStatus();
}

void SaveIndexFiles() {
    std::vector<std::int16_t> textures, lobby;
    // Pushed slot by slot and mip by mip, the order ReadTextureIndex unpacks. textures ends with
    // 222 values and lobby with 37.
    for (int slot = 1; slot <= core::kLastSlot; ++slot) {
        for (int m = 0; m < core::kMipLevels; ++m) textures.push_back(core::TextureIndex[std::size_t(slot)][std::size_t(m)]);
        lobby.push_back(core::LobbyIndex[std::size_t(slot)]);
    }
    WriteValues(core::GamePath(core::kTextureIndexFile), textures);
    WriteValues(core::GamePath(core::kLobbyIndexFile), lobby);
}

}  // namespace vellix
