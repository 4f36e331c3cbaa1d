// Windows of the Win32 layer: message boxes, the pointer, pending messages,
// the main window's class and place, the command line, the message loop,
// the program's version, window regions.
#include "../win32.h"

#include <shellapi.h>

#include <cstring>

namespace plat {

// ---- message boxes and pointer ------------------------------------------------------
namespace {
HWND g_mainWindow = nullptr;
}
void SetMainWindow(WindowHandle window) { g_mainWindow = reinterpret_cast<HWND>(window); }
WindowHandle MainWindow() { return reinterpret_cast<WindowHandle>(g_mainWindow); }

int ShowMessage(const std::string& text, unsigned style, const std::string& title) {
    HWND owner = g_mainWindow && IsWindowVisible(g_mainWindow) ? g_mainWindow : nullptr;
    return MessageBoxA(owner, text.c_str(), title.c_str(), style);
}

namespace {
bool g_hourglass = false;

// Sets the pointer only when it is another: under Wine every change of the
// pointer makes a new X cursor, each reading the X resources anew.
void ShowPointer(LPCSTR which) {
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
    const ULONGLONG now = GetTickCount64();
    if (now - last < 10) return;
    last = now;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (g_hourglass) ShowPointer(IDC_WAIT);
}


void RegisterMainClass(const char* name, WNDPROC procedure, int iconId, HBRUSH background) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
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
    if (!GetMonitorInfoA(on, &monitor) &&
        !GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor))
        return;
    const RECT& work = monitor.rcWork;
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    int left = work.left + (work.right - work.left - width) / 2;
    int top = work.top + (work.bottom - work.top - height) / 2;
    // Larger than the work area: the caption stays on it, to drag by.
    if (left < work.left) left = work.left;
    if (top < work.top) top = work.top;
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string FromWide(const wchar_t* text) {
    // Into the code page the ...A calls take (UTF-8, as the manifest declares).
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string narrow(std::size_t(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), bytes, nullptr, nullptr);
    narrow.resize(std::strlen(narrow.c_str()));
    return narrow;
}

std::vector<std::string> CommandLineArguments() {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(FromWide(words[i]));
    LocalFree(words);
    return arguments;
}

std::string DroppedFile(HDROP drop) {
    // Read wide, whatever its length and script, and converted as the
    // command line is: the ...A call would lose letters outside the ANSI
    // code page where the manifest's UTF-8 is not honoured.
    std::wstring path(DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
    const UINT length = DragQueryFileW(drop, 0, path.data(), UINT(path.size()));
    path.resize(length);
    return FromWide(path.c_str());
}

void RunMessageLoop() {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool OwnVersion(int& major, int& minor, int& revision) {
    const std::string path = ProgramPath();
    if (path.empty()) return false;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return false;
    std::string data(size, '\0');
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return false;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info) return false;
    major = HIWORD(info->dwFileVersionMS);
    minor = LOWORD(info->dwFileVersionMS);
    revision = LOWORD(info->dwFileVersionLS);
    return true;
}


// ---- window regions ----------------------------------------------------------

Region CreateRectRegion(int left, int top, int right, int bottom) {
    return Region(reinterpret_cast<RegionHandle>(CreateRectRgn(left, top, right, bottom)));
}

void CombineRegionOr(const Region& target, const Region& other) {
    const HRGN into = reinterpret_cast<HRGN>(target.handle);
    CombineRgn(into, into, reinterpret_cast<HRGN>(other.handle), RGN_OR);
}

void DeleteRegion(RegionHandle region) { DeleteObject(reinterpret_cast<HGDIOBJ>(region)); }

}  // namespace plat
