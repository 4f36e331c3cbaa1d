// The thin layer between the system and the Windows services it uses. Two
// implementations exist: win32.cpp calls the real Windows functions,
// portable.cpp stands in for them on other systems (real files,
// real picture decoding; only the player's answers and the registry's values
// are supplied from outside, see portable.h). The build links one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace plat {

using WindowHandle = std::uintptr_t;

// ---- registry ------------------------------------------------------------
using RegKey = std::uintptr_t;
constexpr std::uint32_t kHkeyLocalMachine = 0x80000002;
constexpr std::uint32_t kKeyRead = 0x20019;
constexpr std::uint32_t kKeyWow64_32Key = 0x0200;
// The game's installer is a 32-bit program, so on 64-bit Windows its key lives
// in the registry's 32-bit view. A 32-bit build reads there by itself (WoW64
// redirects it) and asks for plain KEY_READ; a 64-bit build names that view.
constexpr std::uint32_t kGameKeyAccess = sizeof(void*) == 8 ? kKeyRead | kKeyWow64_32Key : kKeyRead;
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegDword = 4;

void CloseRegistryKey(RegKey key);  // RegCloseKey

// An open registry key, closed when it goes out of scope, however the scope
// is left (as 7-Zip's CKey); handle is 0 while no key is open.
struct RegistryKey {
    RegKey handle = 0;
    RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey() { Close(); }
    void Close() {
        if (handle) CloseRegistryKey(std::exchange(handle, 0));
    }
};

// RegOpenKeyExA(root, subKey, 0, access, &key.handle), after closing any key
// that key held; returns its result code.
long OpenRegistryKey(std::uint32_t root, const std::string& subKey, std::uint32_t access, RegistryKey& key);
// RegQueryValueExA(key, name, nullptr, &type, data, &size); data may be null.
long QueryRegistryValue(RegKey key, const std::string& name, std::uint32_t& type, void* data,
                   std::uint32_t& size);

