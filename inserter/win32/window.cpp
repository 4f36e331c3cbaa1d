// frmVellix, the skin inserter's window: a fixed-size window with the File,
// Edit and Skin menus, the preview box Picture1 and the status line inside
// Frame1. Every menu command runs to its end on this thread.
#include <windows.h>
#include <cderr.h>
#include <commdlg.h>
#include <ole2.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>

#include <string>

#include "core/platform/win32.h"
#include "core/program.h"
#include "inserter/vellix.h"
#include "inserter/view.h"
#include "inserter/win32/resource.h"

namespace {

const char* const kClassName = "frmVellix";
constexpr int kClientWidth = 537;   // 8055 twips at 15 twips a pixel
constexpr int kClientHeight = 545;  // 8175 twips

struct Window {
    HWND handle = nullptr;
    HWND frame = nullptr;
    HWND status = nullptr;
    HMENU skinMenu = nullptr;
    plat::PictureBox picture1;
} g_window;

HMENU BuildMenu() {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, IDM_FILE_OPEN, "&Open");
    AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file, MF_STRING, IDM_FILE_EXIT, "E&xit");
    HMENU edit = CreatePopupMenu();
    AppendMenuA(edit, MF_STRING, IDM_EDIT_INSERT, "&Insert Skin");
    AppendMenuA(edit, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(edit, MF_STRING, IDM_EDIT_RESTORE, "&Restore to Original");
    HMENU skin = CreatePopupMenu();
    for (int i = 9; i <= 37; ++i) AppendMenuA(skin, MF_STRING, IDM_SKIN_BASE + i, std::to_string(i).c_str());
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&Edit");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(skin), "&Skin");
    g_window.skinMenu = skin;
    return bar;
}

