// Morrent, the archive patcher: its shared state and its commands, each one
// a handler of the window frmMorrent.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/platform/platform.h"

namespace morrent {

inline std::string TempPath;  // TEMP exactly as it comes
inline std::string TempSep;   // "\" unless TempPath (trimmed) ends in one
// Where the placeholder pack was found: "blob.blb" in the current folder, or
// beside the program (started from a shortcut without "Start in", from the
// Start menu or another folder).
inline std::string PackPath = "blob.blb";
// The pack's path, or empty when it is in neither place.
std::string FindPack();
// The bytes of the piece ReadPlaceholder read last.
inline std::vector<std::uint8_t> PlaceholderBytes;
// True while a pass rebuilds an archive: the hot spots start nothing then.
inline bool PassRunning = false;

std::string ProgramCaption();  // "Morrent [2.0.0]"

// Every global of Morrent, and those of the core it uses, as at the program's
// start: for runs of the commands one after another in one process.
void ResetState();

// Caption, TEMP test and game test; ends the program (core::EndProgram),
// after its message, when either fails.
void Startup();

// The union of the box picture's non-magenta pixels, one rectangle per run;
// empty (handle 0) when there is none.
plat::Region MakeWindowRegion(const plat::PictureBox& picture);

enum class HotSpot { Patch, Restore, Quit, Drag };
HotSpot HitTest(double x, double y);
// A mouse press on Picture1 at (x, y): runs the hot spot's command or starts
// a drag. Returns false when the window must close (QUIT, or a command that
// ended the program).
bool MouseDown(double x, double y);
// A key pressed on the window (a virtual-key code): the first letters of the
// hot spots' labels, P (patch), R (restore) and Q (quit), and Esc (quit), with
// the guards of the mouse. Returns false when the window must close.
bool KeyDown(int virtualKey);

void ReadPlaceholder(int piece);
// What became of a placeholder.
enum class Placeholder {
    Loaded,
    NotAPicture,  // the piece is no 512x512 picture
    TempFull,     // the TEMP folder's drive had no room for its temporary picture
};
// Loads piece for placeholder j through its temporary picture into Picture2
// and leaves the 512x512 picture, top row first, in work (when Loaded); the
// temporary picture is gone in every case.
Placeholder LoadPlaceholder(int piece, int j, core::ImageBuffer& work);
void PatchCommand();    // cmdPatch
void RestoreCommand();  // cmdRestore

}  // namespace morrent
