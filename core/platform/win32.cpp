// The Win32 platform layer: the real Windows services with the values the
// system passes.
#include "win32.h"

#include <olectl.h>
#include <shellapi.h>

#include <io.h>

#include <cstring>

#include "error.h"
#include "picture_rule.h"
#include "stdio_files.h"

#ifndef _WIN64
// The shell expects the packed 30-byte request on 32-bit Windows.
static_assert(sizeof(SHFILEOPSTRUCTA) == 30, "SHFILEOPSTRUCTA must be packed on 32-bit Windows");
#endif

namespace plat {

// ---- registry ----------------------------------------------------------------
long OpenRegistryKey(std::uint32_t root, const std::string& subKey, std::uint32_t access, RegistryKey& key) {
    // Any key already held is closed before the open; key is given the new handle only when the
    // system answers ERROR_SUCCESS, and the system's code is returned either way.
    key.Close();
    HKEY opened = nullptr;
    // root arrives as a 32-bit number and is widened through uintptr_t to pointer size before it
    // becomes the HKEY the system expects.
    const LONG result = RegOpenKeyExA(reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(root)),
                                      subKey.c_str(), 0, access, &opened);
    if (result == ERROR_SUCCESS) key.handle = reinterpret_cast<RegKey>(opened);
    return result;
}

long QueryRegistryValue(RegKey key, const std::string& name, std::uint32_t& type, void* data,
                   std::uint32_t& size) {
    // s starts as the room in data, in bytes; the system replaces it with the bytes written or,
    // when data is too small, with the bytes the value needs.
    DWORD t = 0, s = size;
    LONG result = RegQueryValueExA(reinterpret_cast<HKEY>(key), name.c_str(), nullptr, &t,
                                   static_cast<BYTE*>(data), &s);
    // type and size are written back whatever the result, so a caller given ERROR_MORE_DATA can
    // grow data to size and ask again.
    type = t;
    size = s;
    return result;
}

void CloseRegistryKey(RegKey key) { RegCloseKey(reinterpret_cast<HKEY>(key)); }

// ---- files -------------------------------------------------------------------
int stdio::Seek64(std::FILE* file, std::int64_t offset, int whence) { return _fseeki64(file, offset, whence); }
// The 64-bit calls let offsets past 2 GiB work, where fseek and ftell take a long, which is 32
// bits on Windows.
std::int64_t stdio::Tell64(std::FILE* file) { return _ftelli64(file); }

std::FILE* OpenFile(const std::string& path, OpenMode mode) {
    // The attributes are read before opening: a folder is refused at once, and whether the file
    // exists picks the mode for an update.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    // Read opens "rb" and never makes a file; Create opens "w+b", emptying or making it; any other
    // mode keeps an existing file's content with "r+b" and makes a missing one with "w+b".
    const char* how = mode == OpenMode::Read ? "rb"
                      : mode == OpenMode::Create ? "w+b"
                      : exists ? "r+b" : "w+b";
    // The last error is cleared so that a failed fopen which leaves no reason of its own falls to
    // the default case, not to an older error.
    SetLastError(0);
    std::FILE* f = std::fopen(path.c_str(), how);
    if (f) return f;
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
            // A writing mode would have made a missing file, so "not found" there means part of
            // the path is missing and is raised as PathNotFound; only reading raises FileNotFound.
            core::Raise(mode == OpenMode::Read ? core::err::FileNotFound : core::err::PathNotFound,
                        "File not found: " + path);
        case ERROR_PATH_NOT_FOUND: core::Raise(core::err::PathNotFound, "Path not found: " + path);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: core::Raise(core::err::DiskFull, "Disk full");
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:  // held open by another program: the game
        case ERROR_LOCK_VIOLATION: core::Raise(core::err::PermissionDenied, "Permission denied: " + path);
        case ERROR_INVALID_NAME: core::Raise(core::err::BadFileName, "Bad file name or number: " + path);
        // Every other reason becomes the general path/file access error.
        default: core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
    }
}

