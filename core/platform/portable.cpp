// The portable platform layer: real files through the C library and
// std::filesystem, BMP decoding by stb_image, JPEG decoding by libjpeg-turbo;
// the registry and the player's answers come from portable.h.
#include "portable.h"

#include <csetjmp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <jpeglib.h>
#include <jerror.h>
#include <unistd.h>

#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "error.h"
#include "picture_rule.h"
#include "stdio_files.h"

namespace fs = std::filesystem;

namespace plat {

// ---- the picture box -------------------------------------------------------
struct PictureBoxImpl {
    // Dimensions in pixels; ResizeBox and LoadPicture size dib to PaddedRow(width) * height bytes,
    // and the other picture functions index it with that stride.
    int width = 0, height = 0;
    // Set by LoadPicture, DrawDIBits and SetBoxPicture, cleared by ClearPicture; ResizeBox leaves
    // it unchanged even though it wipes the image.
    bool hasPicture = false;
    std::vector<std::uint8_t> dib;  // persistent image: bottom row first, padded rows
};

// The implementation object is created here once, so box.impl() always has an object to return.
PictureBox::PictureBox() : impl_(std::make_unique<PictureBoxImpl>()) {}
PictureBox::~PictureBox() = default;

namespace portable {
namespace {
// One stored value: the type tag passed to SetRegistryValue and the bytes that QueryRegistryValue
// hands back unchanged.
struct RegistryEntry {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};
// Windows compares key and value names without regard to case.
std::map<std::string, std::map<std::string, RegistryEntry>> g_registry;
// Entries are added by OpenRegistryKey and removed by CloseRegistryKey or Reset; OpenRegistryKeys
// reports how many remain.
std::map<RegKey, std::string> g_openKeys;  // handle -> key name
// Handles start at 1 and only grow until Reset, so 0 is never issued and a closed handle is not
// reused before then.
RegKey g_nextKey = 1;
// Empty means DriveRoot falls back to the environment or the default folder.
std::string g_driveRoot;
// Filled by ShowMessage; answers are consumed front first, and copies are recorded by
// ShellFileCopy.
std::vector<MessageRecord> g_messages;
std::deque<int> g_answers;
std::vector<ShellCopyRecord> g_copies;

// Only ASCII A to Z are lowered; other bytes, including non-ASCII letters, must match exactly.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Precedence: a folder given to SetDriveRoot, then MW4_DRIVE_ROOT when set and not empty, then
// /tmp/mw4-drives; read on every call, so a later environment change takes effect unless a folder
// was set.
std::string DriveRoot() {
    if (!g_driveRoot.empty()) return g_driveRoot;
    const char* env = std::getenv("MW4_DRIVE_ROOT");
    return env && *env ? env : "/tmp/mw4-drives";
}
}  // namespace

// Both names are lowered when stored, matching the lowered lookups in OpenRegistryKey and
// QueryRegistryValue; an existing value is replaced along with its type.
void SetRegistryValue(const std::string& key, const std::string& name, std::uint32_t type,
                      const std::vector<std::uint8_t>& data) {
    g_registry[Lower(key)][Lower(name)] = RegistryEntry{type, data};
}

// A terminating zero byte is appended, so "abc" is stored as 4 bytes and a query reports size 4.
void SetRegistryText(const std::string& key, const std::string& name, const std::string& text) {
    std::vector<std::uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    SetRegistryValue(key, name, kRegSz, data);
}

// Open handles survive: a later query through one finds no values and returns 2.
void ClearRegistry() { g_registry.clear(); }

void SetDriveRoot(const std::string& hostFolder) { g_driveRoot = hostFolder; }

// A drive-letter path maps to a folder named by the lowercase letter under the drive root, so with
// the default root "D:\Data\x.txt" becomes /tmp/mw4-drives/d/Data/x.txt; a single leading
// backslash goes under c; UNC and relative paths get no prefix, only slashes; the case of the rest
// is kept.
std::string HostPath(const std::string& systemPath) {
    std::string p = systemPath;
    std::string prefix;
    if (p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' &&
        (p[2] == '\\' || p[2] == '/')) {
        prefix = DriveRoot() + "/" + char(std::tolower(static_cast<unsigned char>(p[0]))) + "/";
        p = p.substr(3);
    } else if (!p.empty() && p[0] == '\\' && (p.size() < 2 || p[1] != '\\')) {
        prefix = DriveRoot() + "/c/";  // the root of the current drive, taken as C:
        p = p.substr(1);
    }
    for (char& c : p)
        if (c == '\\') c = '/';
    return prefix + p;
}

// References, so callers can queue answers and read the records in place.
std::vector<MessageRecord>& Messages() { return g_messages; }
std::deque<int>& Answers() { return g_answers; }
std::vector<ShellCopyRecord>& ShellCopies() { return g_copies; }

// Returns messages, answers, copies, the registry, handles, hooks and failure counters to their
// starting values; the drive root, the main window, picture boxes and regions are left as they
// are.
void Reset() {
    g_messages.clear();
    g_answers.clear();
    g_copies.clear();
    g_registry.clear();
    g_openKeys.clear();
    g_nextKey = 1;
    DefaultYesNoAnswer = kIdYes;
    OnMessage = nullptr;
    OnPendingMessages = nullptr;
    ShellCopyLimit = -1;
    ShellCopyFails = false;
    // Injected compares these with a count that is at least 1, so 0 disables both failing and
    // killing.
    FileOperations = FailAt = KillAt = 0;
    FailError = core::err::DiskFull;
    FreeBytesGiven = -1;
    RemovedFiles.clear();
    HourglassShown = false;
    PendingMessageRounds = 0;
}

// The pointer refers to the box's own vector, so later loads, resizes and draws show through it
// while the box lives.
BoxPixels Pixels(const PictureBox& box) {
    return BoxPixels{box.impl().width, box.impl().height, &box.impl().dib};
}
bool HasPicture(const PictureBox& box) { return box.impl().hasPicture; }

}  // namespace portable

// ---- registry ----------------------------------------------------------------
long OpenRegistryKey(std::uint32_t root, const std::string& subKey, std::uint32_t, RegistryKey& key) {
    key.Close();
    if (root != kHkeyLocalMachine) return 2;
    auto it = portable::g_registry.find(portable::Lower(subKey));
    if (it == portable::g_registry.end()) return 2;  // ERROR_FILE_NOT_FOUND
    key.handle = portable::g_nextKey++;
    // The lowered name from the map is stored, so later queries need no lowering of the key.
    portable::g_openKeys[key.handle] = it->first;
    return 0;
}

// Follows the Windows size protocol: null data reports the size needed and succeeds; a short
// buffer gets the size and 234 with nothing copied; otherwise the bytes are copied and size set
// exactly, so a 4-byte text value asked with size 2 yields 234 and size 4.
long QueryRegistryValue(RegKey key, const std::string& name, std::uint32_t& type, void* data,
                   std::uint32_t& size) {
    const auto open = portable::g_openKeys.find(key);
    if (open == portable::g_openKeys.end()) return 6;  // ERROR_INVALID_HANDLE
    // operator[] is used, so a key emptied by ClearRegistry is recreated empty instead of
    // throwing, and the lookup below returns 2.
    auto& values = portable::g_registry[open->second];
    auto it = values.find(portable::Lower(name));
    if (it == values.end()) return 2;
    const auto& entry = it->second;
    type = entry.type;
    const auto needed = std::uint32_t(entry.data.size());
    if (data == nullptr) {
        size = needed;
        return 0;
    }
    if (size < needed) {
        size = needed;
        return 234;  // ERROR_MORE_DATA
    }
    std::memcpy(data, entry.data.data(), needed);
    size = needed;
    return 0;
}

// Unknown or already closed handles are ignored.
void CloseRegistryKey(RegKey key) { portable::g_openKeys.erase(key); }

namespace portable {
std::size_t OpenRegistryKeys() { return g_openKeys.size(); }
}

// ---- files -------------------------------------------------------------------
namespace {
// Read-only means the path exists and its owner write bit is clear; a failing status call counts
// as not read-only.
bool ReadOnly(const fs::path& p) {
    std::error_code ec;
    auto st = fs::status(p, ec);
    return !ec && fs::exists(st) && (st.permissions() & fs::perms::owner_write) == fs::perms::none;
}

// Names starting with a dot, other than "." and "..", count as hidden.
bool Hidden(const fs::path& p) {
    std::string name = p.filename().string();
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

// Windows-style wildcards, without regard to case.
bool WildMatch(const char* pattern, const char* name) {
    // A '*' tries every remaining tail of the name, from the full tail down to the empty one:
    // "*.TXT" against "a.txt" fails on "a.txt" and succeeds on ".txt".
    for (; *pattern; ++pattern) {
        if (*pattern == '*') {
            for (const char* n = name;; ++n) {
                if (WildMatch(pattern + 1, n)) return true;
                if (!*n) return false;
            }
        }
        // Pattern characters remain but the name has ended.
        if (!*name) return false;
        if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) !=
                                   std::tolower(static_cast<unsigned char>(*name)))
            return false;
        ++name;
    }
    // Succeeds only when pattern and name end together, so "a?" does not match "abc".
    return *name == 0;
}

// Directories match only when the attributes hold the bit 16; hidden files need the bit 2; other
// files always match; an error from is_directory counts as not a directory.
bool Matches(const fs::directory_entry& entry, int attributes) {
    std::error_code ec;
    if (entry.is_directory(ec)) return (attributes & 16) != 0;
    if (Hidden(entry.path()) && (attributes & 2) == 0) return false;
    return true;
}

// Counts one file operation; ends the process at KillAt, and answers true
// when this one is to fail.
bool Injected() {
    // One counter covers every wrapped file call and ShellFileCopy; _exit ends the process at
    // once, running no destructors and not flushing stdio buffers.
    const long long n = ++portable::FileOperations;
    if (n == portable::KillAt) _exit(portable::kKilledExitCode);
    return n == portable::FailAt;
}

// Raises the same messages the real failures use below; DiskFull carries no path.
[[noreturn]] void RaiseInjected(const std::string& path) {
    switch (portable::FailError) {
        case core::err::DiskFull: core::Raise(core::err::DiskFull, "Disk full");
        case core::err::PermissionDenied: core::Raise(core::err::PermissionDenied, "Permission denied: " + path);
        case core::err::FileNotFound: core::Raise(core::err::FileNotFound, "File not found: " + path);
        default: core::Raise(portable::FailError, "Path/File access error: " + path);
    }
}
}  // namespace

