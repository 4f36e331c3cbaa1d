// Edit > Restore to Original: both backups copied back over the archives.
#include "core/backup.h"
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

    bool restored = true;
    // Each archive on its own: a missing backup is told of and the other one
    // is still restored; a damaged one is never copied over its archive; a
    // copy counts only when the archive then holds the backup's bytes.
    const auto restore = [&restored](const char* name, const char* missing) {
        const std::string backup = core::GamePath(core::BackupName(name));
        if (!core::FileExists(backup, 0)) {
            core::Say(missing, plat::kMbCritical);
            return false;
        }
        if (!core::ArchiveIsWhole(backup)) {
            core::ShowBackupNotWhole(name);
            return restored = false;
        }
        view::SetStatus(std::string("Restoring ") + name + " from backup");
        view::RepaintStatus();
        if (!core::RestoreFile(name, view::Handle(), "Restoring")) return restored = false;
        return true;
    };
    restore(core::kTexturesArchive, "Backup texture file doesn't exist!");
    // Only a restored props archive is there to reset: a copy that was not
    // made is told of above and may have left no archive at all.
    if (restore(core::kPropsArchive, "Backup props file doesn't exists!"))
        plat::SetAttributesNormal(core::GamePath(core::kPropsArchive));
    if (!restored) {
        view::SetStatus("Restore failed.");
        view::RepaintStatus();
        return;
    }
    view::SetStatus("Done.");
    view::RepaintStatus();
}

}  // namespace vellix
