// drive: plays a script against the real programs under Wine, from outside,
// through their own windows: menu commands, message boxes, the Open dialog,
// mouse presses, and screenshots. One step a line:
//
//   start PROGRAM [| ARGUMENT]    start it (its folder as the current folder),
//                                 with one argument when given
//   startfrom FOLDER | PROGRAM    start it with FOLDER as the current folder
//   drop PATH                     drop the file PATH on the window, as
//                                 Explorer does (WM_DROPFILES)
//   onscreen                      the window's top-left corner, and so its
//                                 caption, lies on the screen's work area
//   env NAME VALUE                set an environment variable (UTF-8) for the
//                                 programs started after it
//   window CAPTION                wait for its top-level window with that caption
//   message TITLE | TEXT | BUTTON wait for a message box, check title and text
//                                 (\n for a line feed; a final * matches any
//                                 rest), press OK, YES or NO
//   maybemessage MS TITLE | TEXT | BUTTON   the same for a box that comes
//                                 within MS milliseconds, if one does
//   nomessage MS                  no message box for MS milliseconds
//   menu ID                       post the menu command ID to the window
//   open PATH                     choose PATH in the Open dialog
//   cancelopen                    cancel the Open dialog
//   status TEXT                   wait until the control 1002 (lblStatus) reads TEXT
//   caption TEXT                  wait until the window's caption is TEXT
//   press X Y                     left button down and up at client point X, Y
//   altkey L / key ESC            Alt+L (opens a menu) / Escape, to the window
//   shot FILE                     the whole screen as a BMP file
//   timer / elapsed LABEL         start a clock / print the time since, in ms
//   sleep MS
//   touch PATH                    make an empty file (tells a helper to let go)
//   killwhen size N PATH          kill the program once the file PATH holds N
//                                 bytes, or (killwhen changed PATH) once its
//                                 size or last write changes
//   suspendwhen size N PATH       the same, but the program's thread is
//                                 suspended instead (suspendwhen changed PATH too)
//   armsuspend size N PATH        the same watch, kept from now on while the
//                                 next steps run (armsuspend changed PATH too);
//   awaitsuspend                  waits until it has suspended the program
//   resume                        lets the suspended program go on
//   kill                          ends the program at once (TerminateProcess)
//   waitfile PATH                 wait until the file PATH exists
//   statusormessage TEXT | TITLE | MESSAGE | BUTTON
//                                 wait until lblStatus reads TEXT or a message
//                                 box comes (checked and answered as by message);
//                                 says which
//   exit                          wait until the program has ended
//
// With a SHOT_PREFIX, each message box is photographed before it is answered.
// Every wait gives up after 60 seconds. The first failed step ends the run
// with exit code 1 and says which step failed.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

PROCESS_INFORMATION g_process{};
HWND g_window = nullptr;
int g_line = 0;
std::string g_shotPrefix;  // when set, every message box is photographed before it is answered
int g_shots = 0;
ULONGLONG g_timer = 0;
std::string g_step;

[[noreturn]] void Fail(const std::string& why) {
    std::printf("FAIL line %d (%s): %s\n", g_line, g_step.c_str(), why.c_str());
    std::fflush(stdout);
    if (g_process.hProcess) TerminateProcess(g_process.hProcess, 3);
    std::exit(1);
}

template <class F>
bool WaitFor(F ready, int ms = 60000) {
    for (int waited = 0; waited <= ms; waited += 50) {
        if (ready()) return true;
        Sleep(50);
    }
    return false;
}

// A window's text as UTF-8, as the scripts are written: names that are not
// ASCII compare exactly, whatever the driver's own code page.
std::string Text(HWND w) {
    wchar_t buffer[4096] = {};
    // WM_GETTEXT rather than GetWindowText: it reads controls of another process.
    SendMessageTimeoutW(w, WM_GETTEXT, sizeof buffer / sizeof buffer[0], reinterpret_cast<LPARAM>(buffer),
                        SMTO_ABORTIFHUNG, 5000, nullptr);
    char utf8[4 * 4096] = {};
    WideCharToMultiByte(CP_UTF8, 0, buffer, -1, utf8, sizeof utf8, nullptr, nullptr);
    return utf8;
}

