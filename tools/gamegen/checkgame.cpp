// checkgame: reads a game folder's two archives back and indexes them with
// both indexers; exits 0 when every skin picture of slots 1 to 37 is found
// and every entry's data lie inside its archive.
//   checkgame FOLDER
#include <cstdio>

#include "core/archive.h"
#include "core/binfile.h"
#include "core/locator.h"
#include "core/platform/error.h"
#include "core/program.h"
#include "core/skins.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: checkgame FOLDER\n");
        return 2;
    }
    // The folder and separator are set before GamePath builds any archive path below.
    core::MechPath = argv[1];
    core::MechSep = "\\";
    core::ProgramName = "checkgame";
    try {
        // core::Directory holds one archive at a time, so each archive's entries are checked
        // before the next one is read.
        for (const char* name : {core::kTexturesArchive, core::kPropsArchive}) {
            core::ReadArchiveDirectory(core::GamePath(name));
            core::BinFile archive(core::GamePath(name), core::OpenMode::Read);
            const std::uint64_t size = archive.Size();
            archive.Close();
            for (std::size_t p = 0; p < core::Directory.size(); ++p) {
                const auto& e = core::Directory[p];
                // An entry passes only if its EntryNumber equals its position (entry 5 must carry
                // 5) and its data lie within the file size taken above. The first failure ends the
                // run with code 1.
                if (e.EntryNumber != std::int16_t(p) || !core::EntryDataInside(core::Header, e, size)) {
                    std::fprintf(stderr, "checkgame: %s entry %zu is out of shape\n", name, p);
                    return 1;
                }
            }
            std::printf("%s: %zu entries, %llu bytes\n", name, core::Directory.size(),
                        static_cast<unsigned long long>(size));
        }
        // Every slot starts at -1, so any index still negative after IndexSkins counts as not
        // found.
        for (auto& slot : core::TextureIndex) slot.fill(-1);
        core::LobbyIndex.fill(-1);
        core::IndexSkins();
        int found = 0;
        for (int slot = 1; slot <= core::kLastSlot; ++slot) {
            for (int m = 0; m < core::kMipLevels; ++m) found += core::TextureIndex[slot][m] >= 0;
            found += core::LobbyIndex[slot] >= 0;
        }
        core::ListSkins();
        int textureRecords = 0, lobbyRecords = 0;
        for (std::size_t k = 1; k < core::SkinTextureRefs.size(); ++k) textureRecords += core::SkinTextureRefs[k].Slot != 0;
        for (std::size_t k = 1; k < core::LobbySkinRefs.size(); ++k) lobbyRecords += core::LobbySkinRefs[k].Slot != 0;
        std::printf("IndexSkins: %d of 259 pictures; ListSkins: %d texture and %d lobby records\n", found,
                    textureRecords, lobbyRecords);
        // Exit code 0 needs all three counts to match exactly; a missing picture or an extra
        // record gives 1.
        return found == 259 && textureRecords == 174 && lobbyRecords == 29 ? 0 : 1;
    } catch (const core::Error& e) {
        std::fprintf(stderr, "checkgame: %s\n", e.what());
        return 1;
    }
}
