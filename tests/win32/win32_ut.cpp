// The Win32 platform layer against the real services (run under Wine in CI):
// the registry values that `wine reg add` wrote, the shell's copy, and the
// picture boxes with the core's decoders, held to the system's own BMP
// loader (used here only, never by the programs).
#include <gtest/gtest.h>

#include <windows.h>

#include <olectl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/backup.h"
#include "core/binfile.h"
#include "core/image.h"
#include "core/locator.h"
#include "core/platform/error.h"
#include "core/platform/win32.h"
#include "core/scaling.h"
#include "tests/support/picture.h"
#include "tests/support/testdir.h"
#include "tools/pictures/hostile.h"

using namespace core;
using testsupport::ReadBytes;
using testsupport::TempDir;

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// CI adds these values to the game's key with `wine reg add ... /reg:32`, in
// the registry's 32-bit view only, as the game's 32-bit installer does:
//   "EXE Path" = %MW4_TEST_GAME%, "CDPath" = D:\, "Number" = 5 (REG_DWORD),
//   "Expanded" = %TEMP% (REG_EXPAND_SZ).
TEST(Registry, ReadsTheValuesWineRegAddWrote) {
    const std::string game = Env("MW4_TEST_GAME");
    if (game.empty()) GTEST_SKIP() << "MW4_TEST_GAME not set";
    plat::RegistryKey opened;
    ASSERT_EQ(plat::OpenRegistryKey(plat::kHkeyLocalMachine, kGameKey, plat::kGameKeyAccess, opened), 0);
    const plat::RegKey key = opened.handle;
    RegistryValue value;
    EXPECT_EQ(GetRegistryValue(key, "EXE Path", value), 0);
    EXPECT_EQ(RegistryText(value), game);
    EXPECT_EQ(GetRegistryValue(key, "CDPath", value), 0);
    EXPECT_EQ(RegistryText(value), "D:\\");
    EXPECT_EQ(GetRegistryValue(key, "Number", value), 0);
    EXPECT_EQ(RegistryText(value), "5");
    value = std::string("kept");
    EXPECT_EQ(GetRegistryValue(key, "Expanded", value), -1);
    EXPECT_EQ(RegistryText(value), "kept");
    EXPECT_NE(GetRegistryValue(key, "Absent", value), 0);
    opened.Close();

    // With the archive in place the game is found without a message.
    CreateDirectoryA(game.c_str(), nullptr);
    CreateDirectoryA((game + "\\resource").c_str(), nullptr);
    testsupport::WriteBytes(game + "\\resource\\textures.mw4", {1});
    ASSERT_TRUE(FileExists(game + "\\resource\\textures.mw4"));
    EXPECT_TRUE(LocateGame());
    EXPECT_EQ(MechPath, game);
    EXPECT_EQ(MechSep, "\\");
}

// A 32-bit build asks for plain KEY_READ and lands in the 32-bit view through
// WoW64; a 64-bit build must ask for that view itself. Either way a key that
// only the 32-bit view holds is found, and one only the 64-bit view holds is
// not. A key of its own beside the game's, so the game's stays as CI wrote it.
TEST(Registry, TheGameKeyIsLookedUpInThe32BitView) {
    const std::string name = std::string(kGameKey) + " view test";
    const struct {
        REGSAM view;
        bool found;
    } cases[] = {{KEY_WOW64_32KEY, true}, {KEY_WOW64_64KEY, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view == KEY_WOW64_32KEY ? "written in the 32-bit view" : "written in the 64-bit view");
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
            RegDeleteKeyExA(HKEY_LOCAL_MACHINE, name.c_str(), view, 0);
        HKEY written = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | c.view,
                                  nullptr, &written, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(written);
        plat::RegistryKey key;
        EXPECT_EQ(plat::OpenRegistryKey(plat::kHkeyLocalMachine, name, plat::kGameKeyAccess, key) == 0, c.found);
        key.Close();
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, name.c_str(), c.view, 0);
    }
}

TEST(ShellCopy, CopiesAndOverwritesWithoutAsking) {
    TempDir dir;
    std::vector<std::uint8_t> bytes(300000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 31);
    testsupport::WriteBytes(dir / "props.mw4", bytes);
    testsupport::WriteBytes(dir / "props.mw4b", {9, 9, 9});
    ShellCopy(dir / "props.mw4", dir / "props.mw4b", "Backing Up", 0);
    EXPECT_EQ(ReadBytes(dir / "props.mw4b"), bytes);
}