std::string ClassOf(HWND w) {
    char name[256] = {};
    GetClassNameA(w, name, sizeof name);
    return name;
}

bool OurProcess(HWND w) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    return pid == g_process.dwProcessId;
}

BOOL CALLBACK CollectWindow(HWND w, LPARAM found) {
    if (IsWindowVisible(w) && OurProcess(w)) reinterpret_cast<std::vector<HWND>*>(found)->push_back(w);
    return TRUE;
}

std::vector<HWND> TopWindows() {
    std::vector<HWND> found;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// A message box: a dialog of ours with an OK or a Yes button.
HWND FindMessageBox() {
    for (HWND w : TopWindows())
        if (ClassOf(w) == "#32770" && (GetDlgItem(w, IDOK) || GetDlgItem(w, IDYES)) &&
            Text(w).rfind("Open", 0) != 0)
            return w;
    return nullptr;
}

std::string MessageText(HWND box) {
    std::string best;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (ClassOf(c) == "Static") {
            std::string t = Text(c);
            if (t.size() > best.size()) best = t;
        }
    // Message boxes show a line feed as the pair CR LF.
    std::string out;
    for (char ch : best)
        if (ch != '\r') out += ch;
    return out;
}

std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::wstring Wide(const std::string& utf8) {
    std::wstring out(utf8.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), int(utf8.size()), out.data(), int(out.size()));
    out.resize(std::size_t(n > 0 ? n : 0));
    return out;
}

std::string Trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == sep) {
            parts.push_back(Trim(s.substr(start, i - start)));
            start = i + 1;
        }
    return parts;
}

void Shot(const std::string& file) {
    HDC screen = GetDC(nullptr);
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = w;
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    const DWORD stride = (DWORD(w) * 3 + 3) & ~3u;
    std::vector<char> pixels(stride * DWORD(h));
    GetDIBits(memory, bitmap, 0, UINT(h), pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    BITMAPFILEHEADER head{};
    head.bfType = 0x4D42;
    head.bfOffBits = sizeof head + sizeof info;
    head.bfSize = head.bfOffBits + DWORD(pixels.size());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<char*>(&head), sizeof head);
    out.write(reinterpret_cast<char*>(&info), sizeof info);
    out.write(pixels.data(), std::streamsize(pixels.size()));
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!out) Fail("cannot write " + file);
}

HWND FindOpenDialog() {
    for (HWND w : TopWindows())
        if (ClassOf(w) == "#32770" && Text(w) == "Open 512x512 Skin") return w;
    return nullptr;
}

void Start(const std::string& program, const std::string& argument, std::string folder) {
    if (folder.empty()) folder = program.substr(0, program.find_last_of("\\/") + 1);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring line = L"\"" + Wide(program) + L"\"";
    if (!argument.empty()) line += L" \"" + Wide(argument) + L"\"";
    const std::wstring in = Wide(folder);
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.empty() ? nullptr : in.c_str(),
                        &si, &g_process))
        Fail("cannot start " + program);
    WaitForInputIdle(g_process.hProcess, 10000);
}

