// The running program's name, and the one way a program's commands run and
// end it: the place per command where an unexpected error is shown, and the
// one way a command ends its program.
#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"

namespace core {

// The title of every message box that has no title of its own ("Vellix" or
// "Morrent"). Each program sets it first thing.
inline std::string ProgramName;

// A message box titled with the program's name; returns the button pressed.
int Say(const std::string& text, unsigned style = plat::kMbOk);

// A program's version numbers (from its version resource, or the build).
struct Version {
    int major = 0, minor = 0, revision = 0;
};
// The window caption both programs show: "Name [major.minor.revision]".
std::string VersionCaption(const std::string& name, const Version& version);

// Raised by a command (or a start-up) that ends its program, after the
// message that says why: RunCommand catches it, and the program's window
// closes.
struct EndProgram {};

// Runs one command of a program (a window event, or the start-up). An
// unexpected error (core::Error, or running out of memory) is shown as
// "Run-time error 'N':" and its description, with the default pointer back.
// False when the program must end: after an EndProgram, or an error shown.
bool RunCommand(const std::function<void()>& command);

}  // namespace core