// The rebuild's last step: the new archive takes the old one's name in one
// step, its bytes on the disk first; the free space is the drive's.
TEST(Files, ReplaceWithPutsTheNewFileInTheOldOnesPlace) {
    TempDir dir;
    testsupport::WriteBytes(dir / "textures.mw4", {1, 2, 3});
    {
        BinFile rebuilt(dir / "textures.mw4.tmp", OpenMode::Create);
        const std::uint8_t bytes[] = {4, 5, 6, 7};
        rebuilt.Write(bytes, sizeof bytes);
        rebuilt.FlushToDisk();
        rebuilt.Close();
    }
    plat::ReplaceWith(dir / "textures.mw4.tmp", dir / "textures.mw4");
    EXPECT_EQ(ReadBytes(dir / "textures.mw4"), (std::vector<std::uint8_t>{4, 5, 6, 7}));
    EXPECT_FALSE(FileExists(dir / "textures.mw4.tmp"));
    EXPECT_THROW(plat::ReplaceWith(dir / "missing", dir / "textures.mw4"), Error);
    const std::uint64_t free = plat::FreeBytes(dir.path().string());
    EXPECT_GT(free, 0u);
    EXPECT_LT(free, UINT64_MAX);
}

// A backup never replaced: the name is given only while it is free.
TEST(Files, RenameToFreeNameNeverReplaces) {
    TempDir dir;
    testsupport::WriteBytes(dir / "props.mw4b.tmp", {1});
    testsupport::WriteBytes(dir / "props.mw4b", {2});
    EXPECT_FALSE(plat::RenameToFreeName(dir / "props.mw4b.tmp", dir / "props.mw4b"));
    EXPECT_EQ(ReadBytes(dir / "props.mw4b"), std::vector<std::uint8_t>{2});
    EXPECT_EQ(ReadBytes(dir / "props.mw4b.tmp"), std::vector<std::uint8_t>{1});
    EXPECT_TRUE(plat::RenameToFreeName(dir / "props.mw4b.tmp", dir / "other"));
    EXPECT_EQ(ReadBytes(dir / "other"), std::vector<std::uint8_t>{1});
    EXPECT_FALSE(FileExists(dir / "props.mw4b.tmp"));
}