// Drops a file on the window as Explorer does: a DROPFILES block with the
// path, made in the program's own memory, handed over with WM_DROPFILES.
void Drop(const std::string& path) {
    const std::wstring wide = Wide(path);
    std::vector<char> block(sizeof(DROPFILES) + (wide.size() + 2) * sizeof(wchar_t), 0);
    auto* files = reinterpret_cast<DROPFILES*>(block.data());
    files->pFiles = sizeof(DROPFILES);
    files->pt = POINT{100, 100};
    files->fWide = TRUE;
    std::memcpy(block.data() + sizeof(DROPFILES), wide.c_str(), wide.size() * sizeof(wchar_t));
    void* remote = VirtualAllocEx(g_process.hProcess, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote || !WriteProcessMemory(g_process.hProcess, remote, block.data(), block.size(), nullptr))
        Fail("cannot place the dropped file's name");
    PostMessageA(g_window, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
}

// Checks a message box's title and text (a text ending in "*" is a prefix)
// and presses the button named in parts[2].
void Answer(HWND box, const std::vector<std::string>& parts) {
    Sleep(100);  // let it finish drawing
    const std::string title = Text(box), text = MessageText(box);
    std::printf("  message [%s] %s\n", title.c_str(), text.c_str());
    if (title != parts[0]) Fail("title is '" + title + "'");
    std::string want = Unescape(parts[1]);
    const bool prefix = !want.empty() && want.back() == '*';
    if (prefix) want.pop_back();
    if (prefix ? text.rfind(want, 0) != 0 : text != want) Fail("text is '" + text + "'");
    if (!g_shotPrefix.empty()) Shot(g_shotPrefix + "-" + std::to_string(++g_shots) + ".bmp");
    const int id = parts[2] == "YES" ? IDYES : parts[2] == "NO" ? IDNO : IDOK;
    HWND button = GetDlgItem(box, id);
    if (!button) Fail("no button " + parts[2]);
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    if (!WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); })) Fail("box stays");
}