// fseeko and ftello take off_t, so offsets are not limited to long.
int stdio::Seek64(std::FILE* file, std::int64_t offset, int whence) { return fseeko(file, off_t(offset), whence); }
std::int64_t stdio::Tell64(std::FILE* file) { return ftello(file); }

// Checks run in order: injected failure, a directory at the path, a read-only target for writing
// modes, then fopen. ReadWrite keeps existing content or creates the file; Create always
// truncates.
std::FILE* OpenFile(const std::string& path, OpenMode mode) {
    if (Injected()) RaiseInjected(path);
    const fs::path host = portable::HostPath(path);
    std::error_code ec;
    if (fs::is_directory(host, ec)) core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
    const bool exists = fs::exists(host, ec);
    if (mode != OpenMode::Read && exists && ReadOnly(host))
        core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
    std::FILE* f = nullptr;
    // Cleared so a leftover errno cannot choose the error when fopen fails without setting it.
    errno = 0;
    switch (mode) {
        case OpenMode::Read: f = std::fopen(host.c_str(), "rb"); break;
        case OpenMode::ReadWrite:
            f = std::fopen(host.c_str(), exists ? "r+b" : "w+b");
            break;
        case OpenMode::Create: f = std::fopen(host.c_str(), "w+b"); break;
    }
    if (f) return f;
    // A missing file when reading is FileNotFound; a missing entry when writing means the folder
    // is absent, so PathNotFound.
    if (errno == ENOENT && mode == OpenMode::Read) core::Raise(core::err::FileNotFound, "File not found: " + path);
    if (errno == ENOENT) core::Raise(core::err::PathNotFound, "Path not found: " + path);
    if (errno == ENOSPC) core::Raise(core::err::DiskFull, "Disk full");
    if (errno == EACCES || errno == EPERM || errno == EROFS) core::Raise(core::err::PermissionDenied, "Permission denied: " + path);
    core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
}

