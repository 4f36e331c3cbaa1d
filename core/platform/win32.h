// The Win32 side of a picture box, for the programs' window code: the box's
// window (none for a hidden work box), its memory device context and the
// persistent image selected into it.
#pragma once

#include <windows.h>

#include <ole2.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform.h"

namespace plat {

// ---- self-closing handles ------------------------------------------------------
// Each owns one handle of the system and gives it back on every way out of
// its scope, an exception included (as 7-Zip's CKey and CFindFile do).
struct NoCopy {
    NoCopy() = default;
    NoCopy(const NoCopy&) = delete;
    NoCopy& operator=(const NoCopy&) = delete;
};

// OLE for this thread, from start to end: the Open dialog's shell views
// (and what Explorer hosts in them) expect it.
struct OleSession : NoCopy {
    bool started = SUCCEEDED(OleInitialize(nullptr));
    ~OleSession() {
        if (started) OleUninitialize();
    }
};

// The screen's device context (GetDC(nullptr) / ReleaseDC).
struct ScreenDC : NoCopy {
    HDC dc = GetDC(nullptr);
    ~ScreenDC() {
        if (dc) ReleaseDC(nullptr, dc);
    }
};

// A memory device context compatible with another (CreateCompatibleDC / DeleteDC).
struct MemoryDC : NoCopy {
    HDC dc;
    explicit MemoryDC(HDC like) : dc(CreateCompatibleDC(like)) {}
    ~MemoryDC() {
        if (dc) DeleteDC(dc);
    }
};

// An object selected into a device context, the previous one put back at the end.
struct Selection : NoCopy {
    HDC dc;
    HGDIOBJ previous;
    Selection(HDC into, HGDIOBJ object) : dc(into), previous(SelectObject(into, object)) {}
    ~Selection() { SelectObject(dc, previous); }
};

// A bitmap, brush or other GDI object (DeleteObject).
template <class Handle>
struct GdiObject : NoCopy {
    Handle handle;
    explicit GdiObject(Handle h) : handle(h) {}
    ~GdiObject() {
        if (handle) DeleteObject(handle);
    }
};

// A directory search (FindFirstFileA / FindClose).
struct FindHandle : NoCopy {
    HANDLE handle;
    explicit FindHandle(HANDLE h) : handle(h) {}
    ~FindHandle() {
        if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
    }
};

struct PictureBoxImpl {
    HWND window = nullptr;   // the visible box, painted from the persistent image
    HDC dc = nullptr;        // memory DC holding the persistent image
    HBITMAP image = nullptr;
    HGDIOBJ previous = nullptr;
    int width = 0, height = 0;
    bool hasPicture = false;
};

// Creates the child window that shows box inside parent at (x, y).
void CreatePictureBoxWindow(PictureBox& box, HWND parent, int x, int y, int id);
// Replaces the persistent image by a copy of bitmap (the box takes its size).
void SetBoxBitmap(PictureBox& box, HBITMAP bitmap);

// Registers a program's main window class: its procedure, icon and background.
void RegisterMainClass(const char* name, WNDPROC procedure, int iconId, HBRUSH background);
// The message loop, until the main window has gone.
void RunMessageLoop();

// Places a top-level window of its present size centred on the work area
// (the taskbar excluded) of the monitor the program was started on, and
// keeps its top-left corner, and so its caption, on that work area when it
// is the larger.
void CentreOnWorkArea(HWND window);

// The program's command line as UTF-8 arguments (the program's own name left
// out), split as the shell splits it.
std::vector<std::string> CommandLineArguments();

// True while the hourglass is shown (the windows keep it on WM_SETCURSOR).
bool HourglassOn();

// The running program's version numbers from its VERSIONINFO resource
// (FILEVERSION major, minor, 0, revision); false when it has none.
bool OwnVersion(int& major, int& minor, int& revision);
// A wide text in the code page the ...A calls take (UTF-8, as the manifest
// declares); the command line's arguments and dropped names go this way.
std::string FromWide(const wchar_t* text);
// The first file of a drop (WM_DROPFILES), read wide.
std::string DroppedFile(HDROP drop);
// The running program's path, however long (the files' room keeps it).
std::string ProgramPath();

}  // namespace plat
