#include "backup.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "binfile.h"
#include "error.h"
#include "locator.h"
#include "program.h"

namespace core {

void ShellCopy(const std::string& sourcePath, const std::string& targetPath,
               const std::string& title, plat::WindowHandle ownerWindow) {
    // Lists of one path each, ending in two NULs; the title ends in NULs too.
    std::string from = sourcePath + '\0' + '\0';
    std::string to = targetPath + '\0' + '\0';
    std::string progressTitle = title + '\0' + '\0';
    plat::ShellFileCopy(ownerWindow, from, to, progressTitle);
}

void BackupFile(const std::string& name, plat::WindowHandle ownerWindow) {
    const std::string fullPath = GamePath(name);
    if (!FileExists(fullPath, 0)) {
        plat::ShowMessage("MechPath path is invalid!", plat::kMbCritical, ProgramName);
        return;
    }
    ShellCopy(fullPath, fullPath + "b", "Backing Up", ownerWindow);
}

void RestoreFile(const std::string& name, plat::WindowHandle ownerWindow) {
    const std::string fullPath = GamePath(name);
    if (!FileExists(fullPath + "b", 0)) {
        plat::ShowMessage("MechPath path is invalid!", plat::kMbCritical, ProgramName);
        return;
    }
    ShellCopy(fullPath + "b", fullPath, "Backing Up", ownerWindow);
}

bool SameFiles(const std::string& a, const std::string& b) {
    try {
        BinFile first(a, OpenMode::Read), second(b, OpenMode::Read);
        std::uint64_t left = first.Size();
        if (second.Size() != left) return false;
        constexpr std::size_t kBlock = 1 << 20;
        std::vector<std::uint8_t> x(kBlock), y(kBlock);
        while (left > 0) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(left, kBlock));
            if (first.Read(x.data(), n) != n || second.Read(y.data(), n) != n) return false;
            if (std::memcmp(x.data(), y.data(), n) != 0) return false;
            left -= n;
        }
        return true;
    } catch (const Error&) {
        return false;
    }
}

}  // namespace core