// Counts no file operation. Wildcards are honoured only in the last path part: without them the
// exact entry is checked, with them the parent folder is scanned. An unreadable folder gives
// false, but an error during the scan raises.
bool FindMatch(const std::string& path, int attributes) {
    const fs::path host = portable::HostPath(path);
    const std::string pattern = host.filename().string();
    std::error_code ec;
    if (pattern.find_first_of("*?") == std::string::npos) {
        fs::directory_entry entry(host, ec);
        if (ec || !entry.exists(ec)) return false;
        return Matches(entry, attributes);
    }
    fs::path folder = host.parent_path();
    // A bare pattern such as "*.dat" has no parent, so the working directory is scanned.
    if (folder.empty()) folder = ".";
    fs::directory_iterator it(folder, ec), end;
    if (ec) return false;
    for (; it != end; it.increment(ec)) {
        if (ec) core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
        if (WildMatch(pattern.c_str(), it->path().filename().c_str()) && Matches(*it, attributes))
            return true;
    }
    return false;
}

// The injected failure is counted before the read is handed to stdio::Read.
std::size_t FileRead(std::FILE* file, void* data, std::size_t count, const std::string& path) {
    if (Injected()) RaiseInjected(path);
    return stdio::Read(file, data, count, path);
}

void FileWrite(std::FILE* file, const void* data, std::size_t count, const std::string& path) {
    if (Injected()) RaiseInjected(path);
    stdio::Write(file, data, count, path);
}