void CreateControls(HWND window) {
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HINSTANCE instance = GetModuleHandleA(nullptr);
    // Frame1 at 8,512 (521 x 29); lblStatus inside it at 8,12 (421 x 13).
    g_window.frame = CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 8, 512, 521, 29,
                                     window, reinterpret_cast<HMENU>(IDC_FRAME1), instance, nullptr);
    g_window.status = CreateWindowExA(0, "STATIC", "Ready to load texture.", WS_CHILD | WS_VISIBLE | SS_LEFT,
                                      8 + 8, 512 + 12, 421, 13, window, reinterpret_cast<HMENU>(IDC_STATUS),
                                      instance, nullptr);
    SendMessageA(g_window.frame, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageA(g_window.status, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Picture1 at 12,4, 513 x 513 as laid out, until a picture sizes it.
    plat::ResizeBox(g_window.picture1, 513, 513);
    plat::CreatePictureBoxWindow(g_window.picture1, window, 12, 4, IDC_PICTURE1);
}

// Runs one command; when it ends the program, the window goes.
void Run(const std::function<void()>& command) {
    if (!core::RunCommand(command)) DestroyWindow(g_window.handle);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            g_window.handle = window;
            CreateControls(window);
            return 0;
        case WM_DROPFILES: {
            // The first file when several are dropped, read whatever its length.
            const HDROP drop = reinterpret_cast<HDROP>(wParam);
            const std::string path = plat::DroppedFile(drop);
            DragFinish(drop);
            if (!path.empty()) Run([path] { vellix::OpenPicture(path); });
            return 0;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id == IDM_FILE_OPEN) Run(vellix::FileOpen);
            else if (id == IDM_FILE_EXIT) DestroyWindow(window);
            else if (id == IDM_EDIT_INSERT) Run(vellix::InsertSkin);
            else if (id == IDM_EDIT_RESTORE) Run(vellix::RestoreOriginal);
            else if (id >= IDM_SKIN_BASE + 9 && id <= IDM_SKIN_BASE + 37) Run([id] { vellix::SkinClick(id - IDM_SKIN_BASE); });
            return 0;
        }
        case WM_SETCURSOR:
            if (plat::HourglassOn()) {
                if (GetCursor() != LoadCursor(nullptr, IDC_WAIT)) SetCursor(LoadCursor(nullptr, IDC_WAIT));
                return TRUE;
            }
            break;
        case WM_CTLCOLORSTATIC:
            SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

namespace vellix::view {

void SetCaption(const std::string& caption) { SetWindowTextA(g_window.handle, caption.c_str()); }

void SetStatus(const std::string& text) { SetWindowTextA(g_window.status, text.c_str()); }

void RepaintStatus() {
    InvalidateRect(g_window.frame, nullptr, TRUE);
    InvalidateRect(g_window.status, nullptr, TRUE);
    UpdateWindow(g_window.frame);
    UpdateWindow(g_window.status);
}

void ShowMainWindow() {
    ShowWindow(g_window.handle, SW_SHOW);
    UpdateWindow(g_window.handle);
}

plat::WindowHandle Handle() { return reinterpret_cast<plat::WindowHandle>(g_window.handle); }

void SetSkinChecked(int index, bool checked) {
    CheckMenuItem(g_window.skinMenu, UINT(IDM_SKIN_BASE + index), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

plat::PictureBox& Picture1() { return g_window.picture1; }

bool ShowOpenDialog(const OpenDialogSettings& settings, std::string& chosenPath) {
    // The filter's "|" separators become the NULs the dialog expects.
    std::string filter = settings.filter;
    for (char& c : filter)
        if (c == '|') c = '\0';
    filter.push_back('\0');
    // Room for a long path in UTF-8 (two to four bytes a letter); should the
    // dialog still ask for more, it is shown again with the size it asked for.
    std::string file(32768, '\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = g_window.handle;
        ofn.lpstrFilter = filter.c_str();
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = DWORD(file.size());
        ofn.lpstrTitle = settings.title.c_str();
        ofn.lpstrDefExt = settings.defaultExtension.c_str();
        ofn.Flags = settings.flags;
        if (GetOpenFileNameA(&ofn)) {
            chosenPath = file.c_str();
            return true;
        }
        if (CommDlgExtendedError() != FNERR_BUFFERTOOSMALL) return false;  // cancelled
        // The first two bytes hold the size the name needs.
        const std::size_t needed = std::uint8_t(file[0]) | std::size_t(std::uint8_t(file[1])) << 8;
        file.assign(std::max(needed + 1, file.size() * 2), '\0');
    }
    return false;
}

core::Version ProgramVersion() {
    core::Version v;
    plat::OwnVersion(v.major, v.minor, v.revision);
    return v;
}

}  // namespace vellix::view

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    core::ProgramName = "Vellix";
    const plat::OleSession ole;
    plat::RegisterMainClass(kClassName, WindowProc, IDI_VELLIX, GetSysColorBrush(COLOR_BTNFACE));

    // Fixed single border, no minimize or maximize button; centred.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    HMENU menu = BuildMenu();
    RECT frame{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, style, TRUE, 0);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    HWND window = CreateWindowExA(0, kClassName, "Vellix", style, 0, 0, width, height, nullptr, menu, instance, nullptr);
    if (!window) return 1;
    plat::CentreOnWorkArea(window);
    plat::SetMainWindow(reinterpret_cast<plat::WindowHandle>(window));
    // Pictures dropped from Explorer, which runs without the administrator's
    // rights the program asks for: the drop's messages are let through.
    DragAcceptFiles(window, TRUE);
    for (UINT message : {UINT(WM_DROPFILES), UINT(WM_COPYDATA), UINT(0x0049) /* WM_COPYGLOBALDATA */})
        ChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW, nullptr);

    // The Load event: everything before the window takes input.
    if (!core::RunCommand(vellix::Startup)) {
        DestroyWindow(window);
    } else {
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        // A picture given on the command line (Open with, a file dropped on
        // the program's icon) is opened as File > Open would.
        const std::vector<std::string> arguments = plat::CommandLineArguments();
        Run([&arguments] { vellix::OpenPictureFromCommandLine(arguments); });
    }
    plat::RunMessageLoop();
    return 0;
}
