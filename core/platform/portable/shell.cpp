// The shell's file copy, done on the host's files the way the shell does it:
// a copy that fails or is cancelled deletes what it had written and says so
// in its result; a locked file stops it before it starts.
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "../platform.h"
#include "../portable.h"
#include "internal.h"

namespace plat {

namespace portable {
namespace {
std::vector<ShellCopyRecord> g_copies;
}
std::vector<ShellCopyRecord>& ShellCopies() { return g_copies; }

void ResetShell() {
    g_copies.clear();
    ShellCopyLimit = -1;
    ShellCopyFails = false;
    ShellFullDiskAborts = false;
}
}  // namespace portable

namespace {
using namespace portable::internal;

// The shell's answers (Win32 error codes, as it gives them today).
constexpr int kAccessDenied = 5;
constexpr int kSharingViolation = 32;
constexpr int kDiskFull = 112;
constexpr int kDeviceError = 1117;
constexpr int kCancelled = 1223;

struct Files {
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    ~Files() {
        if (in) std::fclose(in);
        if (out) std::fclose(out);
    }
};

// Copies up to limit bytes of from into a new file to, recorded as the
// shell's writes; the bytes copied.
std::uint64_t CopyBytes(const fs::path& from, const fs::path& to, std::uint64_t limit) {
    Files f;
    f.in = std::fopen(from.c_str(), "rb");
    if (!f.in) return 0;
    f.out = std::fopen(to.c_str(), "wb");
    if (!f.out) return 0;
    RecordCreate(to.string());
    std::vector<std::uint8_t> buffer(1 << 18);
    std::uint64_t done = 0;
    while (done < limit) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(limit - done, buffer.size()));
        const std::size_t got = std::fread(buffer.data(), 1, want, f.in);
        if (got == 0) break;
        if (std::fwrite(buffer.data(), 1, got, f.out) != got) break;
        RecordWrite(to.string(), done, buffer.data(), got);
        done += got;
    }
    return done;
}

// What a failed or cancelled copy leaves: nothing, as the shell deletes it.
ShellCopyResult Undone(const fs::path& to, int code, bool aborted) {
    std::error_code ec;
    if (fs::remove(to, ec)) RecordRemove(to.string());
    return ShellCopyResult{code, aborted};
}
}  // namespace

ShellCopyResult ShellFileCopy(WindowHandle owner, const std::string& fromList, const std::string& toList,
                              const std::string& title) {
    portable::g_copies.push_back({owner, fromList, toList, title});
    // The lists hold one path each, up to the first NUL.
    const fs::path from = portable::HostPath(fromList.c_str());
    const fs::path to = portable::HostPath(toList.c_str());
    std::error_code ec;
    if (portable::ShellCopyFails) return ShellCopyResult{kDeviceError, false};
    const std::uint64_t size = SizeOf(from), oldTarget = SizeOf(to);
    const long long n = ++portable::FileOperations;
    if (n == portable::KillAt) {
        CopyBytes(from, to, size / 2);
        fs::resize_file(to, size, ec);  // sized first, then killed
        _exit(portable::kKilledExitCode);
    }
    if (Locked(from, Access::Read) || Locked(to, Access::Write) || HeldAlone(from) || HeldAlone(to))
        return ShellCopyResult{kSharingViolation, false};
    if (!fs::exists(to, ec) && FolderReadOnly(to)) return ShellCopyResult{kAccessDenied, false};
    if (!fs::exists(from, ec)) return ShellCopyResult{2, false};
    Grow(to, -static_cast<long long>(oldTarget));
    if (portable::FailAt > 0 && n >= portable::FailAt && n < portable::FailAt + portable::FailCount) {
        CopyBytes(from, to, size / 2);
        return Undone(to, portable::FailError == 70 ? kSharingViolation : kDiskFull, false);
    }
    if (portable::ShellCopyLimit >= 0 && std::uint64_t(portable::ShellCopyLimit) < size) {
        CopyBytes(from, to, std::uint64_t(portable::ShellCopyLimit));
        return Undone(to, kCancelled, true);  // the player pressed Cancel
    }
    if (!Fits(to, static_cast<long long>(size))) {
        CopyBytes(from, to, std::uint64_t(portable::FreeBytesLeft()));
        if (portable::ShellFullDiskAborts) return Undone(to, kCancelled, true);
        return Undone(to, kDiskFull, false);
    }
    if (CopyBytes(from, to, size) != size) return Undone(to, kDeviceError, false);
    Grow(to, static_cast<long long>(size));
    return ShellCopyResult{};
}

}  // namespace plat