// On an injected failure the file is still closed before raising, so callers must not use it
// afterwards either way.
void FileClose(std::FILE* file, const std::string& path) {
    if (Injected()) {
        std::fclose(file);  // what was buffered is lost, as on a full disk
        RaiseInjected(path);
    }
    stdio::Close(file, path);
}

// fflush moves the C library's buffer to the system, then fsync pushes it to the device; errno is
// cleared so a failure report reflects this call.
void FileFlushToDisk(std::FILE* file, const std::string& path) {
    if (Injected()) RaiseInjected(path);
    errno = 0;
    if (std::fflush(file) != 0) stdio::WriteFailed(path);
    if (fsync(fileno(file)) != 0) stdio::AccessFailed(path);
}

// std::rename on POSIX replaces an existing target in one step; the read-only check is made first
// because rename would not refuse it.
void ReplaceWith(const std::string& from, const std::string& to) {
    if (Injected()) RaiseInjected(to);
    const fs::path hostTo = portable::HostPath(to);
    // Windows refuses to replace a read-only file.
    if (ReadOnly(hostTo)) core::Raise(core::err::PermissionDenied, "Permission denied: " + to);
    if (std::rename(portable::HostPath(from).c_str(), hostTo.c_str()) != 0) stdio::AccessFailed(to);
}

std::uint64_t FreeBytes(const std::string& folder) {
    // A non-negative FreeBytesGiven overrides the real query.
    if (portable::FreeBytesGiven >= 0) return std::uint64_t(portable::FreeBytesGiven);
    std::error_code ec;
    const fs::space_info info = fs::space(portable::HostPath(folder), ec);
    // A failed query reports the largest value, so space checks pass rather than refuse.
    return ec ? UINT64_MAX : std::uint64_t(info.available);
}

// Only the owner write bit is added; other permission bits are unchanged.
void SetAttributesNormal(const std::string& path) {
    if (Injected()) RaiseInjected(path);
    const fs::path host = portable::HostPath(path);
    std::error_code ec;
    if (!fs::exists(host, ec)) core::Raise(core::err::FileNotFound, "File not found: " + path);
    fs::permissions(host, fs::perms::owner_write, fs::perm_options::add, ec);
    if (ec) core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
}

