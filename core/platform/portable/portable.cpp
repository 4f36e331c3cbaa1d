// The portable layer as a whole: one reset for the tests, each module's own.
#include "../portable.h"

namespace plat::portable {

void Reset() {
    ResetRegistry();
    ResetWindow();
    ResetShell();
    ResetFaults();
    ResetRecord();
    RemovedFiles.clear();
    ProgramFolderGiven.clear();
}

}  // namespace plat::portable
