/*
 * Tests the program's window through the MorrentTest fixture and the portable fakes. The fakes
 * count live regions, record message boxes, take queued answers and run OnPendingMessages each
 * time a pass pumps messages. The tests cover building a window region from a picture with magenta
 * cut away, the bounds of the hot spots, and mouse and key presses made while a pass is running.
 * They also cover the startup checks of TEMP and the game path, and a restore that checks both
 * backups before anything is copied.
 */
#include <gtest/gtest.h>

#include "tests/morrent/fixture.h"

using namespace morrenttest;
using testsupport::ReadBytes;

namespace {

// A picture from rows of characters: "m" magenta, anything else a colour.
plat::Region RegionOf(const std::vector<std::string>& rows, plat::PictureBox& box) {
    // The width comes from the first row, so every row must be as long as it.
    const int w = int(rows[0].size()), h = int(rows.size());
    std::vector<std::uint8_t> pixels;
    for (const auto& row : rows)
        for (char c : row) {
            // Other characters become (10, c, 200), whose red value differs from magenta's, so no
            // character but 'm' is ever cut away.
            if (c == 'm') pixels.insert(pixels.end(), {255, 0, 255});
            else pixels.insert(pixels.end(), {10, std::uint8_t(c), 200});
        }
    portable::SetBoxPicture(box, w, h, pixels);
    return morrent::MakeWindowRegion(box);
}

TEST(MakeWindowRegion, OneRectanglePerRunAndEveryMergedRegionDeleted) {
    plat::PictureBox box;
    const int live = portable::LiveRegions;
    // An all-magenta picture yields an empty region, and no region is left alive.
    EXPECT_FALSE(RegionOf({"mmmm", "mmmm"}, box));
    EXPECT_EQ(portable::LiveRegions, live);
    {
        const plat::Region full = RegionOf({"abcd"}, box);
        ASSERT_TRUE(full);
        ASSERT_EQ(portable::RegionRects(full.handle).size(), 1u);
        EXPECT_EQ(portable::RegionRects(full.handle)[0].left, 0);
        EXPECT_EQ(portable::RegionRects(full.handle)[0].right, 4);
    }
    EXPECT_EQ(portable::LiveRegions, live);  // deleted as it went out of scope

    // Only pure magenta is cut away; each run of other pixels in a row is one rectangle.
    plat::Region split = RegionOf({"aammbmab", "mmmmmmmm", "xmmmmmmm"}, box);
    const auto& rects = portable::RegionRects(split.handle);
    ASSERT_EQ(rects.size(), 4u);
    const int expected[4][4] = {{0, 0, 2, 1}, {4, 0, 5, 1}, {6, 0, 8, 1}, {0, 2, 1, 3}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rects[i].left, expected[i][0]);
        EXPECT_EQ(rects[i].top, expected[i][1]);
        EXPECT_EQ(rects[i].right, expected[i][2]);
        EXPECT_EQ(rects[i].bottom, expected[i][3]);
    }
    // Every region merged while building has been deleted, so only the result adds to the count.
    EXPECT_EQ(portable::LiveRegions, live + 1);  // only the result is left
    // Handed on (to the window), it is no longer the program's to delete.
    const plat::RegionHandle handedOn = split.Release();
    EXPECT_FALSE(split);
    EXPECT_EQ(portable::LiveRegions, live + 1);
    plat::DeleteRegion(handedOn);
}

// Each spot includes both of its edges, and one unit past an edge is Drag; for example, 239 and
// 316 fall outside Patch's 240 to 315. The case 315.5 shows that a fraction past an edge is
// outside too.
TEST(HotSpots, BoundsAreInclusiveAndTestedInOrder) {
    using morrent::HotSpot;
    struct Case {
        double x, y;
        HotSpot spot;
    } cases[] = {
        {240, 90, HotSpot::Patch},    {315, 110, HotSpot::Patch},   {239, 100, HotSpot::Drag},
        {316, 100, HotSpot::Drag},    {250, 115, HotSpot::Drag},    {230, 120, HotSpot::Restore},
        {325, 140, HotSpot::Restore}, {245, 155, HotSpot::Quit},    {310, 175, HotSpot::Quit},
        {244, 160, HotSpot::Drag},    {0, 0, HotSpot::Drag},        {315.5, 100, HotSpot::Drag},
    };
    // The coordinates are streamed so that a failing case can be told apart from the others.
    for (const Case& c : cases) EXPECT_EQ(morrent::HitTest(c.x, c.y), c.spot) << c.x << "," << c.y;
}

using Window = MorrentTest;