// Only regular files can be removed; a directory or missing path raises FileNotFound. The path is
// recorded as given, not as the host path.
void RemoveFile(const std::string& path) {
    if (Injected()) RaiseInjected(path);
    const fs::path host = portable::HostPath(path);
    std::error_code ec;
    if (!fs::is_regular_file(host, ec)) core::Raise(core::err::FileNotFound, "File not found: " + path);
    if (ReadOnly(host)) core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
    if (!fs::remove(host, ec) || ec) core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
    portable::RemovedFiles.push_back(path);
}

// An unset variable and an empty one both give "".
std::string GetEnvironment(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? v : "";
}

// ---- the shell's file copy ------------------------------------------------------
void ShellFileCopy(WindowHandle owner, const std::string& fromList, const std::string& toList,
                   const std::string& title) {
    // Recorded before anything else, so even a copy made to fail shows up in ShellCopies.
    portable::g_copies.push_back({owner, fromList, toList, title});
    // The lists hold one path each, up to the first NUL.
    const fs::path from = portable::HostPath(fromList.c_str());
    const fs::path to = portable::HostPath(toList.c_str());
    std::error_code ec;
    // With ShellCopyFails nothing is copied and no file operation is counted.
    if (portable::ShellCopyFails) return;
    // Shares the counter with Injected. At FailAt or KillAt half the source is written: a
    // 1000-byte file leaves 500 bytes. FailAt returns there; KillAt first extends the target to
    // full length, zero-filled, then exits.
    const long long n = ++portable::FileOperations;
    if (n == portable::KillAt || n == portable::FailAt) {
        const std::uintmax_t size = fs::file_size(from, ec);
        if (ec) return;
        std::FILE* in = std::fopen(from.c_str(), "rb");
        std::FILE* out = std::fopen(to.c_str(), "wb");
        if (in && out) {
            std::vector<char> half(std::size_t(size / 2));
            const std::size_t got = std::fread(half.data(), 1, half.size(), in);
            std::fwrite(half.data(), 1, got, out);
        }
        if (out) std::fclose(out);
        if (in) std::fclose(in);
        if (n == portable::FailAt) return;  // the shell's own dialog tells of it
        fs::resize_file(to, size, ec);      // sized first, then killed
        _exit(portable::kKilledExitCode);
    }
    // A negative limit means a full copy over any existing target, with errors swallowed.
    if (portable::ShellCopyLimit < 0) {
        // Failures are the shell's to report; the caller never learns of them.
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        return;
    }
    // Otherwise at most ShellCopyLimit bytes go across in 64 KiB chunks: a limit of 100000 copies
    // 65536 then 34464 bytes; a limit of 0 leaves an empty target.
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return;
    std::FILE* out = std::fopen(to.c_str(), "wb");
    if (out) {
        std::vector<char> buffer(1 << 16);
        long long left = portable::ShellCopyLimit;
        while (left > 0) {
            std::size_t want = std::size_t(std::min<long long>(left, (long long)buffer.size()));
            std::size_t got = std::fread(buffer.data(), 1, want, in);
            if (got == 0) break;
            std::fwrite(buffer.data(), 1, got, out);
            left -= (long long)got;
        }
        std::fclose(out);
    }
    std::fclose(in);
}

// ---- message boxes and pointer ------------------------------------------------------
namespace {
// 0 until SetMainWindow is called.
WindowHandle g_mainWindow = 0;
}
void SetMainWindow(WindowHandle window) { g_mainWindow = window; }
WindowHandle MainWindow() { return g_mainWindow; }

// Each call is recorded and passed to OnMessage before an answer is chosen. Queued answers are
// taken in order whatever the style; with none queued, a style whose low four bits equal 4 gets
// DefaultYesNoAnswer and any other gets kIdOk.
int ShowMessage(const std::string& text, unsigned style, const std::string& title) {
    portable::g_messages.push_back({text, style, title});
    if (portable::OnMessage) portable::OnMessage(portable::g_messages.back());
    const bool yesNo = (style & 0xF) == 4;
    if (!portable::g_answers.empty()) {
        int answer = portable::g_answers.front();
        portable::g_answers.pop_front();
        return answer;
    }
    return yesNo ? portable::DefaultYesNoAnswer : kIdOk;
}

