// The placeholder path of the patch on a damaged "blob.blb": the first byte
// of the input picks a piece, the rest becomes the pack from that piece's
// start on (a pack cut short wherever the input ends). The piece is read,
// written to its temporary picture, loaded, captured and flipped as the patch
// does; it is either refused or a 512x512 picture that scales to every skin
// size, and its temporary picture never outlives the attempt.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/image.h"
#include "core/platform/error.h"
#include "core/platform/portable.h"
#include "core/scaling.h"
#include "core/skins.h"
#include "fuzz/fuzz.h"
#include "patcher/morrent.h"
#include "patcher/placeholders.h"
#include "patcher/view_portable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const bool inScratch = chdir(fuzz::Scratch().c_str()) == 0;  // the pack is read from the current folder
    FUZZ_CHECK(inScratch);
    const int piece = 1 + data[0] % 29;
    const std::size_t start = std::size_t(morrent::kPieceStarts[std::size_t(piece - 1)]);
    {
        // The pieces before this one are a hole: only this piece is read.
        std::FILE* pack = std::fopen("blob.blb", "wb");
        FUZZ_CHECK(pack != nullptr);
        FUZZ_CHECK(std::fseek(pack, long(start), SEEK_SET) == 0);
        if (size > 1) std::fwrite(data + 1, 1, size - 1, pack);
        std::fclose(pack);
    }
    plat::portable::Reset();
    morrent::portable_view::Reset();
    std::filesystem::create_directories(fuzz::Scratch() + "/temp");
    morrent::TempPath = fuzz::Scratch() + "/temp";
    morrent::TempSep = "\\";

    const int j = 1 + int(size % 174);
    core::ImageBuffer work;
    const bool loaded = morrent::LoadPlaceholder(piece, j, work) == morrent::Placeholder::Loaded;
    const std::size_t held = size - 1 < morrent::PieceLength(piece) ? size - 1 : morrent::PieceLength(piece);
    FUZZ_CHECK(morrent::PlaceholderBytes.size() == held);
    FUZZ_CHECK(std::filesystem::is_empty(fuzz::Scratch() + "/temp"));
    if (!loaded) return 0;
    FUZZ_CHECK(work.Width == 512 && work.Height == 512 && work.BitsPerPixel == 24);
    FUZZ_CHECK(work.Pixels.size() == 512u * 512u * 3u);

    // What the pass writes for the smallest mip and the lobby picture (the
    // larger mips go through the same code, only slower).
    const std::string tga = fuzz::Scratch() + "/mip.tga";
    for (int side : {core::MipSide(5), core::kLobbySide}) {
        core::ImageBuffer scaled = work;
        core::ResizeImage(scaled, side, side);
        core::SaveTGA(tga, scaled);
        FUZZ_CHECK(std::filesystem::file_size(tga) == std::uintmax_t(core::TgaLength(side)));
    }
    return 0;
}
