// killtest: kills a real patch process at many moments and proves that the
// player's archives always survive. Each round puts the game folder back to
// its original archives (with or without backups), starts Morrent's patch as
// a process of its own, kills it with SIGKILL after a delay spread over the
// whole run (backup copies, both passes, the checks and the renames), then
// checks what the kill left: every archive is its original or its fully
// patched self, every backup that exists equals its original. Then it runs
// the command a player would run next, the patch again, which must finish
// with "Done!" and give the reference patched archives; and, every other
// round, Morrent's restore, which must give the originals back.
//
//   killtest [--full] [--rounds N] [--seed S] FOLDER
//   killtest patch GAME | restore GAME     (one command, as a child process)
//
// The child runs in FOLDER/program, beside a copy of the placeholder pack,
// with FOLDER/temp as its TEMP folder.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/locator.h"
#include "core/platform/portable.h"
#include "core/program.h"
#include "patcher/morrent.h"
#include "tools/gamegen/gamegen.h"

namespace fs = std::filesystem;
namespace portable = plat::portable;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kArchives[] = {"textures.mw4", "props.mw4"};

// True when both files hold the same bytes.
bool Same(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
    std::FILE* x = std::fopen(a.c_str(), "rb");
    std::FILE* y = std::fopen(b.c_str(), "rb");
    bool same = x && y;
    std::vector<char> p(1 << 20), q(1 << 20);
    while (same) {
        const std::size_t n = std::fread(p.data(), 1, p.size(), x);
        same = std::fread(q.data(), 1, q.size(), y) == n && std::memcmp(p.data(), q.data(), n) == 0;
        if (n == 0) break;
    }
    if (x) std::fclose(x);
    if (y) std::fclose(y);
    return same;
}

[[noreturn]] void Fail(const std::string& why) {
    std::printf("killtest: FAIL: %s\n", why.c_str());
    std::exit(1);
}

// One command of Morrent on the game folder, in this process: the player
// answers Yes. Exit code 0 when it ended as it does on success.
int RunCommand(const std::string& command, const std::string& game) {
    portable::Reset();
    portable::SetRegistryText(core::kGameKey, "EXE Path", game);
    portable::SetRegistryText(core::kGameKey, "CDPath", "D:\\");
    core::ProgramName = "Morrent";
    if (!core::RunCommand(morrent::Startup)) return 2;
    if (command == "patch") {
        morrent::PatchCommand();
        return portable::Messages().size() == 2 && portable::Messages()[1].text == "Done!" ? 0 : 1;
    }
    morrent::RestoreCommand();
    // The question, and nothing after it.
    return portable::Messages().size() == 1 && portable::Messages()[0].text == "Restore from backup?" ? 0 : 1;
}

struct Child {
    pid_t pid;
};

Child Start(const std::string& self, const std::string& command, const fs::path& game, const fs::path& cwd) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(3);
        execl(self.c_str(), self.c_str(), command.c_str(), game.c_str(), static_cast<char*>(nullptr));
        _exit(3);
    }
    return {pid};
}