// Reads, writes and closes pass straight to the shared stdio layer, each given path for the
// message of its error.
std::size_t FileRead(std::FILE* file, void* data, std::size_t count, const std::string& path) {
    return stdio::Read(file, data, count, path);
}
void FileWrite(std::FILE* file, const void* data, std::size_t count, const std::string& path) {
    stdio::Write(file, data, count, path);
}
void FileClose(std::FILE* file, const std::string& path) { stdio::Close(file, path); }

void FileFlushToDisk(std::FILE* file, const std::string& path) {
    // errno is cleared so that any value it holds after a failed fflush is fflush's own.
    errno = 0;
    // Two stages in this order: fflush moves the C library's buffer to the system, then
    // FlushFileBuffers moves the system's cache to the disk; flushing the handle first would leave
    // bytes still in the stdio buffer.
    if (std::fflush(file) != 0) stdio::WriteFailed(path);
    // _get_osfhandle answers INVALID_HANDLE_VALUE when the descriptor has no system handle, which
    // is raised as an access failure.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle)) stdio::AccessFailed(path);
}

namespace {
// Maps a failed move to the core error named by the target; never returns.
[[noreturn]] void RenameFailed(DWORD error, const std::string& to) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: core::Raise(core::err::PermissionDenied, "Permission denied: " + to);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: core::Raise(core::err::DiskFull, "Disk full");
        default: stdio::AccessFailed(to);
    }
}
}  // namespace

void ReplaceWith(const std::string& from, const std::string& to) {
    // MOVEFILE_REPLACE_EXISTING lets the move overwrite to; MOVEFILE_WRITE_THROUGH makes the call
    // return only once the move is done on disk.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
    RenameFailed(GetLastError(), to);
}

bool RenameToFreeName(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail, so false tells the
    // caller the name is taken and another can be tried.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
    RenameFailed(error, to);
}

std::uint64_t FreeBytes(const std::string& folder) {
    ULARGE_INTEGER available;
    // The count is the room free to this caller; when it cannot be read UINT64_MAX is answered, so
    // a check against a needed size never reports too little room.
    if (!GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) return UINT64_MAX;
    return available.QuadPart;
}

bool FindMatch(const std::string& path, int attributes) {
    WIN32_FIND_DATAA found;
    const FindHandle search(FindFirstFileA(path.c_str(), &found));
    // FindHandle closes the search on every way out, the raise included.
    if (search.handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // No file, no more files and no path all mean simply no match; any other refusal, such as
        // a malformed pattern, is raised as a bad file name.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ||
            error == ERROR_PATH_NOT_FOUND)
            return false;
        core::Raise(core::err::BadFileName, "Bad file name or number: " + path);
    }
    // The mask admits hidden (2), system (4) and folders (16) only when named.
    const DWORD excluded =
        (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY) & ~DWORD(attributes);
    // Example: attributes 2 gives excluded 4|16 = 20, so a hidden file passes and a folder does
    // not; read-only and archive bits are never excluded.
    bool any = false;
    // The first entry, already filled by FindFirstFileA, is tested before any FindNextFileA; the
    // loop stops at the first match or when the search runs out.
    do {
        if ((found.dwFileAttributes & excluded) == 0) any = true;
    } while (!any && FindNextFileA(search.handle, &found));
    return any;
}

void SetAttributesNormal(const std::string& path) {
    // FILE_ATTRIBUTE_NORMAL clears every other attribute, read-only included.
    if (!SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            core::Raise(core::err::FileNotFound, "File not found: " + path);
        core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
    }
}

void RemoveFile(const std::string& path) {
    if (!DeleteFileA(path.c_str())) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            core::Raise(core::err::FileNotFound, "File not found: " + path);
        core::Raise(core::err::PathFileAccess, "Path/File access error: " + path);
    }
}

