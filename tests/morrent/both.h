// Both programs on one small game folder, each command run as a player runs
// it (after its program's start-up), one after another in one process: for
// the tests of what failures, kills and power cuts leave, and of what a
// player can do next.
#pragma once

#include <functional>

#include "core/locator.h"
#include "core/program.h"
#include "core/skins.h"
#include "inserter/vellix.h"
#include "inserter/view_portable.h"
#include "tests/morrent/fixture.h"

namespace morrenttest {

using Bytes = std::vector<std::uint8_t>;
namespace vv = vellix::portable_view;

// Archives as the tests save them: textures, then props.
struct Pair {
    Bytes textures, props;
    bool operator==(const Pair&) const = default;
};

class BothPrograms : public MorrentTest {
public:
    void SetUp() override {
        MorrentTest::SetUp();
        vellix::LoadedImage = {};
        vellix::CurrentSlot = 0;
        vv::Reset();
        gamegen::Options options;
        options.size = gamegen::Size::Tiny;
        for (int slot = 1; slot <= core::kLastSlot; ++slot)
            if (slot != 37) options.missingSlots.insert(slot);
        MakeGame(options);
        original = Archives();
    }

    Pair Archives() const { return {Read("textures.mw4"), Read("props.mw4")}; }
    Pair Backups() const { return {Read("textures.mw4b"), Read("props.mw4b")}; }
    // A file of the resource folder; empty when there is none.
    Bytes Read(const std::string& name) const {
        return fs::exists(Resource(name)) ? testsupport::ReadBytes(Resource(name)) : Bytes{};
    }
    void Put(const Pair& p) {
        testsupport::WriteBytes(Resource("textures.mw4"), p.textures);
        testsupport::WriteBytes(Resource("props.mw4"), p.props);
    }
    // The archives, and the backups (none when p is null), as given.
    void PutAll(const Pair& archives, const Pair* backups) {
        Put(archives);
        PutBackups(backups);
    }
    void PutBackups(const Pair* p) {
        for (const char* a : {"textures.mw4b", "props.mw4b"}) fs::remove(Resource(a));
        if (!p) return;
        testsupport::WriteBytes(Resource("textures.mw4b"), p->textures);
        testsupport::WriteBytes(Resource("props.mw4b"), p->props);
    }
    // Every backup that exists equals the archive it was made of.
    void ExpectBackupsOf(const Pair& made) const {
        if (fs::exists(Resource("textures.mw4b"))) {
            EXPECT_TRUE(Read("textures.mw4b") == made.textures);
        }
        if (fs::exists(Resource("props.mw4b"))) {
            EXPECT_TRUE(Read("props.mw4b") == made.props);
        }
    }
    // The system path of a file of the resource folder.
    std::string System(const std::string& name) const { return game + "\\resource\\" + name; }

    // The commands, each after the start-up of its program; true when it
    // showed its success message. beforeCommand runs between the start-up
    // and the command (the tests arm their faults there).
    std::function<void()> beforeCommand;

    // Morrent started, then command; false when the start-up ended the program.
    bool RunMorrent(void (*command)()) {
        portable::ResetWindow();
        portable::ResetShell();
        if (!core::RunCommand(morrent::Startup)) return false;
        if (beforeCommand) beforeCommand();
        core::RunCommand(command);
        return true;
    }
    bool Patch() {
        return RunMorrent(morrent::PatchCommand) && !portable::Messages().empty() &&
               portable::Messages().back().text == "Done!";
    }
    bool MorrentRestore() {
        if (!RunMorrent(morrent::RestoreCommand)) return false;
        // The question, and nothing after it.
        return portable::Messages().size() == 1 && portable::Messages()[0].text == "Restore from backup?";
    }
    // Vellix's start-up; false when it ended the program (with an error).
    bool StartVellix() {
        portable::ResetWindow();
        portable::ResetShell();
        vv::Reset();
        const bool started = core::RunCommand(vellix::Startup);
        portable::Messages().clear();
        return started;
    }
    bool Insert() {
        if (!StartVellix()) return false;
        vellix::LoadedImage.Width = vellix::LoadedImage.Height = 512;
        vellix::LoadedImage.BitsPerPixel = 24;
        vellix::LoadedImage.Pixels = testsupport::PatternPixels(512, 512);
        vellix::CurrentSlot = 37;
        if (beforeCommand) beforeCommand();
        core::RunCommand(vellix::InsertSkin);
        return vv::StatusText == "Done.";
    }
    bool VellixRestore() {
        if (!StartVellix()) return false;
        if (beforeCommand) beforeCommand();
        core::RunCommand(vellix::RestoreOriginal);
        return vv::StatusText == "Done.";
    }
    std::string LastMessage() const {
        return portable::Messages().empty() ? "" : portable::Messages().back().text;
    }

    Pair original;
};

}  // namespace morrenttest
