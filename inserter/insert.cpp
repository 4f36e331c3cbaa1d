// Edit > Insert Skin: the loaded picture, scaled to the six mip sizes and the
// lobby size, written in place over the chosen slot's entries of the prepared
// archives. Only entries whose StoredSize is exactly the TGA length are
// written, so nothing outside them ever changes.
#include <algorithm>
#include <new>
#include <optional>

#include "core/archive.h"
#include "core/backup.h"
#include "core/binfile.h"
#include "core/gamelock.h"
#include "core/journal.h"
#include "core/locator.h"
#include "core/platform/error.h"
#include "core/platform/platform.h"
#include "core/program.h"
#include "core/scaling.h"
#include "core/skins.h"
#include "inserter/vellix.h"
#include "inserter/view.h"

namespace vellix {

namespace {
using core::kPropsArchive;
using core::kTexturesArchive;

// The entry at a stored position, or none when the position no longer lies
// inside the directory (an archive replaced after start-up).
const core::ArchiveEntry* EntryAt(std::int16_t position) {
    if (position < 0 || std::size_t(position) >= core::Directory.size()) return nullptr;
    return &core::Directory[std::size_t(position)];
}

// One picture into an open archive: entry e, side s.
// Moves the archive to the data of the entry at position e, raising (after
// the step's name) when there is no such entry or its data lie outside.
template <class Steps>
void PlacePicture(core::BinFile& archive, std::int16_t e, Steps steps) {
    steps.position();
    const core::ArchiveEntry* entry = EntryAt(e);
    if (!entry) core::Raise(core::err::SubscriptOutOfRange, "Subscript out of range");
    core::SeekToEntryData(archive, core::Header, *entry);
}

// The picture for entry e, side s, made in memory: the TGA bytes the
// archive will hold at that entry's data, and where they go.
template <class Steps>
core::JournalPiece MakePicture(core::BinFile& archive, std::int16_t e, int side, Steps steps) {
    PlacePicture(archive, e, steps);
    steps.alloc();
    WorkImage.Width = LoadedImage.Width;
    WorkImage.Height = LoadedImage.Height;
    WorkImage.BitsPerPixel = LoadedImage.BitsPerPixel;
    WorkImage.Palette = LoadedImage.Palette;
    WorkImage.Pixels.resize(std::size_t(LoadedImage.Width) * std::size_t(LoadedImage.Height) * 3);
    steps.copy();
    std::copy_n(LoadedImage.Pixels.begin(), std::min(LoadedImage.Pixels.size(), WorkImage.Pixels.size()),
                WorkImage.Pixels.begin());
    if (side != 512) {
        steps.resize();
        core::ResizeImage(WorkImage, side, side);
    }
    steps.write();
    std::vector<std::uint8_t> bytes = core::TgaBytes(WorkImage);
    // Never a byte outside the entry: the picture fills its data exactly.
    if (bytes.size() != std::size_t(EntryAt(e)->StoredSize)) core::Raise(core::err::Overflow, "Overflow");
    return core::MakePiece(archive, core::Header, core::Directory, std::size_t(e), std::move(bytes));
}

struct MipSteps {
    int slot, k;
    void position() const { LastStep = "Getting Skin " + std::to_string(slot) + " Length of File " + std::to_string(k); }
    void alloc() const { LastStep = "Allocating Buffer for Skin " + std::to_string(slot) + " /" + std::to_string(k); }
    void copy() const { LastStep = "Copy Memory " + std::to_string(k); }
    void resize() const { LastStep = "Resizing " + std::to_string(k); }
    void write() const { LastStep = "SaveTGA " + std::to_string(k); }
};

struct LobbySteps {
    int slot;
    void position() const { LastStep = "props Get length of buffer " + std::to_string(slot); }
    void alloc() const { LastStep = "props Alloc buffer " + std::to_string(slot); }
    void copy() const { LastStep = "props Copymemory " + std::to_string(slot); }
    void resize() const { LastStep = "props Resize Memory " + std::to_string(slot); }
    void write() const { LastStep = "props SaveTGA " + std::to_string(slot); }
};

// One entry the insert writes: where the index puts it, the name the skin
// catalogue gives it, the length a prepared archive gives it.
struct SlotEntry {
    std::int16_t position;
    std::string name;
    std::int32_t length;
};

std::vector<SlotEntry> TextureEntries(int slot) {
    std::vector<SlotEntry> entries;
    for (int k = 0; k < core::kMipLevels; ++k)
        entries.push_back({core::TextureIndex[std::size_t(slot)][std::size_t(k)], core::SkinTextureName(slot, k),
                           core::TgaLength(core::MipSide(k))});
    return entries;
}

std::vector<SlotEntry> LobbyEntries(int slot) {
    return {{core::LobbyIndex[std::size_t(slot)], core::LobbySkinName(slot), core::TgaLength(core::kLobbySide)}};
}

enum class SlotFit { Fits, Damaged, NotNamed, Missing, NotPatched };

// What JudgeSlot found, and for Missing, the picture's name.
struct SlotJudgement {
    SlotFit fit = SlotFit::Fits;
    std::string missing = {};
};

// The slot's entries in the Header and Directory of a whole archive, just
// read: each where the index says under its own name, none sharing a byte
// with another entry's data, and with patched set, each of the patched length.
SlotJudgement JudgeSlot(const std::vector<SlotEntry>& entries, bool patched) {
    // A position past the directory fails the patched test, as it always has.
    for (const SlotEntry& e : entries) {
        const core::ArchiveEntry* entry = EntryAt(e.position);
        if (!entry) {
            if (patched) return {SlotFit::NotPatched};
        } else if (!core::NameMatches(entry->Name, e.name)) {
            // A picture the archive holds elsewhere: the index is stale. One
            // it holds nowhere: no index brings it back.
            const bool anywhere = std::any_of(core::Directory.begin(), core::Directory.end(),
                                              [&](const core::ArchiveEntry& a) { return core::NameMatches(a.Name, e.name); });
            return anywhere ? SlotJudgement{SlotFit::NotNamed} : SlotJudgement{SlotFit::Missing, e.name};
        }
    }
    for (const SlotEntry& e : entries)
        if (EntryAt(e.position) && core::EntryOverlapsOthers(core::Header, core::Directory, std::size_t(e.position)))
            return {SlotFit::Damaged};
    if (patched)
        for (const SlotEntry& e : entries)
            if (core::Directory[std::size_t(e.position)].StoredSize != e.length) return {SlotFit::NotPatched};
    return {SlotFit::Fits};
}

// Says why the insert writes nothing into the archive.
void ShowSlotUnfit(const char* name, const SlotJudgement& why, int slot) {
    plat::SetHourglass(false);
    switch (why.fit) {
        case SlotFit::Fits: return;
        case SlotFit::Damaged: core::ShowArchiveNotWhole(name); return;
        case SlotFit::NotNamed:
            core::Say(std::string(name) + " does not hold the skin pictures of slot " + std::to_string(slot) +
                          " where the skin index puts them, so nothing was written.\n"
                          "Close Vellix and start it again to index the skins anew.",
                      plat::kMbCritical);
            return;
        case SlotFit::Missing:
            core::Say(std::string(name) + " holds no picture named " + why.missing + " for slot " +
                          std::to_string(slot) + ", so nothing was written.\n"
                          "Pick another slot; reinstalling the game restores the archive.",
                      plat::kMbCritical);
            return;
        case SlotFit::NotPatched:
            plat::ShowMessage("The Morrent is required to use the Vellix tool!", plat::kMbOk,
                              core::BareName(name) + " not patched!");
            return;
    }
}

// Before the first backup: an insert writes only into its own entries. Each
// archive it will write must be whole, as both programs judge archives, and
// the slot's entries there must be its own by name and overlap no other
// entry's data (their lengths are the patched test's, later). False, after
// the message that says why: nothing is written and no backup is made.
bool ArchivesFitToWrite(int slot) {
    const struct {
        const char* name;
        std::vector<SlotEntry> entries;
    } targets[] = {{kTexturesArchive, TextureEntries(slot)}, {kPropsArchive, LobbyEntries(slot)}};
    for (const auto& t : targets) {
        const std::string path = core::GamePath(t.name);
        if (!core::FileExists(path, 0)) continue;  // the steps below tell of a missing archive
        const core::Soundness soundness = core::CheckArchive(path);
        // CheckArchive leaves the directory it judged whole.
        const SlotJudgement fit =
            soundness == core::Soundness::Whole ? JudgeSlot(t.entries, false) : SlotJudgement{SlotFit::Damaged};
        core::Directory.clear();
        if (soundness == core::Soundness::InUse) {
            core::ShowArchiveNotWhole(t.name, soundness);
            return false;
        }
        if (fit.fit == SlotFit::Fits) continue;
        ShowSlotUnfit(t.name, fit, slot);
        return false;
    }
    return true;
}

// Right before the insert writes, on the handle it writes through: the
// directory read from it again, and the slot judged on it. False, after the
// message that says why, when nothing may be written.
bool SlotFitsOnHandle(core::BinFile& archive, const char* name, const std::vector<SlotEntry>& entries, int slot) {
    const SlotJudgement fit = core::JudgeDirectory(archive.Size()) == core::Soundness::Whole
                                  ? JudgeSlot(entries, true)
                                  : SlotJudgement{SlotFit::Damaged};
    if (fit.fit == SlotFit::Fits) return true;
    ShowSlotUnfit(name, fit, slot);
    return false;
}

// What the journal of an insert takes on the drive, at most: the seven
// pictures, a checksum for each block they replace, and a page of fields.
std::uint64_t JournalRoom() {
    std::uint64_t bytes = 4096;
    for (int k = 0; k <= core::kMipLevels; ++k) {
        const std::uint64_t length = std::uint64_t(core::TgaLength(k < core::kMipLevels ? core::MipSide(k) : core::kLobbySide));
        bytes += length + 4 * (length / core::kJournalBlock + 2);
    }
    return bytes;
}

// Before the first backup: room on the game's drive for every backup the
// insert will make, and for its journal. False, after a message with both
// figures, when too little.
bool EnoughRoomForBackups() {
    std::uint64_t needed = JournalRoom();
    bool backups = false;
    for (const char* name : {kTexturesArchive, kPropsArchive}) {
        const std::string archive = core::GamePath(name);
        if (core::HasBackup(name) || !core::FileExists(archive, 0)) continue;
        needed += core::FileLength(archive);
        backups = true;
    }
    return core::EnoughRoom(needed, backups ? "Backing up" : "Inserting the skin", "insert");
}

// The steps that trap every run-time error (7 to 23).
// The props archive's part of the check before the textures are written:
// its directory reads, and when the insert will write its lobby picture (the
// entry has its patched length), the slot's entry there fits. False, after
// the message that says why, when it does not: then nothing is written.
bool LobbyPictureFits(int slot) {
    const std::string path = core::GamePath(kPropsArchive);
    if (!core::FileExists(path, 0)) return true;
    LastStep = "Checking Patched Props";  // the step that reads this directory later
    core::BinFile archive(path, core::OpenMode::Read);
    core::ReadArchiveDirectory(archive);
    const core::ArchiveEntry* entry = EntryAt(core::LobbyIndex[std::size_t(slot)]);
    const bool willWrite = entry && entry->StoredSize == core::TgaLength(core::kLobbySide);
    const bool fits = !willWrite || SlotFitsOnHandle(archive, kPropsArchive, LobbyEntries(slot), slot);
    archive.Close();
    return fits;
}

// Opens an archive the insert writes; false, after the message that says
// so, when another program (the running game) holds it: nothing is written
// and Vellix goes on.
bool OpenToWrite(std::optional<core::BinFile>& archive, const char* name) {
    try {
        archive.emplace(core::GamePath(name), core::OpenMode::Existing);
        return true;
    } catch (const core::Error& e) {
        // Refused, but held by nobody (a file the system will not let this
        // program write): the error, as any other.
        if (e.number != core::err::PermissionDenied || !core::FileExists(core::GamePath(name), core::kAnyFile) ||
            !plat::HeldOpen(core::GamePath(name)))
            throw;
    }
    plat::SetHourglass(false);
    core::Say(std::string(name) +
                  " is in use by another program, so nothing was written and both archives were left as they "
                  "were.\nClose the game and insert the skin again.",
              plat::kMbCritical);
    return false;
}

void InsertTrapped() {
    const int slot = CurrentSlot;
    LastStep = "Before Check Patch";
    const bool patched = TexturesPatched();
    LastStep = "After Check Patch";
    LastStep = "Alloc directory";
    if (core::Directory.size() > 1) core::Directory.resize(1);
    LastStep = "after Alloc directory";
    if (!patched) {
        plat::SetHourglass(false);
        plat::ShowMessage("The Morrent is required to use the Vellix tool!", plat::kMbOk, "textures.mw4 not patched!");
        return;
    }
    view::SetStatus(std::string("Quick Patching ") + kTexturesArchive);  // shows at the next repaint only
    if (!LobbyPictureFits(slot)) return;
    // Both archives and both backups are in place before either archive is
    // written, so that the insert is one step across the pair.
    if (!core::FileExists(core::GamePath(kPropsArchive), 0)) {
        core::Say("Mechwarrior path is invalid!", plat::kMbCritical);
        throw core::EndProgram{};
    }
    if (!core::HasBackup(kPropsArchive)) {
        view::SetStatus(std::string("Backing up ") + kPropsArchive);
        view::RepaintStatus();
        if (!core::BackupFile(kPropsArchive, view::Handle())) {
            plat::SetHourglass(false);
            return;
        }
    } else if (!core::BackupInPlace(kPropsArchive)) {
        plat::SetHourglass(false);
        return;
    }
    plat::SetHourglass(true);
    LastStep = "Checking Patched Props";
    const bool propsPatched = PropsPatched();
    LastStep = "Clearing Directory";
    core::Directory.clear();

    // Every picture is made and placed, on the handles that will write
    // them, before the first byte is written: a damaged archive raises its
    // error with no byte of either archive changed.
    core::Journal journal;
    journal.slot = slot;
    std::optional<core::BinFile> textures, props;
    const std::string texturesPath = core::GamePath(kTexturesArchive);
    LastStep = "Before Open " + texturesPath;
    if (!OpenToWrite(textures, kTexturesArchive)) return;
    LastStep = "After Open " + texturesPath;
    core::ReadArchiveDirectory(*textures, [](std::size_t i) {
        LastStep = "After Dynamic Alloc Directory " + std::to_string(i + 1);
    });
    // The archive may have been replaced since it was checked (the backup
    // copies can take seconds): judged again here, on this handle.
    if (!SlotFitsOnHandle(*textures, kTexturesArchive, TextureEntries(slot), slot)) return;
    for (int k = 0; k < core::kMipLevels; ++k)
        PlacePicture(*textures, core::TextureIndex[std::size_t(slot)][std::size_t(k)], MipSteps{slot, k});
    journal.archives.push_back(core::IdentifyArchive(*textures, kTexturesArchive, core::Directory));
    for (int k = 0; k < core::kMipLevels; ++k) {
        journal.archives[0].pieces.push_back(MakePicture(
            *textures, core::TextureIndex[std::size_t(slot)][std::size_t(k)], core::MipSide(k), MipSteps{slot, k}));
        if (k == 0) {
            // Kept for those who look for it; failing to write it (no
            // permission on the drive's root) must not stop the insert.
            try {
                core::SaveTGA("c:\\test.tga", WorkImage);
            } catch (const core::Error&) {
            }
        }
    }
    LastStep = "Out of TGA 5";
    if (propsPatched) {
        view::SetStatus(std::string("Quick Patching ") + kPropsArchive);
        view::RepaintStatus();
        const std::string path = core::GamePath(kPropsArchive);
        LastStep = "Open File " + path;
        if (!OpenToWrite(props, kPropsArchive)) return;
        core::ReadArchiveDirectory(*props, [](std::size_t i) { LastStep = "Alloc Directory" + std::to_string(i + 1); });
        if (!SlotFitsOnHandle(*props, kPropsArchive, LobbyEntries(slot), slot)) return;
        journal.archives.push_back(core::IdentifyArchive(*props, kPropsArchive, core::Directory));
        journal.archives[1].pieces.push_back(
            MakePicture(*props, core::LobbyIndex[std::size_t(slot)], core::kLobbySide, LobbySteps{slot}));
    }

    // The journal first, on the disk; from then on a kill or a power cut is
    // finished by the next start of either program. Then the archives, each
    // on the disk before the journal goes and "Done." can be said.
    LastStep = "Writing " + core::GamePath(core::kJournalFile);
    std::vector<core::BinFile*> files{&*textures};
    if (props) files.push_back(&*props);
    if (!core::CommitInsert(journal, files, [slot](std::size_t archive) {
            LastStep = archive == 0 ? "SaveTGA 0" : "props SaveTGA " + std::to_string(slot);
        }))
        return;
    plat::SetHourglass(false);
    if (!propsPatched) {
        plat::ShowMessage("The Morrent is required to use the Vellix tool!", plat::kMbOk, "props.mw4 not patched!");
        return;
    }
    view::SetStatus("Done.");
    view::RepaintStatus();
}
}  // namespace

bool TexturesPatched() {
    const std::string path = core::GamePath(kTexturesArchive);
    if (!core::FileExists(path, 0)) return false;
    core::BinFile archive(path, core::OpenMode::Read);
    core::ReadArchiveDirectory(archive);
    bool result = true;
    for (int k = 0; k < core::kMipLevels && result; ++k) {
        const core::ArchiveEntry* entry = EntryAt(core::TextureIndex[std::size_t(CurrentSlot)][std::size_t(k)]);
        result = entry && entry->StoredSize == core::TgaLength(core::MipSide(k));
    }
    archive.Close();
    return result;
}

bool PropsPatched() {
    core::Directory.clear();
    const std::string path = core::GamePath(kPropsArchive);
    if (!core::FileExists(path, 0)) return false;
    core::BinFile archive(path, core::OpenMode::Read);
    core::ReadArchiveDirectory(archive);
    const core::ArchiveEntry* entry = EntryAt(core::LobbyIndex[std::size_t(CurrentSlot)]);
    const bool result = entry && entry->StoredSize == core::TgaLength(core::kLobbySide);
    archive.Close();
    return result;
}

void InsertSkin() {
    core::Directory.clear();
    if (LoadedImage.BitsPerPixel == 0) {
        core::Say("Load a 512x512 image to use for a skin");
        return;
    }
    if (!core::FileExists(core::GamePath(kTexturesArchive), 0)) {
        core::Say("Mechwarrior path is invalid!", plat::kMbCritical);
        throw core::EndProgram{};
    }
    core::TellOfVirtualStore();
    // One command writes the game at a time, from here to the end.
    core::GameLock lock;
    if (!lock.Take()) return;
    // An insert that was stopped is finished before another begins.
    if (!core::FinishJournal()) return;
    // What a killed command left goes first: it neither takes the room the
    // backups need nor stands in their way.
    core::RemoveLeftovers();
    if (!ArchivesFitToWrite(CurrentSlot)) return;
    // A backup in place must be one: a folder or a damaged file under its
    // name would leave the archive without a way back. Both are judged here,
    // before either archive is written.
    for (const char* name : {kTexturesArchive, kPropsArchive})
        if (core::BackupNameTaken(name) && !core::BackupInPlace(name)) return;
    if (!EnoughRoomForBackups()) return;
    if (!core::HasBackup(kTexturesArchive)) {
        view::SetStatus(std::string("Backing up ") + kTexturesArchive);
        view::RepaintStatus();
        if (!core::BackupFile(kTexturesArchive, view::Handle())) return;
    }
    plat::SetHourglass(true);
    try {
        InsertTrapped();
    } catch (const core::Error& e) {
        // The one error handler of the insert: the number, the description and
        // the step in progress; then the program ends (the open archive is
        // closed on the way out).
        core::Say("Error " + std::to_string(e.number) + "\n" + e.what() + "\n" + LastStep);
        throw core::EndProgram{};
    } catch (const std::bad_alloc&) {
        core::Say("Error 7\nOut of memory\n" + LastStep);
        throw core::EndProgram{};
    }
}

}  // namespace vellix