namespace {
// The running program's path, however long.
std::string ProgramPath() {
    // The first try has room for MAX_PATH characters.
    std::string path(MAX_PATH, '\0');
    for (;;) {
        // When the path fits, the call answers its length without the terminator; when cut short
        // it answers the buffer's size, so got < size means the whole path. Example: a
        // 300-character path gives 260 at first, then 300 in a 520 buffer.
        const DWORD got = GetModuleFileNameA(nullptr, path.data(), DWORD(path.size()));
        if (got == 0) return {};
        if (got < path.size()) {
            path.resize(got);
            return path;
        }
        // Doubling stops once the buffer reaches 1 << 20 characters, and an empty path is
        // answered.
        if (path.size() >= 1 << 20) return {};
        path.resize(path.size() * 2);  // cut short: try a larger buffer
    }
}
}  // namespace

std::string ProgramFolder() {
    const std::string path = ProgramPath();
    // Either separator counts. Example: "C:\dir\app.exe" gives "C:\dir", with no trailing
    // separator; a path with none gives an empty folder.
    const std::size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

// A zero or negative wait becomes ::Sleep(0), which only gives up the rest of the time slice.
void Sleep(int milliseconds) { ::Sleep(DWORD(milliseconds > 0 ? milliseconds : 0)); }

std::string GetEnvironment(const std::string& name) {
    // Read in UTF-16 and turned into the ANSI code page here: with a multi-byte
    // code page (UTF-8, which the manifest declares) the size that
    // GetEnvironmentVariableA answers is not always in bytes (Wine counts
    // characters), and the value would come back cut short.
    std::wstring wideName(name.size(), L'\0');
    // Each byte of name becomes one UTF-16 unit of the same value, so the name is read as
    // single-byte characters.
    for (std::size_t i = 0; i < name.size(); ++i) wideName[i] = wchar_t(static_cast<unsigned char>(name[i]));
    // Asked with no buffer, the call answers the room needed including the terminator; 0 means
    // there is no such variable.
    const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0) return {};
    std::wstring wide(needed, L'\0');
    const DWORD got = GetEnvironmentVariableW(wideName.c_str(), wide.data(), needed);
    // The second call answers the characters copied without the terminator. Example: "abc" gives
    // needed 4, got 3; got >= needed means the value grew between the calls, and it is dropped
    // rather than read cut short.
    if (got == 0 || got >= needed) return {};
    // Exactly got units are converted, so no terminator is counted and value holds no trailing
    // NUL.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), int(got), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string value(std::size_t(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), int(got), value.data(), bytes, nullptr, nullptr);
    return value;
}

// ---- the shell's file copy ------------------------------------------------------
ShellCopyResult ShellFileCopy(WindowHandle owner, const std::string& fromList, const std::string& toList,
                              const std::string& title) {
    SHFILEOPSTRUCTA op;
    // Zeroing covers the members the assignments below do not name.
    std::memset(&op, 0, sizeof op);
    op.hwnd = reinterpret_cast<HWND>(owner);
    op.wFunc = FO_COPY;
    // The shell reads each list as names each ended by a NUL, the list ended by one more; c_str
    // adds only one, so the caller's string must already end with its own NUL.
    op.pFrom = fromList.c_str();
    op.pTo = toList.c_str();
    // FOF_NOCONFIRMATION answers yes to every overwrite prompt the shell would ask.
    op.fFlags = FOF_NOCONFIRMATION;
    op.fAnyOperationsAborted = FALSE;
    op.hNameMappings = nullptr;
    op.lpszProgressTitle = title.c_str();
    // The shell tells the player of a failure itself; the caller learns what
    // it answered, to name the cause.
    ShellCopyResult result;
    // code is the shell's own answer, 0 on success; aborted is set when the player cancelled part
    // of the copy.
    result.code = SHFileOperationA(&op);
    result.aborted = op.fAnyOperationsAborted != FALSE;
    return result;
}

// ---- message boxes and pointer ------------------------------------------------------
namespace {
// The main window, null until SetMainWindow; message boxes take it as owner.
HWND g_mainWindow = nullptr;
}
void SetMainWindow(WindowHandle window) { g_mainWindow = reinterpret_cast<HWND>(window); }
WindowHandle MainWindow() { return reinterpret_cast<WindowHandle>(g_mainWindow); }

