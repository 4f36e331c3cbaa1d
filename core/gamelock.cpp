#include "gamelock.h"

#include "backup.h"
#include "locator.h"
#include "platform/error.h"
#include "program.h"

namespace core {

namespace {
// About a second in all, as for the other files a scanner may hold.
constexpr int kAttempts = 10;
constexpr int kWaitMs = 100;
}  // namespace

GameLock::~GameLock() {
    if (!file_) return;
    // Removed through the handle that holds it: no other window can take
    // the file between its removal and its release. A lock that cannot be
    // removed stays empty, and is taken over by the next command.
    try {
        file_->DeleteOnClose();
    } catch (const Error&) {
    }
    try {
        file_->Close();
    } catch (const Error&) {
    }
}

bool GameLock::TryTake() {
    if (file_) return true;
    const std::string path = GamePath(kGameLockFile);
    for (int attempt = 1;; ++attempt) {
        try {
            file_ = std::make_unique<BinFile>(path, OpenMode::CreateExclusive);
            return true;
        } catch (const Error& e) {
            // Refused, and nobody holds it: a folder that takes no new file
            // (or a lock someone made read-only, put right once).
            if (e.number == err::PathFileAccess && attempt == 1 && FileExists(path, kAnyFile)) {
                try {
                    SetAttributesNormal(path);
                } catch (const Error&) {
                }
                continue;
            }
            if (e.number != err::PermissionDenied || !plat::HeldOpen(path)) return true;
            if (attempt == kAttempts) return false;
        }
        plat::Sleep(kWaitMs);
    }
}

bool GameLock::Take() {
    if (TryTake()) return true;
    plat::SetHourglass(false);
    Say("Another Vellix or Morrent window is changing the archives now, so nothing was written.\n"
        "Wait until it has finished, then try again.",
        plat::kMbCritical);
    return false;
}

}  // namespace core
