/*
 * Each view call stores what the window would show in the portable_view globals for the tests to
 * read, and Open dialogs take their answers from the DialogChoices queue. Picture1's box is
 * created on first use at 513 x 513; Reset puts every global back and drops the box, so the next
 * use creates a fresh one.
 */
#include "inserter/view_portable.h"

#include <memory>

#include "inserter/vellix.h"

namespace vellix {

namespace portable_view {
namespace {
std::unique_ptr<plat::PictureBox> g_picture1;
}

plat::PictureBox& Box();
plat::PictureBox& Box() {
    if (!g_picture1) {
        g_picture1 = std::make_unique<plat::PictureBox>();
        plat::ResizeBox(*g_picture1, 513, 513);  // its size as laid out
    }
    return *g_picture1;
}

void Reset() {
    Caption = "Vellix";
    StatusText = "Ready to load texture.";
    Repaints.clear();
    OnRepaint = nullptr;
    Shown = false;
    Checked.fill(false);
    DialogChoices.clear();
    DialogsShown.clear();
    g_picture1.reset();
}
}  // namespace portable_view

namespace view {
namespace pv = portable_view;

void SetCaption(const std::string& caption) { pv::Caption = caption; }
void SetStatus(const std::string& text) { pv::StatusText = text; }
void RepaintStatus() {
    pv::Repaints.push_back(pv::StatusText);
    if (pv::OnRepaint) pv::OnRepaint(pv::StatusText);
}
void ShowMainWindow() { pv::Shown = true; }
plat::WindowHandle Handle() { return 0x5E11; }
// Indexes outside Checked's 38 cells are ignored.
void SetSkinChecked(int index, bool checked) {
    if (index >= 0 && index < int(pv::Checked.size())) pv::Checked[std::size_t(index)] = checked;
}
plat::PictureBox& Picture1() { return pv::Box(); }

// Every call is recorded, cancelled or not; the front choice is used up, and chosenPath is left
// untouched on a cancel.
bool ShowOpenDialog(const OpenDialogSettings& settings, std::string& chosenPath) {
    pv::DialogsShown.push_back(settings);
    if (pv::DialogChoices.empty()) return false;
    auto choice = pv::DialogChoices.front();
    pv::DialogChoices.pop_front();
    if (!choice) return false;
    chosenPath = *choice;
    return true;
}

core::Version ProgramVersion() { return {VELLIX_VERSION_MAJOR, VELLIX_VERSION_MINOR, VELLIX_VERSION_REVISION}; }

}  // namespace view
}  // namespace vellix