int ShowMessage(const std::string& text, unsigned style, const std::string& title) {
    // A box is owned by the main window only when that window is set and visible; otherwise it has
    // no owner.
    HWND owner = g_mainWindow && IsWindowVisible(g_mainWindow) ? g_mainWindow : nullptr;
    return MessageBoxA(owner, text.c_str(), title.c_str(), style);
}

namespace {
// Remembered so ProcessPendingMessages can put the wait pointer back after dispatched messages,
// and windows can ask HourglassOn when they set the cursor.
bool g_hourglass = false;

// Sets the pointer only when it is another: under Wine every change of the
// pointer makes a new X cursor, each reading the X resources anew.
void ShowPointer(LPCSTR which) {
    // With a null instance LoadCursor answers the shared system cursor, the same handle each time,
    // which is what makes the comparison with GetCursor work.
    HCURSOR cursor = LoadCursor(nullptr, which);
    if (GetCursor() != cursor) SetCursor(cursor);
}
}  // namespace

void SetHourglass(bool on) {
    g_hourglass = on;
    ShowPointer(on ? IDC_WAIT : IDC_ARROW);
}

bool HourglassOn() { return g_hourglass; }

void ProcessPendingMessages() {
    // Called for every entry of a pass, thousands of times a second: the
    // messages are handled every 10 ms at most, still well above what a
    // repaint or a drag needs, since each look costs a round trip to the
    // window system (a costly one under Wine).
    static ULONGLONG last = 0;
    // now - last is the milliseconds since the last pass; the first call always passes, since last
    // starts at 0.
    const ULONGLONG now = GetTickCount64();
    if (now - last < 10) return;
    last = now;
    MSG msg;
    // PM_REMOVE drains every message waiting at this moment, not just one.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // WM_QUIT is posted again so RunMessageLoop's GetMessageA still receives it and ends;
            // the break leaves later messages for that loop.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // A dispatched message may have set another pointer, so the wait pointer is put back.
    if (g_hourglass) ShowPointer(IDC_WAIT);
}

