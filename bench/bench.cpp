// bench: how fast the programs do their work on the full-size game folder,
// through their own command logic and the portable platform layer, every
// question answered Yes. Each figure is set against a baseline measured in the
// same run, so that the ratios hold on a noisy machine.
//   bench [--runs N] [--folder DIR]
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/image.h"
#include "core/locator.h"
#include "core/platform/portable.h"
#include "core/program.h"
#include "core/scaling.h"
#include "core/skins.h"
#include "inserter/vellix.h"
#include "inserter/view_portable.h"
#include "patcher/morrent.h"
#include "patcher/placeholders.h"
#include "tools/gamegen/gamegen.h"
#include "tools/pictures/jpegwrite.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A plain buffered copy of a file, in 1 MiB blocks.
void PlainCopy(const fs::path& from, const fs::path& to) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    std::FILE* out = std::fopen(to.c_str(), "wb");
    std::vector<char> block(1 << 20);
    std::size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), in)) > 0) std::fwrite(block.data(), 1, n, out);
    std::fclose(in);
    std::fclose(out);
}

// Reads two files through to the end and compares them block by block: the
// I/O of the patch's read-back check of a rebuilt archive against its backup.
void ReadBoth(const fs::path& a, const fs::path& b) {
    std::FILE* x = std::fopen(a.c_str(), "rb");
    std::FILE* y = std::fopen(b.c_str(), "rb");
    std::vector<char> p(1 << 20), q(1 << 20);
    volatile int differ = 0;
    for (;;) {
        const std::size_t n = std::fread(p.data(), 1, p.size(), x), m = std::fread(q.data(), 1, q.size(), y);
        differ = differ + (std::memcmp(p.data(), q.data(), std::min(n, m)) != 0);
        if (n == 0 && m == 0) break;
    }
    std::fclose(x);
    std::fclose(y);
}

// Puts a file's bytes on the disk and renames it over another one of the same
// size: what the patch and the restore add to a copy so that no kill or power
// cut can leave an archive half written.
double FlushAndReplace(const fs::path& from, const fs::path& over) {
    const int fd = open(from.c_str(), O_RDWR);
    const double flush = Seconds([&] { fsync(fd); });
    close(fd);
    return flush + Seconds([&] { std::rename(from.c_str(), over.c_str()); });
}

void SetGame(const fs::path& game) {
    plat::portable::Reset();
    plat::portable::SetRegistryText(core::kGameKey, "EXE Path", game.string());
    plat::portable::SetRegistryText(core::kGameKey, "CDPath", "D:\\");
}

