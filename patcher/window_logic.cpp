// Start-up, the window's shape, the hot spots and the restore command.
#include "core/archive.h"
#include "core/backup.h"
#include "core/binfile.h"
#include "core/gamelock.h"
#include "core/journal.h"
#include "core/locator.h"
#include "core/platform/error.h"
#include "core/program.h"
#include "core/skins.h"
#include "patcher/morrent.h"
#include "patcher/view.h"

namespace morrent {

std::string ProgramCaption() {
    return core::VersionCaption("Morrent", view::ProgramVersion());
}

void ResetState() {
    core::ResetLocator();
    core::ResetArchive();
    core::ResetSkins();
    core::ProgramName = "Morrent";
    TempPath.clear();
    TempSep.clear();
    PackPath = "blob.blb";
    PlaceholderBytes.clear();
    PassRunning = false;
}

void Startup() {
    view::SetCaption(ProgramCaption());
    TempPath = plat::GetEnvironment("TEMP");
    TempSep = core::SeparatorAfter(TempPath);
    const std::string probe = TempPath + TempSep + "test.out";
    try {
        core::BinFile file(probe, core::OpenMode::ReadWrite);
        file.Close();
    } catch (...) {
        plat::ShowMessage("Your Temp path is invalid!\nFix it!", plat::kMbOk, TempPath);
        throw core::EndProgram{};
    }
    plat::RemoveFile(probe);
    if (!core::LocateGame()) throw core::EndProgram{};
    // An insert Vellix could not finish is finished here too (or told of,
    // and kept).
    core::FinishJournalAtStart();
}

plat::Region MakeWindowRegion(const plat::PictureBox& picture) {
    constexpr std::uint32_t kMagenta = 0xFF00FF;  // red 255, blue 255 (0x00BBGGRR)
    const int w = plat::BoxInnerWidth(picture), h = plat::BoxInnerHeight(picture);
    plat::Region result;
    for (int y = 0; y < h; ++y) {
        int start = -1;
        for (int x = 0; x <= w; ++x) {
            // Column w, beyond the picture, is always outside: every run closes.
            const bool outside = x == w || plat::BoxPixel(picture, x, y) == kMagenta;
            if (!outside) {
                if (start < 0) start = x;
                continue;
            }
            if (start < 0) continue;
            plat::Region r = plat::CreateRectRegion(start, y, x, y + 1);
            start = -1;
            if (!result)
                result = std::move(r);
            else
                plat::CombineRegionOr(result, r);  // r is deleted as it goes out of scope
        }
    }
    return result;
}

HotSpot HitTest(double x, double y) {
    // Inclusive bounds, tested in this order.
    if (x >= 240 && x <= 315 && y >= 90 && y <= 110) return HotSpot::Patch;
    if (x >= 230 && x <= 325 && y >= 120 && y <= 140) return HotSpot::Restore;
    if (x >= 245 && x <= 310 && y >= 155 && y <= 175) return HotSpot::Quit;
    return HotSpot::Drag;
}

bool MouseDown(double x, double y) {
    const HotSpot spot = HitTest(x, y);
    if (spot == HotSpot::Drag) {
        view::StartDrag();
        return true;
    }
    // While a pass runs (a press handled between its entries), the hot spots
    // start nothing and QUIT does not close the window.
    if (PassRunning) return true;
    switch (spot) {
        case HotSpot::Patch: return core::RunCommand(PatchCommand);
        case HotSpot::Restore: return core::RunCommand(RestoreCommand);
        default: return false;  // QUIT: close without asking
    }
}

bool KeyDown(int virtualKey) {
    constexpr int kEscape = 0x1B;
    if (PassRunning) return true;  // as for the mouse: nothing starts during a pass
    switch (virtualKey) {
        case 'P': return core::RunCommand(PatchCommand);
        case 'R': return core::RunCommand(RestoreCommand);
        case 'Q':
        case kEscape: return false;
        default: return true;
    }
}

void RestoreCommand() {
    if (!core::HasBackup(core::kTexturesArchive)) {
        core::Say(core::MechPath + core::MechSep + "textures.mw4b is missing can't restore!");
        return;
    }
    if (!core::HasBackup(core::kPropsArchive)) {
        core::Say(core::MechPath + core::MechSep + "props.mw4b is missing can't restore!");
        return;
    }
    // A backup that is cut short, damaged or held by another program is never
    // copied over an archive.
    for (const char* name : {core::kTexturesArchive, core::kPropsArchive}) {
        const core::Soundness soundness = core::CheckArchive(core::GamePath(core::BackupName(name)));
        if (soundness != core::Soundness::Whole) {
            core::ShowBackupNotWhole(name, soundness);
            return;
        }
    }
    if (plat::ShowMessage("Restore from backup?", plat::kMbYesNoWarning, "Are you sure?") == plat::kIdNo) return;
    core::TellOfVirtualStore();
    core::GameLock lock;
    if (!lock.Take()) return;
    if (!core::FinishJournal()) return;
    core::RemoveLeftovers();
    if (!core::EnoughRoomToRestore()) return;
    // Each copy is checked and says so when it was not made; the props
    // archive follows only a restored textures archive, so that the two
    // stay a pair.
    if (core::RestoreFile(core::kTexturesArchive, view::Handle()))
        core::RestoreFile(core::kPropsArchive, view::Handle());
}

}  // namespace morrent