int Wait(Child child) {
    int status = 0;
    waitpid(child.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

struct Folder {
    fs::path root, game, program, original, reference;
    fs::path Resource(const fs::path& base, const std::string& name) const { return base / "resource" / name; }
};

// The game folder as a player has it before the first patch (backups: none),
// or after an earlier one (backups in place, archives original).
void Reset(const Folder& f, bool withBackups) {
    for (const char* a : kArchives) {
        fs::copy_file(f.Resource(f.original, a), f.Resource(f.game, a), fs::copy_options::overwrite_existing);
        const fs::path backup = f.Resource(f.game, std::string(a) + "b");
        if (withBackups)
            fs::copy_file(f.Resource(f.original, a), backup, fs::copy_options::overwrite_existing);
        else
            fs::remove(backup);
    }
}

// What a kill may leave: each archive original or fully patched; each backup
// absent or equal to its original.
void CheckSurvived(const Folder& f, int round) {
    for (const std::string a : kArchives) {
        const fs::path now = f.Resource(f.game, a);
        if (!Same(now, f.Resource(f.original, a)) && !Same(now, f.Resource(f.reference, a)))
            Fail("round " + std::to_string(round) + ": " + a + " is neither its original nor patched");
        const fs::path backup = f.Resource(f.game, a + "b");
        if (fs::exists(backup) && !Same(backup, f.Resource(f.original, a)))
            Fail("round " + std::to_string(round) + ": " + a + "b exists and differs from the original");
    }
}

void CheckEqual(const Folder& f, const fs::path& want, const std::string& what, int round) {
    for (const std::string a : kArchives)
        if (!Same(f.Resource(f.game, a), f.Resource(want, a)))
            Fail("round " + std::to_string(round) + ": " + a + " is not " + what);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && (std::string(argv[1]) == "patch" || std::string(argv[1]) == "restore")) {
        const fs::path game = argv[2];
        const fs::path root = game.parent_path();
        portable::SetDriveRoot(root / "drives");
        setenv("TEMP", (root / "temp").c_str(), 1);
        return RunCommand(argv[1], game.string());
    }
    bool full = false;
    int rounds = 12;
    std::uint32_t seed = 5;
    fs::path root;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--full") full = true;
        else if (a == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else if (a == "--seed" && i + 1 < argc) seed = std::uint32_t(std::atoi(argv[++i]));
        else root = a;
    }
    if (root.empty() || rounds < 1) {
        std::printf("usage: killtest [--full] [--rounds N] [--seed S] FOLDER\n");
        return 2;
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    Folder f{fs::absolute(root), {}, {}, {}, {}};
    f.game = f.root / "game";
    f.program = f.root / "program";
    f.original = f.root / "original";
    f.reference = f.root / "reference";
    fs::remove_all(f.root);
    for (const fs::path& d : {f.program, f.root / "temp", f.root / "drives" / "c"}) fs::create_directories(d);
    fs::copy_file(fs::path(MW4_SOURCE_DIR) / "data" / "blob.blb", f.program / "blob.blb");
    gamegen::Options options;
    options.seed = seed;
    options.size = full ? gamegen::Size::Full : gamegen::Size::Small;
    gamegen::WriteGame(f.original.string(), options);
    fs::create_directories(f.game / "resource");

    // The reference: one patch that is left alone.
    Reset(f, false);
    const auto t0 = Clock::now();
    if (Wait(Start(self, "patch", f.game, f.program)) != 0) Fail("the reference patch did not end with Done!");
    const double whole = std::chrono::duration<double>(Clock::now() - t0).count();
    // And once more with the backups in place: the passes alone.
    const auto t1 = Clock::now();
    if (Wait(Start(self, "patch", f.game, f.program)) != 0) Fail("the second patch did not end with Done!");
    const double passes = std::chrono::duration<double>(Clock::now() - t1).count();
    fs::create_directories(f.reference / "resource");
    for (const char* a : kArchives) fs::copy_file(f.Resource(f.game, a), f.Resource(f.reference, a));
    std::printf("killtest: %s game, a patch takes %.2f s (%.2f s with the backups in place); %d kills spread over "
                "them\n",
                full ? "full-size" : "small", whole, passes, rounds);

    int leftOriginal = 0, leftPatched = 0, mixed = 0;
    for (int round = 1; round <= rounds; ++round) {
        // Odd rounds start with no backups (kills land in the backup copies
        // too), even rounds with backups in place (kills land in the passes).
        const bool withBackups = round % 2 == 0;
        Reset(f, withBackups);
        const double at = (withBackups ? passes : whole) * round / (rounds + 1);
        const Child child = Start(self, "patch", f.game, f.program);
        std::this_thread::sleep_for(std::chrono::duration<double>(at));
        kill(child.pid, SIGKILL);
        const int code = Wait(child);
        CheckSurvived(f, round);
        const bool isOriginal = Same(f.Resource(f.game, "textures.mw4"), f.Resource(f.original, "textures.mw4"));
        const bool propsOriginal = Same(f.Resource(f.game, "props.mw4"), f.Resource(f.original, "props.mw4"));
        if (isOriginal && propsOriginal) ++leftOriginal;
        else if (!isOriginal && !propsOriginal) ++leftPatched;
        else ++mixed;
        // The player runs the patch again: it must finish and give the same archives.
        if (Wait(Start(self, "patch", f.game, f.program)) != 0)
            Fail("round " + std::to_string(round) + ": the patch after the kill did not end with Done!");
        CheckEqual(f, f.reference, "the reference patched archive", round);
        if (round % 2 == 1) {
            if (Wait(Start(self, "restore", f.game, f.program)) != 0)
                Fail("round " + std::to_string(round) + ": the restore after it reported a failure");
            CheckEqual(f, f.original, "the original archive", round);
        }
        std::printf("ok: round %d, killed at %.2f s (%s), backups %s: archives and backups intact%s\n", round, at,
                    code == -SIGKILL ? "killed" : "had ended", withBackups ? "in place" : "to make",
                    round % 2 == 1 ? "; patched again and restored" : "; patched again");
    }
    std::printf("killtest: %d kills: %d left both archives original, %d both patched, %d one of each; "
                "%d passed, 0 failed\n",
                rounds, leftOriginal, leftPatched, mixed, rounds);
    fs::remove_all(f.root);
    return 0;
}