// Runs work in a child process and gives back its peak resident memory (KiB).
long PeakKiB(const std::function<void()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        work();
        std::_Exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 25;
    fs::path folder = fs::temp_directory_path() / "mw4-bench";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--runs") runs = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--folder") folder = argv[i + 1];
    }
    fs::remove_all(folder);
    fs::create_directories(folder / "temp");
    fs::create_directories(folder / "drives" / "c");
    plat::portable::SetDriveRoot((folder / "drives").string());
    setenv("TEMP", (folder / "temp").c_str(), 1);
    const fs::path game = folder / "game", blob = folder / "blob.blb";
    fs::copy_file(fs::path(MW4_SOURCE_DIR) / "data" / "blob.blb", blob);
    fs::current_path(folder);
    core::ProgramName = "bench";

    std::printf("writing the full-size game folder...\n");
    gamegen::Options full;
    full.size = gamegen::Size::Full;
    gamegen::WriteGame(game.string(), full);
    const auto texturesBytes = fs::file_size(game / "resource" / "textures.mw4");
    const auto propsBytes = fs::file_size(game / "resource" / "props.mw4");

    // ---- patch and restore: each against its floor, a plain copy of the same
    // bytes put on the disk and renamed (and for the patch the placeholders'
    // decoding) ----
    SetGame(game);
    morrent::Startup();
    morrent::PatchCommand();  // makes the backups; the timed runs rebuild from them
    std::vector<double> patch, restore, copy, decode;
    for (int r = 0; r < 5; ++r) {
        SetGame(game);
        morrent::Startup();
        patch.push_back(Seconds([] { morrent::PatchCommand(); }));
        SetGame(game);
        morrent::Startup();
        restore.push_back(Seconds([] { morrent::RestoreCommand(); }));
        if (!plat::portable::Messages().empty() && plat::portable::Messages().back().text != "Restore from backup?") {
            std::printf("restore did not finish: %s\n", plat::portable::Messages().back().text.c_str());
            return 1;
        }
        copy.push_back(Seconds([&] {
            PlainCopy(game / "resource" / "textures.mw4b", folder / "copy1");
            PlainCopy(game / "resource" / "props.mw4b", folder / "copy2");
        }));
        // The 29 placeholder pictures the passes decode, one a piece (the
        // 174 texture and 29 lobby pictures are made from them).
        decode.push_back(Seconds([&] {
            for (int piece = 1; piece <= 29; ++piece) {
                morrent::ReadPlaceholder(piece);
                const fs::path temp = folder / "temp" / "decode.jpg";
                pictures::WriteFile(temp.string(), morrent::PlaceholderBytes);
                plat::PictureBox box;
                core::LoadPictureFile(box, temp.string());
                core::ImageBuffer image;
                core::CaptureImage(box, image);
                fs::remove(temp);
            }
        }));
    }
    // The safety's own cost, each part measured alone on the same bytes.
    std::vector<double> readBack, durable;
    for (int r = 0; r < 5; ++r) {
        readBack.push_back(Seconds([&] {
            ReadBoth(game / "resource" / "textures.mw4", game / "resource" / "textures.mw4b");
            ReadBoth(game / "resource" / "props.mw4", game / "resource" / "props.mw4b");
        }));
        double t = 0;
        for (const char* a : {"textures.mw4", "props.mw4"}) {
            PlainCopy(game / "resource" / a, folder / "copy1");
            PlainCopy(game / "resource" / a, folder / "copy2");
            t += FlushAndReplace(folder / "copy1", folder / "copy2");
        }
        durable.push_back(t);
    }
    fs::remove(folder / "copy1");
    fs::remove(folder / "copy2");
    const long peak = PeakKiB([&] {
        SetGame(game);
        morrent::Startup();
        morrent::PatchCommand();
    });
    SetGame(game);
    morrent::Startup();
    morrent::PatchCommand();  // Vellix works on the patched archives

    // ---- Vellix: start-up with valid index files, the first start, insert ----
    auto startVellix = [&] {
        SetGame(game);
        vellix::portable_view::Reset();
        core::RunCommand(vellix::Startup);
    };
    std::vector<double> firstStart, start, insert;
    for (int r = 0; r < 5; ++r) {
        fs::remove(game / "resource" / "textures.inx");
        fs::remove(game / "resource" / "props.inx");
        firstStart.push_back(Seconds(startVellix));
    }
    for (int r = 0; r < runs; ++r) start.push_back(Seconds(startVellix));
    const fs::path skin = folder / "skin.bmp";
    std::vector<std::uint8_t> rgb(512 * 512 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i * 13);
    pictures::WriteFile(skin.string(), pictures::EncodeBmp(512, 512, rgb));
    vellix::portable_view::DialogChoices.push_back(skin.string());
    core::RunCommand(vellix::FileOpen);
    vellix::SkinClick(20);
    core::RunCommand(vellix::InsertSkin);  // the backups exist; the first insert checks it works
    if (vellix::portable_view::StatusText != "Done.") {
        std::printf("insert did not finish: %s\n", vellix::portable_view::StatusText.c_str());
        return 1;
    }
    for (int r = 0; r < runs; ++r) insert.push_back(Seconds([] { core::RunCommand(vellix::InsertSkin); }));

    const double p = Median(patch), rs = Median(restore), c = Median(copy), d = Median(decode);
    const double rb = Median(readBack), du = Median(durable);
    std::printf("\nfull-size game: textures.mw4 %.1f MB, props.mw4 %.1f MB\n", texturesBytes / 1e6, propsBytes / 1e6);
    std::printf("| figure | median | target |\n|---|---|---|\n");
    std::printf("| patch, both passes | %.3f s | |\n", p);
    std::printf("| restore (Morrent's), both archives | %.3f s | |\n", rs);
    std::printf("| plain copy of the same bytes | %.3f s | |\n", c);
    std::printf("| the copies to the disk (fsync) and renamed over the archives | %.3f s | |\n", du);
    std::printf("| decoding the 29 placeholders | %.3f s | |\n", d);
    std::printf("| patch / (copy + fsync + rename + decoding) | %.2f | <= 1.15 |\n", p / (c + du + d));
    std::printf("| restore / (copy + fsync + rename) | %.2f | <= 1.15 |\n", rs / (c + du));
    std::printf("| of both: the read-back check of the new archives against the backups (alone) | %.3f s | |\n", rb);
    std::printf("| peak resident memory of the patch | %.1f MiB | < 64 MiB |\n", peak / 1024.0);
    std::printf("| Vellix insert (median of %d) | %.2f ms | < 20 ms |\n", runs, Median(insert) * 1e3);
    std::printf("| Vellix start-up, valid index files (median of %d) | %.2f ms | < 20 ms |\n", runs, Median(start) * 1e3);
    std::printf("| Vellix first start, building the index (median of 5) | %.2f ms | |\n", Median(firstStart) * 1e3);
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder);
    return 0;
}
