/*
 * Finds the game folder through the registry and builds game paths from it, keeping the result in
 * the shared MechPath, MechSep and CDPath. LocateGame reads "EXE Path" and "CDPath" with
 * GetRegistryValue, then sets MechSep, which GamePath needs before any path is built.
 * VirtualStoreCopies derives the virtual store folder from MechPath, and TellOfVirtualStore uses
 * VirtualStoreTold so that it speaks at most once until ResetLocator clears it.
 */
#include "locator.h"

#include <cctype>
#include <vector>

#include "binfile.h"
#include "program.h"

namespace core {

// Only spaces are removed, not tabs; text of nothing but spaces gives an empty string, and "  a b
// " gives "a b".
std::string TrimSpaces(const std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

namespace {
constexpr long kMoreData = 234;  // ERROR_MORE_DATA
}

// The first query passes no buffer, so it learns only the type and size; a failing code is
// returned at once with value unchanged.
long GetRegistryValue(plat::RegKey key, const std::string& valueName, RegistryValue& value) {
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    long result = plat::QueryRegistryValue(key, valueName, type, nullptr, size);
    if (result != 0) return result;
    if (type == plat::kRegSz) {
        // A size of 0 cannot hold even the terminator: the text buffer cannot be
        // made and the procedure ends with the last code, 0, value unchanged.
        if (size == 0) return result;
        std::vector<char> buffer(size, '\0');
        result = plat::QueryRegistryValue(key, valueName, type, buffer.data(), size);
        // The value may have grown since the first call, and a multi-byte code
        // page (UTF-8) may count it otherwise than it was first reported: the
        // read is made again with the size the last call asked for.
        for (int retry = 0; retry < 4 && result == kMoreData && size > buffer.size(); ++retry) {
            buffer.assign(size, '\0');
            result = plat::QueryRegistryValue(key, valueName, type, buffer.data(), size);
        }
        if (result == 0) {
            // The reported size counts the terminator: "C:\MW4" comes back as 7 bytes and is kept
            // as 6 characters.
            std::size_t length = size > 0 ? size - 1 : 0;
            if (length > buffer.size()) length = buffer.size();
            value = std::string(buffer.data(), length);
        } else {
            // After a failed read the slot is emptied, so a stale value is never left behind.
            value = std::monostate{};
        }
        return result;
    }
    if (type == plat::kRegDword) {
        std::uint8_t bytes[4] = {};
        size = 4;
        result = plat::QueryRegistryValue(key, valueName, type, bytes, size);
        if (result == 0) value = GetU32(bytes);
        return result;
    }
    // Any other value type gives -1 and leaves value as it was.
    return -1;
}

std::string RegistryText(const RegistryValue& value) {
    if (auto text = std::get_if<std::string>(&value)) return *text;
    if (auto number = std::get_if<std::uint32_t>(&value)) return std::to_string(*number);
    return {};
}

bool FileExists(const std::string& path, int attributes) {
    if (path.empty()) return false;
    try {
        // Any exception from the search counts as no file.
        return plat::FindMatch(path, attributes);
    } catch (...) {
        return false;
    }
}

std::string SeparatorAfter(const std::string& folder) {
    const std::string trimmed = TrimSpaces(folder);
    return !trimmed.empty() && trimmed.back() == '\\' ? "" : "\\";
}

std::string GamePath(const std::string& relative) { return MechPath + MechSep + relative; }

void ResetLocator() {
    MechPath.clear();
    MechSep.clear();
    CDPath.clear();
    VirtualStoreTold = false;
}

std::vector<std::string> VirtualStoreCopies() {
    std::vector<std::string> copies;
    const std::string local = plat::GetEnvironment("LOCALAPPDATA");
    // Only a folder on a drive has a place in the store: "C:\Games\MW4" is kept
    // under "VirtualStore\Games\MW4".
    const bool onADrive = MechPath.size() >= 3 && std::isalpha(static_cast<unsigned char>(MechPath[0])) &&
                          MechPath[1] == ':' && MechPath[2] == '\\';
    if (local.empty() || !onADrive) return copies;
    // The drive letter, colon and backslash are dropped: "C:\Games\MW4" becomes
    // LOCALAPPDATA\VirtualStore\Games\MW4.
    const std::string folder = local + SeparatorAfter(local) + "VirtualStore\\" + MechPath.substr(3);
    for (const char* archive : {kTexturesArchive, kPropsArchive}) {
        const std::string copy = folder + SeparatorAfter(folder) + archive;
        // Hidden and system files are matched too, so such copies are still found.
        if (FileExists(copy, plat::kAttrHidden | plat::kAttrSystem)) copies.push_back(copy);
    }
    return copies;
}

void TellOfVirtualStore() {
    if (VirtualStoreTold) return;
    const std::vector<std::string> copies = VirtualStoreCopies();
    if (copies.empty()) return;
    // The flag is set only once copies are found, so a later call in the same run still checks
    // again.
    VirtualStoreTold = true;
    std::string list;
    for (const std::string& c : copies) list += c + "\n";
    Say("Windows keeps a copy of the game's archives for programs run without the administrator's rights, "
        "and the game reads this copy instead of its own:\n" +
            list +
            "The changes are made to the game's own archives, so the game will not show them while the copy is "
            "there. Delete the copy, then start the game.",
        plat::kMbInformation);
}

bool LocateGame() {
    plat::RegistryKey key;
    if (plat::OpenRegistryKey(plat::kHkeyLocalMachine, kGameKey, plat::kGameKeyAccess, key) == 0) {
        RegistryValue exePath, cdPath;
        // A failed read leaves an empty string, which the check below turns into the failure
        // message; a number value becomes its digits.
        MechPath = GetRegistryValue(key.handle, "EXE Path", exePath) == 0 ? RegistryText(exePath) : "";
        CDPath = GetRegistryValue(key.handle, "CDPath", cdPath) == 0 ? RegistryText(cdPath) : "";
        key.Close();
    } else {
        MechPath.clear();
    }
    if (MechPath.empty() || CDPath.empty()) {
        Say("Problem getting Mechwarrior Path!", plat::kMbCritical);
        return false;
    }
    // MechSep must be set before GamePath is called on the next line.
    MechSep = SeparatorAfter(MechPath);
    if (!FileExists(GamePath(kTexturesArchive), 0)) {
        Say("Mechwarrior path is invalid!", plat::kMbCritical);
        return false;
    }
    return true;
}

}  // namespace core
