// The game locator against the portable layer's registry and message boxes.
#include "core/locator.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/platform/portable.h"
#include "core/program.h"
#include "tests/support/testdir.h"

using namespace core;
namespace portable = plat::portable;
using testsupport::TempDir;

namespace {

// Each test starts from a reset portable layer, the program name Vellix (the title every box must
// carry) and empty path globals, inside a fresh folder that holds resource/textures.mw4.
class Locator : public ::testing::Test {
protected:
    void SetUp() override {
        portable::Reset();
        ProgramName = "Vellix";
        MechPath = CDPath = MechSep = "";
        std::filesystem::create_directories(dir.path() / "resource");
        testsupport::WriteBytes(dir / "resource/textures.mw4", {1, 2, 3});
    }
    // Writes a text value under kGameKey, the key LocateGame opens.
    void SetText(const char* name, const std::string& value) {
        portable::SetRegistryText(kGameKey, name, value);
    }
    TempDir dir;
};

TEST_F(Locator, FindsTheGameWithOrWithoutTrailingBackslash) {
    // The same folder is tried without and with a trailing backslash: MechSep becomes "\\" only
    // when the stored path does not already end in one, so GamePath puts exactly one backslash
    // between folder and relative name either way.
    for (std::string exe : {dir.path().string(), dir.path().string() + "\\"}) {
        // Reset runs on each pass so the second spelling sees neither the first pass's registry
        // values nor its messages.
        portable::Reset();
        SetText("EXE Path", exe);
        SetText("CDPath", "D:\\");
        ASSERT_TRUE(LocateGame()) << exe;
        EXPECT_EQ(MechPath, exe);
        EXPECT_EQ(MechSep, exe.back() == '\\' ? "" : "\\");
        EXPECT_EQ(GamePath("resource\\textures.mw4"), dir.path().string() + "\\resource\\textures.mw4");
        EXPECT_TRUE(portable::Messages().empty());
        EXPECT_EQ(portable::OpenRegistryKeys(), 0u);  // the key is closed again
    }
}

// The first six cases never yield a usable path and show "Problem getting…"; the last three yield
// a path that does not hold the archive and show "…invalid!". Each must show exactly one box of
// style 16 and leave no key open.
TEST_F(Locator, ReportsEachFailureWithItsMessage) {
    const std::string problem = "Problem getting Mechwarrior Path!";
    const std::string invalid = "Mechwarrior path is invalid!";
    const std::string good = dir.path().string();
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::string message;
    } cases[] = {
        {"key missing", [] {}, problem},
        {"CDPath missing", [&] { SetText("EXE Path", good); }, problem},
        {"EXE Path missing", [&] { SetText("CDPath", "D:\\"); }, problem},
        {"EXE Path empty", [&] { SetText("EXE Path", ""), SetText("CDPath", "D:\\"); }, problem},
        {"EXE Path of REG_EXPAND_SZ",
         [&] {
             // The same folder text with its terminating zero, but typed REG_EXPAND_SZ: refused
             // for its type, not for its content.
             std::vector<std::uint8_t> data(good.begin(), good.end());
             data.push_back(0);
             portable::SetRegistryValue(kGameKey, "EXE Path", plat::kRegExpandSz, data);
             SetText("CDPath", "D:\\");
         },
         problem},
        {"text of size 0",
         [&] {
             // A text value of zero bytes counts as unreadable, like a missing one.
             portable::SetRegistryValue(kGameKey, "EXE Path", plat::kRegSz, {});
             SetText("CDPath", "D:\\");
         },
         problem},
        {"trailing backslash and a space",
         [&] { SetText("EXE Path", good + "\\ "), SetText("CDPath", "D:\\"); }, invalid},
        {"folder without the archive",
         [&] { SetText("EXE Path", good + "/resource"), SetText("CDPath", "D:\\"); }, invalid},
        {"EXE Path as the number 5",
         [&] {
             // The bytes 5,0,0,0 are the little-endian number 5, read as the path "5", so the
             // failure is "invalid" rather than "Problem".
             portable::SetRegistryValue(kGameKey, "EXE Path", plat::kRegDword, {5, 0, 0, 0});
             SetText("CDPath", "D:\\");
         },
         invalid},
    };
    for (const Case& c : cases) {
        portable::Reset();
        // LocateGame sets MechPath even when it fails, so both globals are cleared before each
        // case.
        MechPath = CDPath = "";
        c.setup();
        EXPECT_FALSE(LocateGame()) << c.what;
        ASSERT_EQ(portable::Messages().size(), 1u) << c.what;
        EXPECT_EQ(portable::Messages()[0].text, c.message) << c.what;
        EXPECT_EQ(portable::Messages()[0].style, 16u) << c.what;
        EXPECT_EQ(portable::Messages()[0].title, "Vellix") << c.what;
        EXPECT_EQ(portable::OpenRegistryKeys(), 0u) << c.what;
    }
}