TEST_F(Window, PressesDuringAPassStartNothingAndQuitDoesNotClose) {
    gamegen::WriteGame(game, {});
    ASSERT_TRUE(Start());
    bool quitClosed = true;
    int pressesSeen = 0;
    portable::OnPendingMessages = [&] {
        // The post-increment makes the presses happen once, on the eleventh pump, while the pass
        // started below is still running.
        if (pressesSeen++ != 10) return;
        EXPECT_TRUE(morrent::MouseDown(250, 100));  // PATCH
        EXPECT_TRUE(morrent::MouseDown(260, 130));  // RESTORE
        // MouseDown returning false means the window closes, so quitClosed records whether QUIT
        // closed it during the pass.
        quitClosed = !morrent::MouseDown(260, 165); // QUIT
        morrent::MouseDown(5, 5);                   // a drag still works
    };
    // This answers yes to the patch question, so the pass runs to "Done!".
    portable::Answers().push_back(plat::kIdYes);
    ASSERT_TRUE(morrent::MouseDown(250, 100));
    EXPECT_FALSE(quitClosed);
    EXPECT_EQ(Texts().size(), 2u);  // the question and "Done!" only
    // The press at (5, 5) is the only drag.
    EXPECT_EQ(pv::Drags, 1);
    EXPECT_FALSE(morrent::PassRunning);
    // Once the pass is over, QUIT returns false and the window closes.
    EXPECT_FALSE(morrent::MouseDown(260, 165));  // QUIT when idle closes
}

// The keys do what the hot spots do, with the same guards: P patches, R asks
// the restore question, Q and Esc quit; during a pass none starts or closes
// anything, and other keys do nothing.
TEST_F(Window, KeysDoWhatTheHotSpotsDo) {
    gamegen::WriteGame(game, {});
    ASSERT_TRUE(Start());
    bool anyClosed = false;
    int pressesSeen = 0;
    portable::OnPendingMessages = [&] {
        if (pressesSeen++ != 10) return;
        // The || short-circuits, so once one key has closed the window, the keys after it are not
        // pressed.
        for (int key : {int('P'), int('R'), int('Q'), 0x1B}) anyClosed = anyClosed || !morrent::KeyDown(key);
    };
    portable::Answers().push_back(plat::kIdYes);
    ASSERT_TRUE(morrent::KeyDown('P'));
    // The first text is compared with itself; the patch question is checked by its title on the
    // next line.
    EXPECT_EQ(Texts(), (std::vector<std::string>{Texts()[0], "Done!"}));
    EXPECT_EQ(portable::Messages()[0].title, "Continue to patch?");
    EXPECT_FALSE(anyClosed);
    // The callback is cleared so that the later key presses are not intercepted.
    portable::OnPendingMessages = nullptr;

    portable::Messages().clear();
    // Answering no to the restore question leaves it as the only message.
    portable::Answers().push_back(plat::kIdNo);
    EXPECT_TRUE(morrent::KeyDown('R'));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Restore from backup?"});
    // An unbound key returns true and does nothing.
    EXPECT_TRUE(morrent::KeyDown('X'));
    EXPECT_FALSE(morrent::KeyDown('Q'));
    EXPECT_FALSE(morrent::KeyDown(0x1B));
}

TEST_F(Window, StartupTestsTempThenTheGame) {
    gamegen::WriteGame(game, {});
    ASSERT_TRUE(Start());
    EXPECT_EQ(pv::Caption, "Morrent [2.0.0]");
    // TEMP as the fixture sets it has no trailing separator, so Startup adds "\\".
    EXPECT_EQ(morrent::TempSep, "\\");
    // The test.out probe written in TEMP is removed again.
    EXPECT_EQ(portable::RemovedFiles, std::vector<std::string>{(dir / "temp") + "\\test.out"});

    struct Case {
        std::string temp, sep;
        bool starts;
    } cases[] = {
        {(dir / "temp") + "\\", "", true},
        {"", "\\", true},  // "\test.out": the current drive's root
        {dir / "no/such/folder", "\\", false},
    };
    // A TEMP that ends in "\\" gets no extra separator. An empty TEMP probes "\test.out" at the
    // drive root. A missing folder fails with a box titled by the TEMP value.
    for (const Case& c : cases) {
        portable::Messages().clear();
        setenv("TEMP", c.temp.c_str(), 1);
        EXPECT_EQ(core::RunCommand(morrent::Startup), c.starts) << c.temp;
        EXPECT_EQ(morrent::TempSep, c.sep) << c.temp;
        if (!c.starts) {
            ASSERT_EQ(portable::Messages().size(), 1u);
            EXPECT_EQ(portable::Messages()[0].text, "Your Temp path is invalid!\nFix it!");
            EXPECT_EQ(portable::Messages()[0].title, c.temp);
            EXPECT_EQ(portable::Messages()[0].style, 0u);
        }
    }
    // The probe at the drive root leaves no file in the fake drive c.
    EXPECT_FALSE(fs::exists(dir.path() / "drives" / "c" / "test.out"));

    setenv("TEMP", (dir / "temp").c_str(), 1);
    // With the registry cleared, the game path cannot be found and Startup fails.
    portable::ClearRegistry();
    portable::Messages().clear();
    EXPECT_FALSE(core::RunCommand(morrent::Startup));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Problem getting Mechwarrior Path!"});
}