void SetHourglass(bool on) { portable::HourglassShown = on; }

// Each round is counted and the hook runs, so a hook can change state in the middle of an
// operation.
void ProcessPendingMessages() {
    ++portable::PendingMessageRounds;
    if (portable::OnPendingMessages) portable::OnPendingMessages();
}

// ---- picture boxes --------------------------------------------------------------
namespace {
// Every picture function uses this stride for the box's 24-bit image, keeping LoadPicture,
// ResizeBox, GetBoxDIBits, DrawDIBits and BoxPixel in agreement.
std::size_t PaddedRow(int width) { return DibRowBytes(width, 24); }

// Decoded top row first, 3 bytes a pixel in red, green, blue order.
struct Decoded {
    // rgb holds width * height * 3 bytes once a decoder succeeds.
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// mgr is the first member, so cinfo->err, which points at it, can be cast back to the whole struct
// to reach jump.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// Never returns: control goes back to the setjmp in DecodeJpeg, which destroys the decompressor
// and reports false.
void JpegFail(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// A progressive file can hold any number of scans, each a pass over the
// whole picture: real ones have about ten.
constexpr int kMaxJpegScans = 100;
// What libjpeg may allocate for its own buffers (a progressive 4096 x 4096
// picture needs about 100 MB); beyond it the file is refused.
constexpr long kMaxJpegMemory = 128L << 20;

// libjpeg calls this while decoding; once the scan number passes kMaxJpegScans the decode is
// abandoned through JpegFail.
void JpegProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans)
        JpegFail(cinfo);
}

// Plain C state only between setjmp and longjmp: nothing here has a destructor
// that the jump could skip, except the output vector, resized before the jump.
bool DecodeJpeg(const std::vector<std::uint8_t>& bytes, Decoded& out) {
    jpeg_decompress_struct cinfo{};
    JpegError error{};
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegFail;
    // Messages are discarded, so libjpeg prints nothing.
    error.mgr.output_message = [](j_common_ptr) {};
    // A file whose data end before its picture does (the file ends, or a
    // marker comes first) is refused: libjpeg would fill the rest with grey,
    // at the full cost of decoding it, so a few hundred bytes could cost as
    // much as the largest picture.
    error.mgr.emit_message = [](j_common_ptr c, int level) {
        // Negative levels are warnings; only these two are turned into failures, all others pass
        // silently.
        if (level < 0 && (c->err->msg_code == JWRN_JPEG_EOF || c->err->msg_code == JWRN_HIT_MARKER)) JpegFail(c);
    };
    // setjmp returns 0 on the way in and nonzero after JpegFail, so every libjpeg failure below
    // lands here; out may then hold partial rows, but false is returned.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Limits libjpeg's memory manager, so oversized buffer requests fail through error_exit.
    cinfo.mem->max_memory_to_use = kMaxJpegMemory;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = JpegProgress;
    cinfo.progress = &progress;
    // Decodes straight from bytes, which must stay alive until the end of this function.
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    // RGB output is requested; any result with other than 3 components is refused below.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const int w = int(cinfo.output_width), h = int(cinfo.output_height);
    // Dimensions are checked only after start_decompress, before any pixel buffer is reserved.
    if (cinfo.output_components != 3 || !core::picture_rule::SizeFits(w, h)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    out.width = w;
    out.height = h;
    // The buffer grows with the rows decoded, so that a file that declares a
    // large picture and ends early costs no more than the rows it holds.
    const std::size_t rowBytes = std::size_t(w) * 3, total = rowBytes * std::size_t(h);
    out.rgb.clear();
    while (cinfo.output_scanline < cinfo.output_height) {
        const std::size_t at = out.rgb.size();
        if (at + rowBytes > out.rgb.capacity())
            out.rgb.reserve(std::min(total, std::max(2 * out.rgb.capacity(), 64 * rowBytes)));
        out.rgb.resize(at + rowBytes);
        JSAMPROW row = out.rgb.data() + at;
        // One row at a time is written directly into the vector's bytes.
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool DecodeBmp(const std::vector<std::uint8_t>& bytes, Decoded& out) {
    int w = 0, h = 0, channels = 0;
    // The header is read first so the size check happens before stb allocates the pixels.
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels)) return false;
    if (!core::picture_rule::SizeFits(w, h)) return false;
    // Asking for 3 channels makes the output RGB whatever the file holds.
    stbi_uc* rgb = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 3);
    if (!rgb) return false;
    out.width = w;
    out.height = h;
    // Copied into out so the stb buffer can be freed here.
    out.rgb.assign(rgb, rgb + std::size_t(w) * std::size_t(h) * 3);
    stbi_image_free(rgb);
    return true;
}

}  // namespace