TEST_F(Locator, TrailingSpaceAfterBackslashGivesNoSeparator) {
    SetText("EXE Path", dir.path().string() + "\\ ");
    SetText("CDPath", "D:\\");
    EXPECT_FALSE(LocateGame());
    EXPECT_EQ(MechSep, "");
    EXPECT_EQ(GamePath("resource\\textures.mw4"), dir.path().string() + "\\ resource\\textures.mw4");
}

TEST_F(Locator, NumberValuesBecomeTheirDigits) {
    portable::SetRegistryValue(kGameKey, "EXE Path", plat::kRegDword, {5, 0, 0, 0});
    SetText("CDPath", "D:\\");
    EXPECT_FALSE(LocateGame());
    EXPECT_EQ(MechPath, "5");
}

// The value is replaced only on success: the DWORD 0x10,0x27,0,0 is 0x2710 = 10000 and comes back
// as its digits, type 3 gives -1, an absent name gives non-zero, and both failures leave "kept".
// The key is opened as "K" after being written as "k", and still opens.
TEST(GetRegistryValue, LeavesTheValueAloneOnFailure) {
    portable::Reset();
    portable::SetRegistryText("k", "text", "abc");
    portable::SetRegistryValue("k", "number", plat::kRegDword, {0x10, 0x27, 0, 0});
    portable::SetRegistryValue("k", "binary", 3, {1, 2});
    plat::RegistryKey opened;
    ASSERT_EQ(plat::OpenRegistryKey(plat::kHkeyLocalMachine, "K", plat::kKeyRead, opened), 0);
    const plat::RegKey key = opened.handle;
    RegistryValue v = std::string("kept");
    EXPECT_EQ(GetRegistryValue(key, "text", v), 0);
    EXPECT_EQ(RegistryText(v), "abc");
    EXPECT_EQ(GetRegistryValue(key, "number", v), 0);
    EXPECT_EQ(RegistryText(v), "10000");
    v = std::string("kept");
    EXPECT_EQ(GetRegistryValue(key, "binary", v), -1);
    EXPECT_EQ(RegistryText(v), "kept");
    EXPECT_NE(GetRegistryValue(key, "absent", v), 0);
    EXPECT_EQ(RegistryText(v), "kept");
}

// A value whose first size falls short (a UTF-8 folder name counted in
// characters) is read again with the size the system then asks for.
TEST(GetRegistryValue, ReadsAgainWithTheSizeAskedFor) {
    portable::Reset();
    const std::string folder = "C:\\Игры\\MechWarrior Vengeance – édition";
    portable::SetRegistryText("k", "EXE Path", folder);
    portable::RegistrySizeShortBy = 20;
    plat::RegistryKey opened;
    ASSERT_EQ(plat::OpenRegistryKey(plat::kHkeyLocalMachine, "k", plat::kKeyRead, opened), 0);
    RegistryValue v;
    EXPECT_EQ(GetRegistryValue(opened.handle, "EXE Path", v), 0);
    EXPECT_EQ(RegistryText(v), folder);
}

}  // namespace