// A file's size and last write, or none.
struct FileState {
    bool there = false;
    ULONGLONG size = 0, written = 0;
    bool operator==(const FileState&) const = default;
};
FileState StateOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return {};
    return {true, (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
            (ULONGLONG(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime};
}

// killwhen size N PATH: ends the program the moment the file PATH holds at
//                       least N bytes (a kill: TerminateProcess, nothing of
//                       the program runs after it)
// killwhen changed PATH: the moment the file's size or last write differs
//                        from what it was when the step began
// suspendwhen ...: the program's thread suspended at that moment instead.
// Polled every millisecond; a program that ends first is reported, not failed.
void KillWhen(const std::string& rest, bool suspend) {
    std::istringstream in(rest);
    std::string kind, path;
    ULONGLONG size = 0;
    in >> kind;
    if (kind == "size") in >> size;
    std::getline(in, path);
    path = Trim(path);
    if ((kind != "size" && kind != "changed") || path.empty()) Fail("killwhen needs size N PATH or changed PATH");
    const FileState before = StateOf(path);
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const FileState now = StateOf(path);
        if (kind == "size" ? now.there && now.size >= size : !(now == before)) break;
        if (WaitForSingleObject(g_process.hProcess, 0) == WAIT_OBJECT_0) {
            std::printf("  ended before the kill\n");
            return;
        }
        if (GetTickCount64() - start > 60000) Fail("the file never came");
        Sleep(1);
    }
    if (suspend) {
        if (SuspendThread(g_process.hThread) == DWORD(-1)) Fail("cannot suspend the program");
        std::printf("  suspended %llu ms after the step began\n",
                    static_cast<unsigned long long>(GetTickCount64() - start));
        return;
    }
    TerminateProcess(g_process.hProcess, 9);
    WaitForSingleObject(g_process.hProcess, 10000);
    std::printf("  killed %llu ms after the step began\n", static_cast<unsigned long long>(GetTickCount64() - start));
}

// armsuspend: the watch a thread of the driver keeps while the script goes
// on (a message answered, say, that lets the program reach the moment).
struct Watch {
    std::string kind, path;
    ULONGLONG size = 0;
    FileState before;
    volatile LONG fired = 0;
} g_watch;

DWORD WINAPI WatchThread(void*) {
    for (;;) {
        const FileState now = StateOf(g_watch.path);
        if (g_watch.kind == "size" ? now.there && now.size >= g_watch.size : !(now == g_watch.before)) break;
        if (WaitForSingleObject(g_process.hProcess, 0) == WAIT_OBJECT_0) return 0;
        Sleep(1);
    }
    SuspendThread(g_process.hThread);
    InterlockedExchange(&g_watch.fired, 1);
    return 0;
}

void ArmSuspend(const std::string& rest) {
    std::istringstream in(rest);
    in >> g_watch.kind;
    if (g_watch.kind == "size") in >> g_watch.size;
    std::getline(in, g_watch.path);
    g_watch.path = Trim(g_watch.path);
    if ((g_watch.kind != "size" && g_watch.kind != "changed") || g_watch.path.empty())
        Fail("armsuspend needs size N PATH or changed PATH");
    g_watch.before = StateOf(g_watch.path);
    const HANDLE thread = CreateThread(nullptr, 0, WatchThread, nullptr, 0, nullptr);
    if (!thread) Fail("cannot start the watch");
    CloseHandle(thread);
}

void Step(const std::string& command, const std::string& rest) {
    if (command == "start") {
        auto parts = Split(rest, '|');
        Start(parts[0], parts.size() > 1 ? parts[1] : "", "");
    } else if (command == "startfrom") {
        auto parts = Split(rest, '|');
        if (parts.size() != 2) Fail("startfrom needs FOLDER | PROGRAM");
        Start(parts[1], "", parts[0]);
    } else if (command == "drop") {
        Drop(rest);
    } else if (command == "onscreen") {
        RECT frame{}, work{};
        GetWindowRect(g_window, &frame);
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        std::printf("  window at %ld,%ld to %ld,%ld; work area %ld,%ld to %ld,%ld\n", frame.left, frame.top,
                    frame.right, frame.bottom, work.left, work.top, work.right, work.bottom);
        if (frame.left < work.left || frame.top < work.top || frame.left >= work.right || frame.top >= work.bottom)
            Fail("the window's top-left corner is off the work area");
    } else if (command == "env") {
        // The script is UTF-8; the variable reaches the programs started next
        // whatever the driver's own code page.
        const std::size_t space = rest.find(' ');
        if (space == std::string::npos) Fail("env needs NAME VALUE");
        if (!SetEnvironmentVariableW(Wide(rest.substr(0, space)).c_str(), Wide(rest.substr(space + 1)).c_str()))
            Fail("cannot set " + rest);
    } else if (command == "window") {
        if (!WaitFor([&] {
                for (HWND w : TopWindows())
                    if (Text(w) == rest && ClassOf(w) != "#32770") return (g_window = w) != nullptr;
                return false;
            }))
            Fail("no window captioned '" + rest + "'");
    } else if (command == "message") {
        auto parts = Split(rest, '|');
        if (parts.size() != 3) Fail("message needs TITLE | TEXT | BUTTON");
        HWND box = nullptr;
        if (!WaitFor([&] { return (box = FindMessageBox()) != nullptr; }))
            Fail("no message box '" + parts[1] + "'");
        Answer(box, parts);
    } else if (command == "maybemessage") {
        const std::size_t space = rest.find(' ');
        auto parts = Split(space == std::string::npos ? "" : rest.substr(space + 1), '|');
        if (parts.size() != 3) Fail("maybemessage needs MS TITLE | TEXT | BUTTON");
        HWND box = nullptr;
        if (WaitFor([&] { return (box = FindMessageBox()) != nullptr; }, std::atoi(rest.c_str())))
            Answer(box, parts);
        else
            std::printf("  no message\n");
    } else if (command == "killwhen" || command == "suspendwhen") {
        KillWhen(rest, command == "suspendwhen");
    } else if (command == "armsuspend") {
        ArmSuspend(rest);
    } else if (command == "awaitsuspend") {
        if (!WaitFor([] { return g_watch.fired != 0; })) Fail("the watched moment never came");
        std::printf("  suspended\n");
    } else if (command == "resume") {
        if (ResumeThread(g_process.hThread) == DWORD(-1)) Fail("cannot resume the program");
    } else if (command == "kill") {
        TerminateProcess(g_process.hProcess, 9);
        WaitForSingleObject(g_process.hProcess, 10000);
    } else if (command == "waitfile") {
        if (!WaitFor([&] { return StateOf(rest).there; })) Fail("no file " + rest);
    } else if (command == "statusormessage") {
        auto parts = Split(rest, '|');
        if (parts.size() != 4) Fail("statusormessage needs TEXT | TITLE | MESSAGE | BUTTON");
        HWND box = nullptr;
        std::string last;
        if (!WaitFor([&] {
                return (box = FindMessageBox()) != nullptr ||
                       (last = Text(GetDlgItem(g_window, 1002))) == parts[0];
            }))
            Fail("status is '" + last + "' and no message box came");
        if (box)
            Answer(box, {parts[1], parts[2], parts[3]});
        else
            std::printf("  status %s\n", parts[0].c_str());
    } else if (command == "nomessage") {
        const int ms = std::atoi(rest.c_str());
        HWND box = nullptr;
        if (WaitFor([&] { return (box = FindMessageBox()) != nullptr; }, ms))
            Fail("unexpected message box '" + MessageText(box) + "'");
    } else if (command == "menu") {
        PostMessageA(g_window, WM_COMMAND, WPARAM(std::atoi(rest.c_str())), 0);
    } else if (command == "open" || command == "cancelopen") {
        HWND dialog = nullptr;
        if (!WaitFor([&] { return (dialog = FindOpenDialog()) != nullptr; })) Fail("no Open dialog");
        Sleep(300);
        if (command == "open") {
            HWND name = GetDlgItem(dialog, 1148);  // the file name box
            if (!name) name = GetDlgItem(dialog, 1152);
            if (!name) Fail("no file name box");
            SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(rest).c_str()));
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        } else {
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
        if (!WaitFor([&] { return !IsWindow(dialog); })) Fail("Open dialog stays");
    } else if (command == "status") {
        std::string last;
        if (!WaitFor([&] { return (last = Text(GetDlgItem(g_window, 1002))) == rest; }))
            Fail("status is '" + last + "'");
    } else if (command == "caption") {
        std::string last;
        if (!WaitFor([&] { return (last = Text(g_window)) == rest; })) Fail("caption is '" + last + "'");
    } else if (command == "press") {
        auto parts = Split(rest, ' ');
        POINT p{std::atoi(parts[0].c_str()), std::atoi(parts[1].c_str())};
        HWND target = ChildWindowFromPoint(g_window, p);
        if (!target) target = g_window;
        MapWindowPoints(g_window, target, &p, 1);
        PostMessageA(target, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        PostMessageA(target, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    } else if (command == "altkey" || command == "key") {
        // Keyboard input to the window: "altkey S" opens the Skin menu, "key ESC" closes it.
        SetForegroundWindow(g_window);
        Sleep(200);
        const WORD vk = rest == "ESC" ? VK_ESCAPE : WORD(rest[0]);
        std::vector<INPUT> keys;
        auto add = [&](WORD k, bool up) {
            INPUT in{};
            in.type = INPUT_KEYBOARD;
            in.ki.wVk = k;
            in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
            keys.push_back(in);
        };
        if (command == "altkey") add(VK_MENU, false);
        add(vk, false);
        add(vk, true);
        if (command == "altkey") add(VK_MENU, true);
        SendInput(UINT(keys.size()), keys.data(), sizeof(INPUT));
        Sleep(300);
    } else if (command == "shot") {
        Sleep(300);
        Shot(rest);
    } else if (command == "timer") {
        g_timer = GetTickCount64();
    } else if (command == "elapsed") {
        std::printf("  time %s: %llu ms\n", rest.c_str(), static_cast<unsigned long long>(GetTickCount64() - g_timer));
    } else if (command == "touch") {
        const HANDLE file = CreateFileW(Wide(rest).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) Fail("cannot make " + rest);
        CloseHandle(file);
    } else if (command == "sleep") {
        Sleep(DWORD(std::atoi(rest.c_str())));
    } else if (command == "exit") {
        if (WaitForSingleObject(g_process.hProcess, 60000) != WAIT_OBJECT_0) Fail("still running");
    } else {
        Fail("unknown step");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::printf("usage: drive SCRIPT [SHOT_PREFIX]\n");
        return 2;
    }
    if (argc == 3) g_shotPrefix = argv[2];
    std::ifstream script(argv[1]);
    if (!script) {
        std::printf("cannot read %s\n", argv[1]);
        return 2;
    }
    std::string line;
    while (std::getline(script, line)) {
        ++g_line;
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        g_step = line;
        const std::size_t space = line.find(' ');
        const std::string command = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : Trim(line.substr(space + 1));
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        Step(command, rest);
    }
    std::printf("script done\n");
    return 0;
}
