// The player's side of the portable layer: message boxes answered from the
// tests' queue, the pointer, the window's pending messages, and window
// regions kept as unions of rectangles.
#include <map>

#include "../platform.h"
#include "../portable.h"

namespace plat {

namespace portable {
namespace {
std::vector<MessageRecord> g_messages;
// Answers queued by the tests, each taken once, front first, by ShowMessage.
std::deque<int> g_answers;
std::map<RegionHandle, std::vector<Rect>> g_regions;
RegionHandle g_nextRegion = 1;
WindowHandle g_mainWindow = 0;
}  // namespace

std::vector<MessageRecord>& Messages() { return g_messages; }
std::deque<int>& Answers() { return g_answers; }
// at() throws std::out_of_range for a handle never made or already deleted.
const std::vector<Rect>& RegionRects(RegionHandle region) { return g_regions.at(region); }

// Regions, the next region handle and the main window are left as they are.
void ResetWindow() {
    g_messages.clear();
    g_answers.clear();
    DefaultYesNoAnswer = kIdYes;
    OnMessage = nullptr;
    OnPendingMessages = nullptr;
    HourglassShown = false;
    PendingMessageRounds = 0;
}
}  // namespace portable

// ---- message boxes and pointer ---------------------------------------------------
void SetMainWindow(WindowHandle window) { portable::g_mainWindow = window; }
WindowHandle MainWindow() { return portable::g_mainWindow; }

int ShowMessage(const std::string& text, unsigned style, const std::string& title) {
    portable::g_messages.push_back({text, style, title});
    if (portable::OnMessage) portable::OnMessage(portable::g_messages.back());
    // The low four bits of the style choose the buttons; 4 is MB_YESNO. The default only applies
    // when the queue is empty: a queued answer is returned whatever the style.
    const bool yesNo = (style & 0xF) == 4;
    if (!portable::g_answers.empty()) {
        const int answer = portable::g_answers.front();
        portable::g_answers.pop_front();
        return answer;
    }
    return yesNo ? portable::DefaultYesNoAnswer : kIdOk;
}

void SetHourglass(bool on) { portable::HourglassShown = on; }

void ProcessPendingMessages() {
    // Counted before the hook runs, so the hook sees this round included.
    ++portable::PendingMessageRounds;
    if (portable::OnPendingMessages) portable::OnPendingMessages();
}

// ---- window regions -----------------------------------------------------------
Region CreateRectRegion(int left, int top, int right, int bottom) {
    ++portable::LiveRegions;
    // Each new region starts as one rectangle; LiveRegions counts regions made and not yet
    // deleted.
    portable::g_regions[portable::g_nextRegion] = {portable::Rect{left, top, right, bottom}};
    return Region(portable::g_nextRegion++);
}

void CombineRegionOr(const Region& target, const Region& other) {
    auto& rects = portable::g_regions.at(target.handle);
    const auto& more = portable::g_regions.at(other.handle);
    // The union only appends other's rectangles, overlaps and all; other stays live and must still
    // be deleted.
    rects.insert(rects.end(), more.begin(), more.end());
}

void DeleteRegion(RegionHandle region) {
    // Only a handle actually erased lowers LiveRegions, so deleting twice or deleting an unknown
    // handle leaves the count right.
    if (portable::g_regions.erase(region)) --portable::LiveRegions;
}

}  // namespace plat