// ---- picture boxes --------------------------------------------------------------
namespace {
const char* const kBoxClass = "MW4PictureBox";

// The box's state is read from GWLP_USERDATA, which is set only after the window exists, so
// messages sent during creation find null and the paint copies nothing.
LRESULT CALLBACK BoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        auto* box = reinterpret_cast<PictureBoxImpl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        // Copies the persistent image 1:1 from the top-left corner; the window is kept the image's
        // size by NewImage.
        if (box && box->dc) BitBlt(dc, 0, 0, box->width, box->height, box->dc, 0, 0, SRCCOPY);
        EndPaint(window, &ps);
        return 0;
    }
    // Answering 1 claims the background is erased, so it is never filled before the full copy in
    // WM_PAINT, which would flicker.
    if (message == WM_ERASEBKGND) return 1;
    // Keys pressed while the box has the focus reach the owner's handling.
    if (message == WM_KEYDOWN) return SendMessageA(GetParent(window), message, wParam, lParam);  // the owner's too
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN) {
        // Presses go to the owner, which decides what they mean.
        POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
        MapWindowPoints(window, GetParent(window), &p, 1);
        return SendMessageA(GetParent(window), message, wParam, MAKELPARAM(p.x, p.y));
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void EnsureDC(PictureBoxImpl& b) {
    // One memory DC per box, made on first need and kept for every later image.
    if (b.dc) return;
    const ScreenDC screen;
    b.dc = CreateCompatibleDC(screen.dc);
}

// A new, empty persistent image of the given size, selected into the box's DC.
void NewImage(PictureBoxImpl& b, int width, int height) {
    EnsureDC(b);
    // The old image is taken out of the DC first, since a bitmap selected into a DC cannot be
    // deleted.
    if (b.image) {
        SelectObject(b.dc, b.previous);
        DeleteObject(b.image);
        b.image = nullptr;
    }
    b.width = width;
    b.height = height;
    // Made compatible with the screen, not with the memory DC, whose default bitmap is monochrome;
    // a size of 0 or less becomes 1 while width and height keep the sizes asked.
    b.image = CreateCompatibleBitmap(ScreenDC().dc, width > 0 ? width : 1, height > 0 ? height : 1);
    // previous keeps the DC's own bitmap, to be put back before the image is deleted or read.
    b.previous = SelectObject(b.dc, b.image);
    RECT all{0, 0, width, height};
    // A new image shows the dialog face colour until something is drawn.
    FillRect(b.dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    // The window follows the image's size without moving or changing its place in the z-order.
    if (b.window) SetWindowPos(b.window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
}

void Show(PictureBoxImpl& b) {
    if (!b.window) return;
    // No erase is asked, and UpdateWindow sends WM_PAINT at once instead of waiting for the queue.
    InvalidateRect(b.window, nullptr, FALSE);
    UpdateWindow(b.window);
}

}  // namespace

PictureBox::PictureBox() : impl_(std::make_unique<PictureBoxImpl>()) {}
PictureBox::~PictureBox() {
    PictureBoxImpl& b = *impl_;
    // The DC's own bitmap goes back in before the DC is deleted, and the image is deleted only
    // after, once out of any DC.
    if (b.dc) {
        if (b.image) SelectObject(b.dc, b.previous);
        DeleteDC(b.dc);
    }
    if (b.image) DeleteObject(b.image);
}

void CreatePictureBoxWindow(PictureBox& box, HWND parent, int x, int y, int id) {
    // The class is registered on the first call only, for the whole process.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = BoxProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kBoxClass;
        RegisterClassA(&wc);
        registered = true;
    }
    PictureBoxImpl& b = box.impl();
    // The window takes the box's present size, 0 by 0 before any image.
    b.window = CreateWindowExA(0, kBoxClass, "", WS_CHILD | WS_VISIBLE, x, y, b.width, b.height,
                               parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleA(nullptr), nullptr);
    // impl_ is held by a unique_ptr, so this address stays the same for the box's whole life.
    SetWindowLongPtrA(b.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&b));
}

void SetBoxBitmap(PictureBox& box, HBITMAP bitmap) {
    BITMAP info{};
    // GetObjectA fills only the size and format of bitmap; the box takes that size.
    GetObjectA(bitmap, sizeof info, &info);
    PictureBoxImpl& b = box.impl();
    NewImage(b, info.bmWidth, info.bmHeight);
    {
        // The braces end Selection before MemoryDC, so bitmap leaves the source DC before that DC
        // is deleted.
        const MemoryDC source(b.dc);
        const Selection selected(source.dc, bitmap);
        BitBlt(b.dc, 0, 0, info.bmWidth, info.bmHeight, source.dc, 0, 0, SRCCOPY);
    }
    b.hasPicture = true;
    Show(b);
}