TEST_F(Window, RestoreChecksBothBackupsFirst) {
    gamegen::WriteGame(game, {});
    // Backups that are archives of their own (another game's).
    gamegen::Options other;
    // A different seed gives valid archives whose bytes differ from this game's, so a restore is
    // visible in the bytes.
    other.seed = 99;
    gamegen::WriteGame(dir / "other", other);
    const auto backupTextures = ReadBytes(dir / "other/resource/textures.mw4");
    const auto backupProps = ReadBytes(dir / "other/resource/props.mw4");
    ASSERT_TRUE(Start());
    const auto textures = ReadBytes(Resource("textures.mw4"));
    const std::string prefix = core::MechPath + core::MechSep;
    // (260, 130) lies inside the Restore hot spot.
    EXPECT_TRUE(morrent::MouseDown(260, 130));
    EXPECT_EQ(Texts(), std::vector<std::string>{prefix + "textures.mw4b is missing can't restore!"});
    testsupport::WriteBytes(Resource("textures.mw4b"), backupTextures);
    portable::Messages().clear();
    EXPECT_TRUE(morrent::MouseDown(260, 130));
    EXPECT_EQ(Texts(), std::vector<std::string>{prefix + "props.mw4b is missing can't restore!"});
    // A textures backup alone is not enough: nothing is restored until the props backup is also
    // present.
    EXPECT_EQ(ReadBytes(Resource("textures.mw4")), textures);  // nothing restored alone

    // A damaged backup: nothing is restored, not even the sound one.
    testsupport::WriteBytes(Resource("props.mw4b"), {3});
    portable::Messages().clear();
    EXPECT_TRUE(morrent::MouseDown(260, 130));
    EXPECT_EQ(Texts(), std::vector<std::string>{"resource\\props.mw4b is damaged or incomplete, so "
                                                "resource\\props.mw4 was left as it was.\nKeep both files; if "
                                                "the game does not start, reinstall it."});
    EXPECT_EQ(ReadBytes(Resource("textures.mw4")), textures);

    testsupport::WriteBytes(Resource("props.mw4b"), backupProps);
    portable::Messages().clear();
    portable::Answers().push_back(plat::kIdNo);
    EXPECT_TRUE(morrent::MouseDown(260, 130));
    EXPECT_EQ(Texts(), std::vector<std::string>{"Restore from backup?"});
    EXPECT_EQ(portable::Messages()[0].style, 52u);
    EXPECT_EQ(portable::Messages()[0].title, "Are you sure?");
    EXPECT_EQ(ReadBytes(Resource("textures.mw4")), textures);

    portable::Messages().clear();
    portable::Answers().push_back(plat::kIdYes);
    EXPECT_TRUE(morrent::MouseDown(260, 130));
    // The yes answer restores both archives, and no message follows it.
    EXPECT_EQ(Texts(), std::vector<std::string>{"Restore from backup?"});  // and nothing after it
    EXPECT_EQ(ReadBytes(Resource("textures.mw4")), backupTextures);
    EXPECT_EQ(ReadBytes(Resource("props.mw4")), backupProps);
    EXPECT_TRUE(fs::exists(Resource("props.mw4b")));
    // Each shell copy's title is "Backing Up" followed by two NULs, 12 bytes in all.
    for (const auto& copy : portable::ShellCopies()) EXPECT_EQ(copy.title, std::string("Backing Up\0\0", 12));

    // A copy that is not made says so, and the props archive is then left
    // as it is too, so that the two stay a pair.
    portable::Messages().clear();
    portable::ShellCopyFails = true;
    // The archives get one-byte contents of their own so that any change to them would show.
    testsupport::WriteBytes(Resource("textures.mw4"), {2});
    testsupport::WriteBytes(Resource("props.mw4"), {1});
    EXPECT_TRUE(morrent::MouseDown(260, 130));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Restore from backup?",
                                                 "resource\\textures.mw4 could not be restored from its backup: "
                                                 "the copy failed (the shell's error 1117).\nIt was left as it "
                                                 "was, and the backup is kept. Try again."}));
    EXPECT_EQ(ReadBytes(Resource("textures.mw4")), std::vector<std::uint8_t>{2});
    // Although only the textures copy failed, props.mw4 is also left unchanged.
    EXPECT_EQ(ReadBytes(Resource("props.mw4")), std::vector<std::uint8_t>{1});
}

}  // namespace