// ---- files ---------------------------------------------------------------
enum class OpenMode {
    Read,       // existing file, reading only
    ReadWrite,  // reading and writing; created when missing, never shortened
    Existing,   // reading and writing a file that is there: never created (53 when missing)
    Create,     // a new, empty file for writing (an existing one is cut to 0)
    // Held alone: no other open of the file, by this program or another,
    // succeeds while it is open (CreateFileA with share mode 0, and the
    // right to delete the file through the handle); 70 when another open
    // of it is there. The file an insert is about to finish, and the lock
    // of a command that writes, are held so.
    Exclusive,        // reading and writing a file that is there (53 when missing)
    CreateExclusive,  // a new, empty file (an existing one, held by no one, cut to 0)
};
// Opens a file; raises core::Error when it cannot.
std::FILE* OpenFile(const std::string& path, OpenMode mode);
// 64-bit positions in an open file (the C library's own are 32-bit on
// Windows); each raises the access error (75) naming path when it fails.
void FileSeek(std::FILE* file, std::uint64_t offset, const std::string& path);
std::uint64_t FileTell(std::FILE* file, const std::string& path);
std::uint64_t FileSize(std::FILE* file, const std::string& path);  // keeps the position
// The directory search behind FileExists: true when at least one name matches
// the path (wildcards allowed in its last part) under the attribute mask; 0
// matches ordinary files (read-only and archived ones too), never hidden or
// system files or folders; kAttrHidden and kAttrSystem admit those too.
// Raises core::Error on an invalid name or medium.
constexpr int kAttrHidden = 2;
constexpr int kAttrSystem = 4;
constexpr int kAttrDirectory = 16;  // admits folders
bool FindMatch(const std::string& path, int attributes);
// What a BinFile does with its open file; the platform carries them out so
// that the portable layer can stand in for failing disks. Read returns the
// bytes read (fewer at the end; raises on a read error); Write raises on a
// failure (61 for a full disk); Close flushes and closes, raising when the
// flush fails; FlushToDisk asks the system to put the file's bytes on the
// medium (before a rename makes them the archive).
std::size_t FileRead(std::FILE* file, void* data, std::size_t count, const std::string& path);
void FileWrite(std::FILE* file, const void* data, std::size_t count, const std::string& path);
void FileClose(std::FILE* file, const std::string& path);
void FileFlushToDisk(std::FILE* file, const std::string& path);
// Hands what the C library holds of the file's writes to the system (fflush),
// as one write of its own; raises as FileWrite does.
void FileFlush(std::FILE* file, const std::string& path);
// Removes a file opened Exclusive or CreateExclusive through its own handle
// (SetFileInformationByHandle with FileDispositionInfo): no other program
// can take the file between the decision and the removal. The name is gone
// once the file is closed, which the caller does next. Raises, with the file
// still there and open, when the system refuses.
void FileDeleteOnClose(std::FILE* file, const std::string& path);
// Gives the file at from the name to, replacing a file of that name in one
// step (MoveFileExA with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH):
// at every moment the name holds either the old file or the new one, and the
// new name is on the disk when it returns. Both names in one folder. Raises
// when it cannot (70 when another program holds either file).
void ReplaceWith(const std::string& from, const std::string& to);
// Gives the file at from the name to only while no file bears that name
// (MoveFileExA with MOVEFILE_WRITE_THROUGH alone), on the disk when it
// returns. False, with both files as they were, when one does; raises as
// ReplaceWith on any other failure.
bool RenameToFreeName(const std::string& from, const std::string& to);
// Free bytes for the caller on the drive that holds folder
// (GetDiskFreeSpaceExA); false when the drive cannot be asked.
bool TryFreeBytes(const std::string& folder, std::uint64_t& bytes);
// The same, the largest number when it cannot be learnt: the room checks
// then let the command go on, and a full disk is told by the write itself.
inline std::uint64_t FreeBytes(const std::string& folder) {
    std::uint64_t bytes = 0;
    return TryFreeBytes(folder, bytes) ? bytes : UINT64_MAX;
}
// True when another program has the file open, whatever it shares with
// others: an open for reading that shares nothing is refused with a sharing
// violation (CreateFileA, share mode 0). Tells which of two files a failed
// rename was held up by; false for a missing file.
bool HeldOpen(const std::string& path);
// Attributes to normal (clears read-only, hidden, system, archive).
void SetAttributesNormal(const std::string& path);
void RemoveFile(const std::string& path);  // raises when the file cannot be deleted
std::string GetEnvironment(const std::string& name);
// The folder that holds the running program (GetModuleFileNameA, read into a
// buffer that grows until the whole path fits), without a separator at its
// end; empty when it cannot be learnt.
std::string ProgramFolder();
// Waits that many milliseconds (a lock held by a virus scanner or the search
// indexer clears within about a second).
void Sleep(int milliseconds);

// ---- the shell's file copy -------------------------------------------------
// SHFileOperationA with FO_COPY and FOF_NOCONFIRMATION; from and to are lists
// ending in two NULs, title ends in a NUL. The shell tells the player of its
// own failures; what it answered is returned for the caller to find the cause.
// A copy that fails or is cancelled may leave no target at all: the shell
// deletes what it had written.
struct ShellCopyResult {
    int code = 0;          // SHFileOperationA's result: 0 when the copy was made
    bool aborted = false;  // fAnyOperationsAborted: the player pressed Cancel
};
ShellCopyResult ShellFileCopy(WindowHandle owner, const std::string& fromList, const std::string& toList,
                              const std::string& title);

// ---- message boxes and pointer ---------------------------------------------
constexpr unsigned kMbOk = 0;
constexpr unsigned kMbCritical = 16;
constexpr unsigned kMbYesNoWarning = 52;
constexpr unsigned kMbYesNoInformation = 68;
constexpr unsigned kMbInformation = 64;
constexpr int kIdOk = 1;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

// Owner of the message boxes and shell windows: the program's main window.
void SetMainWindow(WindowHandle window);
WindowHandle MainWindow();
int ShowMessage(const std::string& text, unsigned style, const std::string& title);
// The hourglass over all of the program's windows (true) or the default arrow.
void SetHourglass(bool on);
// Lets the program's window handle the messages waiting for it.
void ProcessPendingMessages();