// Reads the whole file, checks it with PictureFitsLoader, then chooses the decoder from the first
// bytes; any other start, or a failed decode, raises InvalidPicture and leaves the box untouched.
// On success the box takes the picture's size.
void LoadPicture(PictureBox& box, const std::string& path) {
    const std::vector<std::uint8_t> bytes = stdio::ReadWholeFile(path);
    if (!core::PictureFitsLoader(bytes.data(), bytes.size())) core::Raise(core::err::InvalidPicture, "Invalid picture");
    Decoded picture;
    bool ok = false;
    // By content, as the system's loader does: never by the file's name.
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') ok = DecodeBmp(bytes, picture);
    else if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        ok = DecodeJpeg(bytes, picture);
    if (!ok) core::Raise(core::err::InvalidPicture, "Invalid picture");
    PictureBoxImpl& b = box.impl();
    b.width = picture.width;
    b.height = picture.height;
    b.hasPicture = true;
    const std::size_t stride = PaddedRow(picture.width);
    // Filled with zeros first, so row padding stays zero.
    b.dib.assign(stride * std::size_t(picture.height), 0);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* src = picture.rgb.data() + std::size_t(y) * std::size_t(picture.width) * 3;
        // Rows are flipped: with height 3, picture row 0 lands in stored row 2.
        std::uint8_t* dst = b.dib.data() + std::size_t(picture.height - 1 - y) * stride;
        for (int x = 0; x < picture.width; ++x) {
            // Red and blue swap, since the box stores blue, green, red.
            dst[x * 3] = src[x * 3 + 2];
            dst[x * 3 + 1] = src[x * 3 + 1];
            dst[x * 3 + 2] = src[x * 3];
        }
    }
}

// The size is kept, so BoxInnerWidth and BoxInnerHeight still report it; the image becomes zeros.
void ClearPicture(PictureBox& box) {
    PictureBoxImpl& b = box.impl();
    b.hasPicture = false;
    std::fill(b.dib.begin(), b.dib.end(), 0);
}

int BoxInnerWidth(const PictureBox& box) { return box.impl().width; }
int BoxInnerHeight(const PictureBox& box) { return box.impl().height; }

// Negative sizes become 0; an unchanged size returns early and keeps the image, while any change
// clears it to zeros and leaves hasPicture as it was.
void ResizeBox(PictureBox& box, int width, int height) {
    PictureBoxImpl& b = box.impl();
    if (width == b.width && height == b.height) return;
    b.width = std::max(width, 0);
    b.height = std::max(height, 0);
    b.dib.assign(PaddedRow(b.width) * std::size_t(b.height), 0);
}

// Copies whole padded rows in stored order, bottom row first, up to min(lines, height); the buffer
// must hold that many strides; the last argument is ignored and lines of 0 or less copy nothing.
void GetBoxDIBits(const PictureBox& box, int lines, std::uint8_t* bits, std::uint8_t*) {
    const PictureBoxImpl& b = box.impl();
    const std::size_t stride = PaddedRow(b.width);
    const int rows = std::min(lines, b.height);
    if (rows > 0) std::memcpy(bits, b.dib.data(), stride * std::size_t(rows));
}