void DecodePicture(PictureBox& box, const std::uint8_t* bytes, std::size_t size) {
    // OleLoadPicture takes the size as a LONG, so sizes past 0x7FFFFFFF and empty data are
    // refused.
    if (size == 0 || size > 0x7FFFFFFF) core::Raise(core::err::InvalidPicture, "Invalid picture");
    GlobalMemory memory;
    // The loader reads from a stream, and CreateStreamOnHGlobal needs movable global memory; with
    // FALSE below the stream leaves that memory to memory.
    memory.handle = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(size));
    if (!memory.handle) core::Raise(core::err::OutOfMemory, "Out of memory");
    std::memcpy(GlobalLock(memory.handle), bytes, size);
    GlobalUnlock(memory.handle);

    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(memory.handle, FALSE, &stream.p)))
        core::Raise(core::err::OutOfMemory, "Out of memory");
    ComPtr<IPicture> picture;
    // The system's loader recognises the kind of picture by its content.
    if (FAILED(OleLoadPicture(stream.p, LONG(size), FALSE, IID_IPicture,
                              reinterpret_cast<void**>(&picture.p))) || !picture.p)
        core::Raise(core::err::InvalidPicture, "Invalid picture");
    OLE_XSIZE_HIMETRIC hmWidth = 0;
    OLE_YSIZE_HIMETRIC hmHeight = 0;
    picture.p->get_Width(&hmWidth);
    picture.p->get_Height(&hmHeight);
    int width = 0, height = 0;
    {
        const ScreenDC screen;
        // HIMETRIC is hundredths of a millimetre, 2540 to the inch. Example: a width of 2540 at 96
        // dots per inch gives 96 pixels.
        width = MulDiv(hmWidth, GetDeviceCaps(screen.dc, LOGPIXELSX), 2540);
        height = MulDiv(hmHeight, GetDeviceCaps(screen.dc, LOGPIXELSY), 2540);
    }
    // The core's picture rule decides which sizes a box may take.
    if (!core::picture_rule::SizeFits(width, height))
        core::Raise(core::err::InvalidPicture, "Invalid picture");
    PictureBoxImpl& b = box.impl();
    NewImage(b, width, height);
    // Rendered 1:1 into the persistent image; HIMETRIC runs bottom to top.
    if (FAILED(picture.p->Render(b.dc, 0, 0, width, height, 0, hmHeight, hmWidth, -hmHeight,
                                 nullptr)))
        core::Raise(core::err::InvalidPicture, "Invalid picture");
    // Set only after a successful render; every failure above leaves the flag as it was.
    b.hasPicture = true;
    Show(b);
}

void ClearPicture(PictureBox& box) {
    PictureBoxImpl& b = box.impl();
    // Clearing keeps the image and its size; only its pixels return to the face colour.
    if (b.dc && b.image) {
        RECT all{0, 0, b.width, b.height};
        FillRect(b.dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    }
    b.hasPicture = false;
    Show(b);
}

int BoxInnerWidth(const PictureBox& box) { return box.impl().width; }
int BoxInnerHeight(const PictureBox& box) { return box.impl().height; }

void ResizeBox(PictureBox& box, int width, int height) {
    PictureBoxImpl& b = box.impl();
    // An existing image of the same size is kept with its content; any other size makes a new,
    // empty one.
    if (b.image && width == b.width && height == b.height) return;
    NewImage(b, width, height);
}

void GetBoxDIBits(const PictureBox& box, int lines, std::uint8_t* bits, std::uint8_t* info) {
    const PictureBoxImpl& b = box.impl();
    if (!b.dc || !b.image) return;
    // GetDIBits wants the bitmap out of any device context while it reads.
    SelectObject(b.dc, b.previous);
    // lines counts scan lines from the bottom of the image; info is a BITMAPINFO the caller fills,
    // which decides the format written to bits.
    GetDIBits(b.dc, b.image, 0, UINT(lines), bits, reinterpret_cast<BITMAPINFO*>(info),
              DIB_RGB_COLORS);
    // The image goes back into the DC so painting and drawing continue.
    SelectObject(b.dc, b.image);
}

void DrawDIBits(PictureBox& box, int width, int height, const std::uint8_t* bits,
                const std::uint8_t* info) {
    PictureBoxImpl& b = box.impl();
    // Without a DC a new image of the given size is made first; otherwise the bits go into the
    // present image, clipped to its size.
    if (!b.dc) NewImage(b, width, height);
    // Same source and target size, so the bits are copied 1:1.
    StretchDIBits(b.dc, 0, 0, width, height, 0, 0, width, height, bits,
                  reinterpret_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS, SRCCOPY);
    b.hasPicture = true;
    Show(b);
}

void RegisterMainClass(const char* name, WNDPROC procedure, int iconId, HBRUSH background) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    // The icon comes from this program's own resources, by iconId.
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(iconId));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