// ---- picture boxes ---------------------------------------------------------
// Device-independent bitmaps, as GetDIBits and StretchDIBits take them.
// Bytes of one row: every row starts at a multiple of 4 bytes.
constexpr std::size_t DibRowBytes(int width, int bitsPerPixel) {
    return (std::size_t(width > 0 ? width : 0) * std::size_t(bitsPerPixel) + 31) / 32 * 4;
}
// The 40-byte BITMAPINFOHEADER at the start of info: its size, width, height
// (negative: rows stored top row first), one plane, the depth, no
// compression; the other fields zero.
inline void PutDibHeader(std::uint8_t* info, int width, int height, int bitsPerPixel) {
    const auto put = [info](int at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) info[at + i] = std::uint8_t(value >> (8 * i));
    };
    for (int i = 0; i < 40; ++i) info[i] = 0;
    put(0, 40, 4);
    put(4, std::uint32_t(width), 4);
    put(8, std::uint32_t(height), 4);
    put(12, 1, 2);
    put(14, std::uint32_t(bitsPerPixel), 2);
}

// A picture box with a persistent image and a device context, sized to the
// picture loaded into it, measuring in pixels, without a border.
struct PictureBoxImpl;
class PictureBox {
public:
    PictureBox();
    ~PictureBox();
    PictureBox(const PictureBox&) = delete;
    PictureBox& operator=(const PictureBox&) = delete;
    PictureBoxImpl& impl() { return *impl_; }
    const PictureBoxImpl& impl() const { return *impl_; }

private:
    std::unique_ptr<PictureBoxImpl> impl_;
};

// The layers hold and draw pixels only: pictures are decoded by the core
// (core/decoders.h), which hands the box their rows through ResizeBox and
// DrawDIBits.
// Removes the picture; the box keeps its size.
void ClearPicture(PictureBox& box);
int BoxInnerWidth(const PictureBox& box);
int BoxInnerHeight(const PictureBox& box);
// Sets the inner size (a new, black persistent image of that size).
void ResizeBox(PictureBox& box, int width, int height);
// GetDIBits(box dc, box image, 0, lines, bits, info, DIB_RGB_COLORS); info is
// a 1064-byte BITMAPINFO; rows arrive bottom row first, each padded to 4 bytes.
void GetBoxDIBits(const PictureBox& box, int lines, std::uint8_t* bits, std::uint8_t* info);
// StretchDIBits(box dc, 0, 0, w, h, 0, 0, w, h, bits, info, DIB_RGB_COLORS,
// SRCCOPY) into the persistent image, then shows it.
void DrawDIBits(PictureBox& box, int width, int height, const std::uint8_t* bits,
                const std::uint8_t* info);

// ---- window regions ----------------------------------------------------------
using RegionHandle = std::uintptr_t;  // 0: no region
// The colour of pixel (x, y) of the box's persistent image, as 0x00BBGGRR
// (GetPixel); outside the image, CLR_INVALID (0xFFFFFFFF).
std::uint32_t BoxPixel(const PictureBox& box, int x, int y);
void DeleteRegion(RegionHandle region);  // DeleteObject

// A region the program owns, deleted when it goes out of scope unless
// Release has handed it on (to SetWindowRgn, after which the system owns it).
struct Region {
    RegionHandle handle = 0;
    Region() = default;
    explicit Region(RegionHandle h) : handle(h) {}
    Region(Region&& other) noexcept : handle(std::exchange(other.handle, 0)) {}
    Region& operator=(Region&& other) noexcept {
        if (this != &other) {
            Reset();
            handle = std::exchange(other.handle, 0);
        }
        return *this;
    }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    ~Region() { Reset(); }
    void Reset() {
        if (handle) DeleteRegion(std::exchange(handle, 0));
    }
    RegionHandle Release() { return std::exchange(handle, 0); }
    explicit operator bool() const { return handle != 0; }
};

// CreateRectRgn(left, top, right, bottom): right and bottom exclusive.
Region CreateRectRegion(int left, int top, int right, int bottom);
// CombineRgn(target, target, other, RGN_OR).
void CombineRegionOr(const Region& target, const Region& other);

}  // namespace plat
