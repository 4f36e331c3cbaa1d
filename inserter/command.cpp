#include "core/archive.h"
#include "core/locator.h"
#include "core/program.h"
#include "core/skins.h"
#include "inserter/vellix.h"
#include "inserter/view.h"

namespace vellix {

void CloseWindow() {
    MainWindowClosed = true;
    view::CloseMainWindow();
}

bool RunCommand(const std::function<void()>& command) {
    const bool reported = !core::RunReportingErrors([&] {
        try {
            command();
        } catch (const EndProgram&) {
            MainWindowClosed = true;  // its message has been shown
        }
    });
    if (reported) MainWindowClosed = true;
    return !MainWindowClosed;
}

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
    MainWindowClosed = false;
}

}  // namespace vellix
