/*
 * Runs a program's commands under one error net and titles its message boxes with ProgramName.
 * RunCommand turns an exception from a command into a run-time error box through ShowRunTimeError,
 * or into a silent false for EndProgram.
 */
#include "core/program.h"

#include <new>

#include "core/platform/error.h"
#include "core/platform/platform.h"

namespace core {

namespace {
void ShowRunTimeError(int number, const std::string& description) {
    // The pointer goes back to the arrow first, so the error box never appears under an hourglass
    // a command left on.
    plat::SetHourglass(false);
    Say("Run-time error '" + std::to_string(number) + "':\n\n" + description, plat::kMbCritical);
}
}  // namespace

int Say(const std::string& text, unsigned style) { return plat::ShowMessage(text, style, ProgramName); }

std::string VersionCaption(const std::string& name, const Version& v) {
    return name + " [" + std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.revision) + "]";
}

bool RunCommand(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const EndProgram&) {
        // Its message has been shown.
    } catch (const Error& e) {
        ShowRunTimeError(e.number, e.what());
    } catch (const std::bad_alloc&) {
        ShowRunTimeError(err::OutOfMemory, "Out of memory");
    } catch (const std::exception& e) {
        // Any other standard exception is shown with the path/file access number and its own text.
        ShowRunTimeError(err::PathFileAccess, e.what());
    }
    return false;
}

}  // namespace core
