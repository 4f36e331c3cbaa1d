// Edit > Restore to Original: both backups copied back over the archives.
#include "core/backup.h"
#include "core/binfile.h"
#include "core/gamelock.h"
#include "core/journal.h"
#include "core/locator.h"
#include "core/platform/platform.h"
#include "core/program.h"
#include "inserter/vellix.h"
#include "inserter/view.h"

namespace vellix {

void RestoreOriginal() {
    const int answer = plat::ShowMessage("Restoring may require you to rerun the Morrent!\nDo you wish to continue?",
                                         plat::kMbYesNoInformation, "Continue?");
    if (answer == plat::kIdNo) return;
    core::TellOfVirtualStore();
    core::GameLock lock;
    if (!lock.Take()) return;
    // A stopped insert is finished first: the restore then replaces what it
    // wrote, never half of it.
    if (!core::FinishJournal()) return;
    core::RemoveLeftovers();
    if (!core::EnoughRoomToRestore()) return;
    bool restored = true;
    // Each archive on its own: a missing backup is told of and the other one
    // is still restored; a damaged one, or one another program holds, is
    // never copied over its archive; a copy counts only when the archive then
    // holds the backup's bytes. "Done." only when every archive is restored.
    const auto restore = [&restored](const char* name, const char* missing) {
        const std::string backup = core::GamePath(core::BackupName(name));
        if (!core::FileExists(backup, core::kAnyFile)) {
            core::Say(missing, plat::kMbCritical);
            return restored = false;
        }
        const core::Soundness soundness = core::CheckArchive(backup);
        if (soundness != core::Soundness::Whole) {
            core::ShowBackupNotWhole(name, soundness);
            return restored = false;
        }
        view::SetStatus(std::string("Restoring ") + name + " from backup");
        view::RepaintStatus();
        if (!core::RestoreFile(name, view::Handle(), "Restoring")) return restored = false;
        return true;
    };
    restore(core::kTexturesArchive, "Backup texture file doesn't exist!");
    // Only a restored props archive is there to reset: a copy that was not
    // made left the archive as it was.
    if (restore(core::kPropsArchive, "Backup props file doesn't exists!"))
        core::SetAttributesNormal(core::GamePath(core::kPropsArchive));
    view::SetStatus(restored ? "Done." : "Restore failed.");
    view::RepaintStatus();
}

}  // namespace vellix