// A backup that Explorer made hidden or system is still found, so it is never
// taken for missing and made again over the only original.
TEST(Files, AHiddenOrSystemBackupIsFound) {
    TempDir dir;
    testsupport::WriteBytes(dir / "textures.mw4b", {1});
    for (DWORD attributes : {DWORD(FILE_ATTRIBUTE_HIDDEN), DWORD(FILE_ATTRIBUTE_SYSTEM),
                             DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY)}) {
        ASSERT_TRUE(SetFileAttributesA((dir / "textures.mw4b").c_str(), attributes));
        EXPECT_FALSE(FileExists(dir / "textures.mw4b", 0));
        EXPECT_TRUE(FileExists(dir / "textures.mw4b", kAnyFile));
    }
    SetFileAttributesA((dir / "textures.mw4b").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Another program holding a file: the game reads its archive (sharing
// reading), so it cannot be replaced; the shell's copy from a file held
// without sharing fails and says so in its result.
TEST(Files, AFileHeldByAnotherProgramIsRefused) {
    TempDir dir;
    testsupport::WriteBytes(dir / "textures.mw4", {1, 2});
    testsupport::WriteBytes(dir / "textures.mw4.tmp", {3});
    HANDLE game = CreateFileA((dir / "textures.mw4").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(game, INVALID_HANDLE_VALUE);
    try {
        plat::ReplaceWith(dir / "textures.mw4.tmp", dir / "textures.mw4");
        ADD_FAILURE() << "replaced a file the game holds";
    } catch (const Error& e) {
        EXPECT_EQ(e.number, err::PermissionDenied);
    }
    EXPECT_EQ(ReadBytes(dir / "textures.mw4"), (std::vector<std::uint8_t>{1, 2}));
    CloseHandle(game);

    HANDLE held = CreateFileA((dir / "textures.mw4").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const plat::ShellCopyResult result = ShellCopy(dir / "textures.mw4", dir / "copy", "Backing Up", 0);
    EXPECT_NE(result.code, 0);
    CloseHandle(held);
    EXPECT_EQ(ShellCopy(dir / "textures.mw4", dir / "copy", "Backing Up", 0).code, 0);
    EXPECT_EQ(ReadBytes(dir / "copy"), (std::vector<std::uint8_t>{1, 2}));
}

// A window is centred on the work area; one larger than it keeps its
// top-left corner, and so its caption, on it.
TEST(Windows, CentredOnTheWorkAreaWithTheCaptionOnIt) {
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int workWidth = work.right - work.left, workHeight = work.bottom - work.top;
    const struct {
        int width, height;
    } cases[] = {{300, 200}, {workWidth + 100, workHeight + 50}};
    for (const auto& c : cases) {
        HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 5, 5, c.width, c.height, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        plat::CentreOnWorkArea(window);
        RECT at{};
        GetWindowRect(window, &at);
        DestroyWindow(window);
        if (c.width < workWidth) {
            EXPECT_EQ(at.left, work.left + (workWidth - c.width) / 2);
            EXPECT_EQ(at.top, work.top + (workHeight - c.height) / 2);
        } else {
            EXPECT_EQ(at.left, work.left);
            EXPECT_EQ(at.top, work.top);
        }
    }
}

// The program's folder, read into a buffer that grows to fit its path.
TEST(Files, ProgramFolderHoldsTheRunningProgram) {
    const std::string folder = plat::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '\\');
    EXPECT_TRUE(FileExists(folder + "\\win32_tests.exe"));
}

TEST(FileExists, ABackupNameIsNotMatchedByItsArchive) {
    TempDir dir;
    testsupport::WriteBytes(dir / "textures.mw4", {1});
    EXPECT_TRUE(FileExists(dir / "textures.mw4"));
    EXPECT_FALSE(FileExists(dir / "textures.mw4b"));
    EXPECT_FALSE(FileExists(dir / "textures.mw"));
}

using testsupport::Captured;

TEST(PictureLoader, BmpArrivesPixelExactTopRowFirst) {
    TempDir dir;
    const auto pixels = testsupport::PatternPixels(512, 512);
    testsupport::WriteBytes(dir / "skin.bmp", testsupport::Bmp24(512, 512, pixels));
    ImageBuffer image = Captured(dir / "skin.bmp");
    ASSERT_EQ(image.Width, 512);
    ASSERT_EQ(image.Height, 512);
    EXPECT_EQ(image.Pixels, pixels);
}

TEST(PictureLoader, JpegIsReadByContent) {
    // Made by the native mkpicture tool: flat blocks, top-left red 200,
    // green 100, blue 40; bottom-right red 20, green 180, blue 40. Beside it,
    // the same with stray bytes before a marker and behind an APP1 segment
    // of length 0, which the system's decoder reads too, as the rule does.
    const std::string jpeg = Env("MW4_TEST_JPEG");
    if (jpeg.empty()) GTEST_SKIP() << "MW4_TEST_JPEG not set";
    const std::string stem = jpeg.substr(0, jpeg.size() - 4);
    for (const std::string& path : {jpeg, stem + "-stray.jpg", stem + "-app1.jpg"}) {
        SCOPED_TRACE(path);
        ImageBuffer image = Captured(path);
        ASSERT_EQ(image.Width, 512);
        ASSERT_EQ(image.Height, 512);
        EXPECT_NEAR(image.Pixels[0], 40, 6);
        EXPECT_NEAR(image.Pixels[1], 100, 6);
        EXPECT_NEAR(image.Pixels[2], 200, 6);
        const std::uint8_t* last = image.Pixels.data() + (511 * 512 + 511) * 3;
        EXPECT_NEAR(last[1], 180, 6);
        EXPECT_NEAR(last[2], 20, 6);
    }
}

// The system's own loader (OleLoadPicture), rendered into a 24-bit DIB:
// top row first, blue, green, red; empty when it cannot read the bytes.
std::vector<std::uint8_t> SystemPixels(const std::vector<std::uint8_t>& bytes, int width, int height) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
    GlobalUnlock(memory);
    IStream* stream = nullptr;
    IPicture* picture = nullptr;
    std::vector<std::uint8_t> out;
    if (SUCCEEDED(CreateStreamOnHGlobal(memory, TRUE, &stream)) &&
        SUCCEEDED(OleLoadPicture(stream, LONG(bytes.size()), FALSE, IID_IPicture, reinterpret_cast<void**>(&picture)))) {
        OLE_XSIZE_HIMETRIC hmWidth = 0;
        OLE_YSIZE_HIMETRIC hmHeight = 0;
        picture->get_Width(&hmWidth);
        picture->get_Height(&hmHeight);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(dc, dib);
        if (SUCCEEDED(picture->Render(dc, 0, 0, width, height, 0, hmHeight, hmWidth, -hmHeight, nullptr))) {
            GdiFlush();
            const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
            for (int y = 0; y < height; ++y) {
                const auto* row = static_cast<const std::uint8_t*>(bits) + std::size_t(y) * stride;
                out.insert(out.end(), row, row + std::size_t(width) * 3);
            }
        }
        SelectObject(dc, old);
        DeleteObject(dib);
        DeleteDC(dc);
        picture->Release();
    }
    if (stream) stream->Release();
    else GlobalFree(memory);
    return out;
}

// A BMP's pixels are the file's own: the core's decoder gives what the
// system's loader draws, for every kind both read (16-bit ones within the
// rounding of 5 or 6 bits to 8).
TEST(PictureLoader, BmpKindsAreWhatTheSystemLoaderDraws) {
    const int w = 61, h = 37;
    const auto pattern = testsupport::PatternPixels(w, h);
    std::vector<std::uint8_t> blocks(pattern.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = (x / 5 + y / 4 * 7) % 16;
            std::uint8_t* p = blocks.data() + (std::size_t(y) * w + std::size_t(x)) * 3;
            p[0] = std::uint8_t(i * 37 + 11), p[1] = std::uint8_t(i * 91 + 3), p[2] = std::uint8_t(i * 53 + 200);
        }
    std::vector<std::uint8_t> two(blocks);
    for (std::size_t i = 0; i < two.size(); i += 3) two[i] = two[i + 1] = two[i + 2] = two[i] > 128 ? 255 : 0;
    struct Case {
        const char* what;
        const std::vector<std::uint8_t>& picture;
        int bits;
        std::uint32_t compression, header;
        bool topDown;
        std::uint32_t masks[3];
        int tolerance;
    } cases[] = {
        {"1 bit", two, 1, 0, 40, false, {}, 0},
        {"4 bits", blocks, 4, 0, 40, false, {}, 0},
        {"4 bits RLE4", blocks, 4, 2, 40, false, {}, 0},
        {"8 bits", blocks, 8, 0, 40, false, {}, 0},
        {"8 bits RLE8", blocks, 8, 1, 40, false, {}, 0},
        {"8 bits, OS/2 1.x header", blocks, 8, 0, 12, false, {}, 0},
        {"16 bits 5-5-5", pattern, 16, 0, 40, false, {}, 7},
        {"16 bits, fields 5-6-5", pattern, 16, 3, 40, false, {0xF800, 0x07E0, 0x001F}, 7},
        {"24 bits", pattern, 24, 0, 40, false, {}, 0},
        {"24 bits, top row first", pattern, 24, 0, 40, true, {}, 0},
        {"24 bits, V5 header", pattern, 24, 0, 124, false, {}, 0},
        {"32 bits", pattern, 32, 0, 40, false, {}, 0},
        {"32 bits, fields, V4 header", pattern, 32, 3, 108, false, {0xFF0000, 0xFF00, 0xFF}, 0},
    };
    const plat::OleSession ole;
    int compared = 0;
    for (const Case& c : cases) {
        pictures::BmpKind kind;
        kind.bits = c.bits, kind.compression = c.compression, kind.headerBytes = c.header, kind.topDown = c.topDown;
        std::copy(std::begin(c.masks), std::end(c.masks), kind.masks);
        const auto bytes = pictures::EncodeBmpKind(w, h, c.picture, kind);
        plat::PictureBox box;
        core::LoadPicture(box, bytes);
        ImageBuffer ours;
        CaptureImage(box, ours);
        FlipImage(ours);
        const auto system = SystemPixels(bytes, w, h);
        if (system.empty()) {
            std::printf("note: the system's loader does not read a BMP of %s\n", c.what);
            continue;
        }
        ++compared;
        ASSERT_EQ(system.size(), ours.Pixels.size()) << c.what;
        int worst = 0;
        for (std::size_t i = 0; i < system.size(); ++i) worst = std::max(worst, std::abs(int(system[i]) - int(ours.Pixels[i])));
        EXPECT_LE(worst, c.tolerance) << c.what;
    }
    EXPECT_GE(compared, 10) << "the system's loader read too few of the kinds to compare";
}

TEST(PictureLoader, RejectsWhatIsNoPicture) {
    TempDir dir;
    testsupport::WriteBytes(dir / "x.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    plat::PictureBox box;
    EXPECT_THROW(core::LoadPictureFile(box, dir / "x.jpg"), Error);
}

}  // namespace
