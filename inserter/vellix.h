// Vellix, the skin inserter: its shared state and its commands. Each command
// is one handler of the window frmVellix; RunCommand runs one and decides
// whether the program goes on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/image.h"

namespace vellix {

inline core::ImageBuffer LoadedImage;  // BitsPerPixel 0: no picture loaded
inline core::ImageBuffer WorkImage;
inline std::int16_t CurrentSlot = 0;   // 9..37 from the end of start-up
inline std::string LastStep;           // what the insert was doing, for its error box

// The window's Load event: caption, game, skin index, slot 9. Ends the
// program (core::EndProgram) when the game is not found.
void Startup();
bool CheckIndex();
void RebuildIndex(const std::string& message);
void SaveIndexFiles();

// Skin menu (2.2).
void SkinClick(int index);
void RefreshPicture();
void DrawImage(plat::PictureBox& box, const core::ImageBuffer& image);

void FileOpen();           // File > Open
// What File > Open does with the file the player chose, for a picture that
// comes another way: given on the command line, dropped on the window.
void OpenPicture(const std::string& path);
// After the start-up: the first argument, when there is one, is opened.
void OpenPictureFromCommandLine(const std::vector<std::string>& arguments);
void InsertSkin();         // Edit > Insert Skin
bool TexturesPatched();
bool PropsPatched();
void RestoreOriginal();    // Edit > Restore to Original

// Every global of Vellix, and those of the core it uses, as at the program's
// start: for runs of the commands one after another in one process.
void ResetState();

}  // namespace vellix
