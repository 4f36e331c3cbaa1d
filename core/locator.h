// Finding the game: the registry key the game's installer writes, the check
// that the folder holds the texture archive, and the path rule
// MechPath & MechSep & "resource\textures.mw4" that every game file follows.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/platform.h"

namespace core {

inline std::string MechPath;  // the game folder exactly as the registry gives it
inline std::string MechSep;   // "\" when MechPath needs one before a relative path
inline std::string CDPath;    // the game's CD path; only its being non-empty matters

inline const char* const kGameKey = "Software\\Microsoft\\Microsoft Games\\Mechwarrior Vengeance";

// The game's files the two programs read and write, relative to the game
// folder (their backups: BackupName in backup.h).
inline const char* const kTexturesArchive = "resource\\textures.mw4";
inline const char* const kPropsArchive = "resource\\props.mw4";
inline const char* const kTextureIndexFile = "resource\\textures.inx";  // Vellix's, 444 bytes
inline const char* const kLobbyIndexFile = "resource\\props.inx";       // Vellix's, 74 bytes

// What GetRegistryValue can leave in its output slot.
using RegistryValue = std::variant<std::monostate, std::string, std::uint32_t>;

// Reads one value of an open key; 0 means value was filled (see locator.cpp).
long GetRegistryValue(plat::RegKey key, const std::string& valueName, RegistryValue& value);
// A filled value as text: a number becomes its decimal digits.
std::string RegistryText(const RegistryValue& value);
// True when path names at least one ordinary file; never raises.
bool FileExists(const std::string& path, int attributes = 0);
// MechPath, MechSep and CDPath as at a program's start: no game found.
void ResetLocator();

// Windows' file virtualisation: a program that wrote into the game's folder
// under Program Files without the administrator's rights had its writes
// sent to %LOCALAPPDATA%\VirtualStore\<the folder without its drive>, and the
// game, run the same way, reads those copies instead of its own archives.
// The copies of either archive that exist there.
std::vector<std::string> VirtualStoreCopies();
// Tells the player once a run (OK, information icon) of the copies there
// are, where they are and that they can be removed; the patch, the insert
// and both restores call it, since the game will not show their work
// while a copy is there.
void TellOfVirtualStore();
inline bool VirtualStoreTold = false;
// Sets MechPath, CDPath and MechSep; shows the failure message and returns false.
bool LocateGame();
// What goes between a folder and a relative path: "\" unless the folder,
// trimmed, already ends in one.
std::string SeparatorAfter(const std::string& folder);
// MechPath & MechSep & relative.
std::string GamePath(const std::string& relative);
// Leading and trailing spaces removed (the system's Trim: spaces only).
std::string TrimSpaces(const std::string& text);

}  // namespace core