void CentreOnWorkArea(HWND window) {
    RECT frame{};
    GetWindowRect(window, &frame);
    // The monitor the program was started on: the one its starter named (a
    // shortcut on a second screen), else the one under the pointer.
    STARTUPINFOA start{};
    start.cb = sizeof start;
    GetStartupInfoA(&start);
    HMONITOR on = nullptr;
    constexpr DWORD kUseMonitor = 0x400;  // STARTF_USEMONITOR: hStdOutput names the monitor
    if (start.dwFlags & kUseMonitor) on = reinterpret_cast<HMONITOR>(start.hStdOutput);
    if (!on) {
        POINT pointer{};
        GetCursorPos(&pointer);
        on = MonitorFromPoint(pointer, MONITOR_DEFAULTTOPRIMARY);
    }
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // When the chosen monitor cannot be read, the window's own monitor is tried; failing both, the
    // window stays where it is.
    if (!GetMonitorInfoA(on, &monitor) &&
        !GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor))
        return;
    const RECT& work = monitor.rcWork;
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // Example: a work area 1920 wide and a window 800 wide gives left 560; a window 2000 wide
    // gives -40, which the test below raises to the work area's left edge.
    int left = work.left + (work.right - work.left - width) / 2;
    int top = work.top + (work.bottom - work.top - height) / 2;
    // Larger than the work area: the caption stays on it, to drag by.
    if (left < work.left) left = work.left;
    if (top < work.top) top = work.top;
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::vector<std::string> CommandLineArguments() {
    std::vector<std::string> arguments;
    int count = 0;
    // The array is split as the shell splits a command line; entry 0 is the program itself,
    // skipped by starting at 1, and LocalFree releases the whole array.
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return arguments;
    for (int i = 1; i < count; ++i) {
        // Into the code page the ...A calls take (UTF-8, as the manifest declares).
        const int bytes = WideCharToMultiByte(CP_ACP, 0, words[i], -1, nullptr, 0, nullptr, nullptr);
        std::string argument(std::size_t(bytes > 0 ? bytes : 1), '\0');
        WideCharToMultiByte(CP_ACP, 0, words[i], -1, argument.data(), bytes, nullptr, nullptr);
        argument.resize(std::strlen(argument.c_str()));
        arguments.push_back(argument);
    }
    LocalFree(words);
    return arguments;
}

void RunMessageLoop() {
    MSG msg;
    // GetMessageA answers 0 for WM_QUIT and -1 on failure; both end the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool OwnVersion(int& major, int& minor, int& revision) {
    const std::string path = ProgramPath();
    if (path.empty()) return false;
    DWORD ignored = 0;
    // A size of 0 means the program has no version resource.
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return false;
    std::string data(size, '\0');
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return false;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // The root block "\" holds the fixed version record.
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info) return false;
    // The high part holds major in its high word and minor in its low one; revision is the low
    // word of the low part.
    major = HIWORD(info->dwFileVersionMS);
    minor = LOWORD(info->dwFileVersionMS);
    revision = LOWORD(info->dwFileVersionLS);
    return true;
}

// ---- window regions ----------------------------------------------------------
std::uint32_t BoxPixel(const PictureBox& box, int x, int y) {
    const PictureBoxImpl& b = box.impl();
    // Outside the image or before any DC the answer is CLR_INVALID, the value GetPixel itself
    // answers outside its area.
    if (!b.dc || x < 0 || y < 0 || x >= b.width || y >= b.height) return CLR_INVALID;
    return GetPixel(b.dc, x, y);
}

Region CreateRectRegion(int left, int top, int right, int bottom) {
    return Region(reinterpret_cast<RegionHandle>(CreateRectRgn(left, top, right, bottom)));
}

void CombineRegionOr(const Region& target, const Region& other) {
    const HRGN into = reinterpret_cast<HRGN>(target.handle);
    // into is both the target and the first source, so target grows to the union while other is
    // unchanged.
    CombineRgn(into, into, reinterpret_cast<HRGN>(other.handle), RGN_OR);
}

void DeleteRegion(RegionHandle region) { DeleteObject(reinterpret_cast<HGDIOBJ>(region)); }

}  // namespace plat
