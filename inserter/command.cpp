#include "core/archive.h"
#include "core/locator.h"
#include "core/program.h"
#include "core/skins.h"
#include "inserter/vellix.h"

namespace vellix {

void ResetState() {
    core::ProgramName = "Vellix";
    core::MechPath = core::MechSep = core::CDPath = "";
    core::Header = {};
    core::Directory.clear();
    for (auto& slot : core::TextureIndex) slot.fill(0);
    core::LobbyIndex.fill(0);
    LoadedImage = {};
    WorkImage = {};
    CurrentSlot = 0;
    LastStep.clear();
}

}  // namespace vellix
