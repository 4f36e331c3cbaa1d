// The fault model of the portable layer: failing and killed operations, the
// drive's size, locks held by other programs, and the clock they clear by.
#include "faults.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "../error.h"
#include "../platform.h"
#include "../portable.h"
#include "internal.h"

namespace plat::portable {

namespace {
long long g_free = -1;   // free bytes when set; negative: the host's drive
long long g_grown = 0;   // bytes added since
std::string g_drive;     // the limited drive's folder (host path); empty: every file
struct Lock {
    long long until;  // clock time it clears; negative: never
    Hold hold;
};
std::map<std::string, Lock> g_locks;  // by host path
std::set<std::string> g_hidden;            // host paths
}  // namespace

// Stored as the host path, the form HiddenByAttribute compares against.
void HideFile(const std::string& path) { g_hidden.insert(HostPath(path)); }

void SetFreeBytes(long long bytes, const std::string& folder) {
    g_free = bytes;
    g_grown = 0;
    g_drive = folder.empty() ? std::string() : HostPath(folder);
}

// The result is clamped at zero: with 100 bytes set and 30 grown, 70 are left. It is -1 when no
// size is set.
long long FreeBytesLeft() { return g_free < 0 ? -1 : std::max(g_free - g_grown, 0LL); }

void LockFile(const std::string& path, long long milliseconds, Hold hold) {
    // The hold clears at the current clock plus milliseconds: at ClockMs 500, a 200 ms hold lasts
    // until 700. Locking the same path again replaces the earlier hold.
    g_locks[HostPath(path)] = Lock{milliseconds < 0 ? -1 : ClockMs + milliseconds, hold};
}

void ResetFaults() {
    FileOperations = FailAt = KillAt = 0;
    FailCount = 1;
    FailError = core::err::DiskFull;
    g_free = -1;
    ClockMs = 0;
    g_grown = 0;
    g_drive.clear();
    g_locks.clear();
    g_hidden.clear();
}

namespace internal {

// Counts this operation. At exactly KillAt the process ends through _exit, so no destructor runs
// and no stdio buffer is flushed. Operations from FailAt through FailAt + FailCount - 1 fail:
// FailAt 5 with FailCount 2 fails operations 5 and 6. FailAt 0 never fails.
bool Injected() {
    const long long n = ++FileOperations;
    if (n == KillAt) _exit(kKilledExitCode);
    return FailAt > 0 && n >= FailAt && n < FailAt + FailCount;
}

// Raises the configured error with a message that fits its code. Codes other than these three get
// the generic access message.
void RaiseInjected(const std::string& path) {
    switch (FailError) {
        case core::err::DiskFull: core::Raise(core::err::DiskFull, "Disk full");
        case core::err::PermissionDenied: core::Raise(core::err::PermissionDenied, "Permission denied: " + path);
        case core::err::FileNotFound: core::Raise(core::err::FileNotFound, "File not found: " + path);
        default: core::Raise(FailError, "Path/File access error: " + path);
    }
}

bool HiddenByAttribute(const fs::path& host) { return g_hidden.count(host.string()) != 0; }

bool Locked(const fs::path& host, Access access) {
    const auto it = g_locks.find(host.string());
    // A hold counts as gone once the clock reaches its until time. A negative until never clears.
    if (it == g_locks.end() || (it->second.until >= 0 && ClockMs >= it->second.until)) return false;
    switch (it->second.hold) {
        case Hold::Exclusive: return true;
        case Hold::SharesReading: return access != Access::Read;
        case Hold::SharesAllButRemoval: return access == Access::Remove;
    }
    return true;
}

void CheckLock(const fs::path& host, const std::string& path, Access access) {
    if (Locked(host, access)) core::Raise(core::err::PermissionDenied, "Permission denied: " + path);
}

// Both paths are made absolute and normalized, and a separator must follow the drive's prefix, so
// /x/tmp2 does not count as inside /x/tmp.
bool OnLimitedDrive(const fs::path& host) {
    if (g_free < 0) return false;
    if (g_drive.empty()) return true;
    const std::string path = fs::absolute(host).lexically_normal().string();
    const std::string drive = fs::absolute(g_drive).lexically_normal().string();
    return path.compare(0, drive.size(), drive) == 0 && (path.size() == drive.size() || path[drive.size()] == '/');
}

// A change that adds no bytes always fits. A growing one must keep the total grown within the free
// bytes set.
bool Fits(const fs::path& host, long long bytes) {
    return !OnLimitedDrive(host) || bytes <= 0 || g_grown + bytes <= g_free;
}

// Negative bytes give space back. Files off the limited drive are not counted.
void Grow(const fs::path& host, long long bytes) {
    if (OnLimitedDrive(host)) g_grown += bytes;
}

}  // namespace internal

}  // namespace plat::portable

namespace plat {
// Only advances the layer's clock and does not wait. A negative or zero value leaves the clock as
// it is.
void Sleep(int milliseconds) { portable::ClockMs += milliseconds > 0 ? milliseconds : 0; }
}  // namespace plat