void DrawDIBits(PictureBox& box, int width, int height, const std::uint8_t* bits,
                const std::uint8_t* info) {
    PictureBoxImpl& b = box.impl();
    // Bit depth is the little-endian 16-bit value at bytes 14 and 15 of info.
    const int depth = info[14] | info[15] << 8;
    const bool topDown = (info[11] & 0x80) != 0;  // a negative height: rows stored top row first
    const std::size_t boxStride = PaddedRow(b.width);
    // Source rows are sized as 24-bit only for depth 24 and as 8-bit for every other depth.
    const std::size_t srcStride = DibRowBytes(width, depth == 24 ? 24 : 8);
    // Drawing is clipped to the smaller of source and box in each direction, starting at the
    // picture's top left.
    const int rows = std::min(height, b.height), cols = std::min(width, b.width);
    for (int y = 0; y < rows; ++y) {
        // Picture row y (0 = top) comes from the source in its declared order and
        // lands in the box's bottom-up image.
        const std::uint8_t* src = bits + std::size_t(topDown ? y : height - 1 - y) * srcStride;
        std::uint8_t* dst = b.dib.data() + std::size_t(b.height - 1 - y) * boxStride;
        for (int x = 0; x < cols; ++x) {
            // 24-bit bytes are copied as stored; 8-bit pixels index the color table at info + 40,
            // 4 bytes an entry, taking its first three; other depths change no pixels yet still
            // set hasPicture below.
            if (depth == 24) {
                std::memcpy(dst + x * 3, src + x * 3, 3);
            } else if (depth == 8) {
                const std::uint8_t* c = info + 40 + src[x] * 4;
                dst[x * 3] = c[0];
                dst[x * 3 + 1] = c[1];
                dst[x * 3 + 2] = c[2];
            }
        }
    }
    b.hasPicture = true;
}

// ---- window regions ----------------------------------------------------------
namespace {
// A region is a list of rectangles; their union is the region. Handles start at 1 and are never
// reused.
std::map<RegionHandle, std::vector<portable::Rect>> g_regions;
RegionHandle g_nextRegion = 1;
}

std::uint32_t BoxPixel(const PictureBox& box, int x, int y) {
    const PictureBoxImpl& b = box.impl();
    // Outside the box the answer is 0xFFFFFFFF.
    if (x < 0 || y < 0 || x >= b.width || y >= b.height) return 0xFFFFFFFF;
    const std::uint8_t* p = b.dib.data() + std::size_t(b.height - 1 - y) * PaddedRow(b.width) + std::size_t(x) * 3;
    // Stored blue, green, red become a value with red in the low byte: stored bytes 0x10, 0x20,
    // 0x30 give 0x00102030.
    return std::uint32_t(p[2]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[0]) << 16;
}

Region CreateRectRegion(int left, int top, int right, int bottom) {
    // LiveRegions counts regions created and not yet deleted.
    ++portable::LiveRegions;
    g_regions[g_nextRegion] = {portable::Rect{left, top, right, bottom}};
    return Region(g_nextRegion++);
}

void CombineRegionOr(const Region& target, const Region& other) {
    // The union is kept as the two lists joined, overlaps included; at() throws std::out_of_range
    // for an unknown handle, and the other region keeps its own list.
    auto& rects = g_regions.at(target.handle);
    const auto& more = g_regions.at(other.handle);
    rects.insert(rects.end(), more.begin(), more.end());
}

void DeleteRegion(RegionHandle region) {
    // Only a handle still present lowers the count, so deleting twice counts once.
    if (g_regions.erase(region)) --portable::LiveRegions;
}

namespace portable {
// Throws std::out_of_range for an unknown or deleted handle.
const std::vector<Rect>& RegionRects(RegionHandle region) { return g_regions.at(region); }

// pixels are top row first, 3 bytes each, copied without reordering into the bottom-up rows, so
// they must already be in the box's blue, green, red order and hold width * height * 3 bytes.
void SetBoxPicture(PictureBox& box, int width, int height, const std::vector<std::uint8_t>& pixels) {
    ResizeBox(box, width, height);
    PictureBoxImpl& b = box.impl();
    for (int y = 0; y < height; ++y)
        std::memcpy(b.dib.data() + std::size_t(height - 1 - y) * PaddedRow(width),
                    pixels.data() + std::size_t(y) * std::size_t(width) * 3, std::size_t(width) * 3);
    b.hasPicture = true;
}
}  // namespace portable

}  // namespace plat
