#include "harness/soak_pilot.h"

#include "harness/scratch_dir.h"
#include "harness/universe.h"
#include "harness/world_checks.h"

#include "deflang/compiler.h"
#include "platform/keycodes.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "world/notes.h"
#include "world/object_drawing.h"
#include "world/situation.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

namespace harness {

// About twice the longest that each mission's own waits allow (those of its
// phases added up: a cruise lasts at most 300 frames, a visit about 1000
// with one try at boarding, a catalogue trip 640, a bomb 990, a note 300, a
// situation key 1), so that a slow mission never trips them. The longest
// missions in 13 million frames of the sample universe (seeds 1, 2, 3 and
// 424242) took 299, 426, 201, 449, 201 and 1 frames. Only a mission that
// waits for something the world no longer gives runs past them.
const MissionLimits kMissionFrameLimits = {
    600,  // cruise
    2000, // visit
    1300, // catalogue
    2000, // bomb
    600,  // note
    10,   // situation
};

const char* mission_name(Mission mission) {
    switch (mission) {
    case Mission::kCruise:
        return "cruise";
    case Mission::kVisit:
        return "visit";
    case Mission::kCatalogue:
        return "catalogue";
    case Mission::kBomb:
        return "bomb";
    case Mission::kNote:
        return "note";
    case Mission::kSituation:
        return "situation";
    case Mission::kIdle:
        return "idle";
    }
    return "?";
}

const char* phase_name(Phase phase) {
    switch (phase) {
    case Phase::kPause:
        return "pause";
    case Phase::kCruise:
        return "cruise";
    case Phase::kSaveOrLoad:
        return "save or load";
    case Phase::kToPixel:
        return "to pixel";
    case Phase::kAskToDock:
        return "ask to dock";
    case Phase::kDocking:
        return "docking";
    case Phase::kClimbOut:
        return "climb out";
    case Phase::kWalk:
        return "walk";
    case Phase::kBoard:
        return "board";
    case Phase::kUndock:
        return "undock";
    case Phase::kToOrigin:
        return "to origin";
    case Phase::kBrowse:
        return "browse";
    case Phase::kChoose:
        return "choose";
    case Phase::kCarryToPixel:
        return "carry to pixel";
    case Phase::kDrop:
        return "drop";
    case Phase::kDrift:
        return "drift";
    case Phase::kType:
        return "type";
    }
    return "?";
}

static int kind(Mission mission) {
    return static_cast<int>(mission);
}

Counts& Counts::operator+=(const Counts& o) {
    frames += o.frames;
    docks += o.docks;
    walks += o.walks;
    boardings += o.boardings;
    pick_ups += o.pick_ups;
    drops += o.drops;
    notes += o.notes;
    saves += o.saves;
    restores += o.restores;
    bombs += o.bombs;
    snapshots += o.snapshots;
    jumps += o.jumps;
    for (int k = 0; k < kMissionKinds; ++k) {
        missions[k].started += o.missions[k].started;
        missions[k].completed += o.missions[k].completed;
        missions[k].longest = std::max(missions[k].longest, o.missions[k].longest);
    }
    return *this;
}

std::string Counts::summary() const {
    char text[400];
    std::snprintf(text, sizeof text,
                  "frames %ld: docks %ld walks %ld boardings %ld pick-ups %ld drops %ld notes %ld "
                  "saves %ld restores %ld bombs %ld snapshots %ld jumps %ld",
                  frames, docks, walks, boardings, pick_ups, drops, notes, saves, restores, bombs,
                  snapshots, jumps);
    return text;
}

std::string Counts::mission_summary() const {
    std::string text = "missions completed/started (longest frames):";
    for (int k = 0; k < kMissionKinds; ++k) {
        const MissionCounts& m = missions[k];
        text += std::string(" ") + mission_name(static_cast<Mission>(k)) + " " +
                std::to_string(m.completed) + "/" + std::to_string(m.started) + " (" +
                std::to_string(m.longest) + ")";
    }
    return text;
}

std::string Counts::kinds_never_completed() const {
    std::string kinds;
    for (int k = 0; k < kMissionKinds; ++k) {
        if (missions[k].completed == 0) {
            kinds +=
                (kinds.empty() ? "" : ", ") + std::string(mission_name(static_cast<Mission>(k)));
        }
    }
    return kinds;
}

SoakPilot::SoakPilot(uint32_t seed, const PilotOptions& options)
    : random_(seed), options_(options), streaks_(options.streak_window, options.streak_least) {
    for (int m = 3; m < world.model_count; ++m) {
        const char* name = defs.associated_name[kFirstModelSlot + m];
        if (std::strcmp(name, "BOMB") == 0) {
            bomb_model_ = m;
        } else if (std::strncmp(name, "TEXT-", 5) == 0) {
            note_model_ = m;
        }
    }
    base_pixels_ = world.pixel_count;
    save(kBaseLetter);
}

bool SoakPilot::step() {
    if (!failure_.empty()) {
        return false;
    }
    act();
    if (!failure_.empty()) {
        return false;
    }
    const int16_t pixels = world.pixel_count;
    const int16_t objects = world.object_count;
    const int16_t carried = world.flight.selected_model;
    const bool was_docked = world.flight.dock_progress == kDocked;
    const FrameEnd end = run_frames(1);
    if (end.ended()) {
        exit_code_ = end.exit_code;
        fail(end.what());
        return false;
    }
    ++counts_.frames;
    if (!was_docked && world.flight.dock_progress == kDocked) {
        ++counts_.docks;
    }
    if (world.pixel_count < pixels && world.flight.preview_type < 0) {
        ++counts_.bombs;
    }
    if (carried < 0 && world.flight.selected_model >= 0 && world.object_count < objects) {
        ++counts_.pick_ups;
    }
    if (carried >= 0 && world.flight.selected_model < 0 && world.object_count > objects) {
        ++counts_.drops;
    }
    std::string broken = check_invariants();
    if (broken.empty() && counts_.frames % 5000 == 0) {
        broken = check_saved_files();
    }
    if (!broken.empty()) {
        fail(broken);
        return false;
    }
    return true;
}

void SoakPilot::fail(const std::string& what) {
    failure_ = "frame " + std::to_string(counts_.frames) + ": " + what + "\n" + describe_state();
}

int SoakPilot::roll(int n) {
    return static_cast<int>(random_() % static_cast<uint32_t>(n));
}

bool SoakPilot::chance(int percent) {
    return roll(100) < percent;
}

int SoakPilot::now() const {
    return scripted::frames_presented();
}

// Inputs fire at the first poll of the next frame.
void SoakPilot::key(uint8_t character, uint8_t scan) {
    scripted::key_at_frame(now(), character, scan);
}

void SoakPilot::flags(uint8_t set, uint8_t clear) {
    scripted::flags_at_frame(now(), set, clear);
}

// Buttons are always let go again in the frame after, so that a wait for
// their release never waits for a script that has run out.
void SoakPilot::click(uint8_t buttons) {
    scripted::buttons_at_frame(now(), buttons);
    scripted::buttons_at_frame(now() + 1, 0);
}

bool SoakPilot::free_flight() const {
    const FlightState& f = world.flight;
    return f.dock_progress == 0 && !f.walking && !f.undocking && !f.boarding && !f.spin_turn &&
           !f.lead_turn && !f.origin_turn && !f.placement_flight && f.bomb_countdown == 0;
}

void SoakPilot::jump(double x, double y, double z) {
    rest_at(x, y, z);
    ++counts_.jumps;
}

void SoakPilot::jump_to_pixel(int p) {
    rest_before_docking_point(p);
    ++counts_.jumps;
}

// Pixels of how many types lie near the origin: each new pixel made there
// may bring one more definition close, and more than the close cache holds
// ends the program with its cache message.
static int types_near_origin() {
    std::set<int> types;
    for (int p = 0; p < world.pixel_count; ++p) {
        const double x = world.pixel_x[p], y = world.pixel_y[p], z = world.pixel_z[p];
        if (x * x + y * y + z * z < 40000.0 * 40000.0) {
            types.insert(world.pixel_type[p]);
        }
    }
    return static_cast<int>(types.size());
}

void SoakPilot::jump_to_origin_zone() {
    if (chance(20) && types_near_origin() < 5) {
        // Close enough for the preview pixel of a new pixel.
        jump(roll(400) - 200, -roll(200), -roll(300));
    } else {
        jump(roll(6000) - 3000, -2000 - roll(2000), roll(8000) - 4000);
    }
}

int SoakPilot::random_pixel() {
    // The preview pixel is not a place to go.
    const int n = world.pixel_count - (world.flight.preview_type >= 0 ? 1 : 0);
    return n > 0 ? roll(n) : -1;
}

void SoakPilot::save(char letter) {
    if (save_situation(letter)) {
        ++counts_.saves;
        const std::string reason = check_situation_file(letter);
        if (!reason.empty()) {
            fail("a saved situation is refused: " + reason);
        }
    }
}

// A random key of those that mean something in flight.
void SoakPilot::random_flight_input() {
    static const uint8_t kScans[] = {kScanUp,     kScanDown,     kScanLeft,   kScanRight,
                                     kScanCtrlUp, kScanCtrlDown, kScanCtrlUp, kScanCtrlDown,
                                     kScanF1,     kScanF2,       kScanF5};
    static const char kLetters[] = "exi\tm";
    const int r = roll(100);
    if (r < 45) {
        key(0, kScans[roll(sizeof kScans)]);
    } else if (r < 65) {
        scripted::mouse_at_frame(now(), roll(41) - 20, roll(41) - 20);
    } else if (r < 75) {
        click(static_cast<uint8_t>(1 + roll(2)));
    } else if (r < 80) {
        key(static_cast<uint8_t>(kLetters[roll(4)])); // 'm' only below
    } else if (r < 81) {
        // Mouse look off and on again at once.
        key('m');
        scripted::key_at_frame(now() + 1, 'm');
    } else if (r < 82) {
        key(0, kScanF6);
        ++counts_.snapshots;
    }
}

void SoakPilot::random_walking_input() {
    static const uint8_t kScans[] = {kScanCtrlUp, kScanCtrlUp, kScanCtrlUp, kScanCtrlDown,
                                     kScanUp,     kScanDown,   kScanLeft,   kScanRight,
                                     kScanLeft,   kScanRight};
    const int r = roll(100);
    if (r < 55) {
        key(0, kScans[roll(sizeof kScans)]);
    } else if (r < 65) {
        scripted::mouse_at_frame(now(), roll(31) - 15, roll(11) - 5);
    } else if (r < 70) {
        click(1);
    } else if (r < 74) {
        key(0, kScanPageUp); // pick up what is in front
    } else if (r < 78) {
        key(0, kScanPageDown); // put down what is carried
    } else if (r < 80) {
        key(kKeyTab);
    } else if (r < 81) {
        click(3); // both buttons: pick up or put down
    }
}

// Typing into the carried note with Scroll Lock on.
void SoakPilot::random_note_input() {
    static const char kText[] = "the quick brown fox 0123456789 !?*@`";
    const int r = roll(100);
    if (r < 70) {
        key(static_cast<uint8_t>(kText[roll(sizeof kText - 1)]));
    } else if (r < 80) {
        key(r < 75 ? kKeyEnter : kKeyBackspace);
    } else {
        static const uint8_t kScans[] = {kScanUp, kScanDown, kScanLeft, kScanRight};
        key(0, kScans[roll(4)]);
    }
}

void SoakPilot::start_mission() {
    timer_ = 0;
    mission_frames_ = 0;
    if (world.pixel_count < base_pixels_ / 3 && free_flight()) {
        // Bombs have taken most of the universe: back to the start.
        flags(kRightShift, 0);
        key(kBaseLetter);
        scripted::flags_at_frame(now() + 1, 0, kRightShift);
        ++counts_.restores;
        mission_ = Mission::kIdle;
        phase_ = Phase::kPause;
        timer_ = 3;
        return;
    }
    // A restored situation (or a click of both buttons near a pixel) may
    // leave the craft docked or the pilot out walking: the visit takes over
    // from where it stands.
    const FlightState& f = world.flight;
    if (f.walking && !f.boarding) {
        mission_ = Mission::kVisit;
        phase_ = Phase::kWalk;
        timer_ = -roll(100);
    } else if (f.dock_progress != 0 && !f.walking && !f.undocking) {
        mission_ = Mission::kVisit;
        phase_ = f.dock_progress == kDocked ? Phase::kClimbOut : Phase::kDocking;
    } else {
        const bool chosen = options_.only && *options_.only != Mission::kIdle;
        mission_ = chosen ? *options_.only : random_mission();
        switch (mission_) {
        case Mission::kCruise:
            phase_ = Phase::kCruise;
            timer_ = 50 + roll(250);
            break;
        case Mission::kVisit:
            phase_ = Phase::kToPixel;
            break;
        case Mission::kSituation:
            phase_ = Phase::kSaveOrLoad;
            break;
        default:
            phase_ = Phase::kToOrigin;
            break;
        }
    }
    ++counts_.missions[kind(mission_)].started;
}

// A quarter of the missions cruise, some 30 % visit a pixel, 15 % fetch a
// model from the catalogue; bombs, notes and the situation keys share the
// rest.
Mission SoakPilot::random_mission() {
    const int r = roll(100);
    if (r < 25) {
        return Mission::kCruise;
    }
    if (r < 55) {
        return Mission::kVisit;
    }
    if (r < 70) {
        return Mission::kCatalogue;
    }
    if (r < 78 && bomb_model_ > 0) {
        return Mission::kBomb;
    }
    if (r < 88 && note_model_ > 0) {
        return Mission::kNote;
    }
    return Mission::kSituation;
}

std::string FailureStreaks::ended(Mission mission, long frame, bool completed, Phase phase) {
    const int k = kind(mission);
    std::deque<End>& ends = ends_[k];
    ends.push_back({frame, completed});
    failed_[k] += completed ? 0 : 1;
    while (ends.front().frame <= frame - window_) {
        failed_[k] -= ends.front().completed ? 0 : 1;
        ends.pop_front();
    }
    const int count = static_cast<int>(ends.size());
    if (completed || count < least_ || 2 * failed_[k] <= count) {
        return "";
    }
    // Reported once: the window starts afresh.
    const int failed = failed_[k];
    ends.clear();
    failed_[k] = 0;
    return std::string("the ") + mission_name(mission) + " missions keep failing: " +
           std::to_string(failed) + " of the last " + std::to_string(count) + " in " +
           std::to_string(window_) + " frames gave up, this one in its " + phase_name(phase) +
           " phase";
}

void SoakPilot::end_mission(bool completed, bool judged) {
    MissionCounts& m = counts_.missions[kind(mission_)];
    m.longest = std::max(m.longest, mission_frames_);
    if (completed) {
        ++m.completed;
    }
    if (judged) {
        judge(mission_, completed, phase_);
    }
    mission_ = Mission::kIdle;
    phase_ = Phase::kPause;
    timer_ = 1 + roll(20);
}

void SoakPilot::complete(Mission mission) {
    ++counts_.missions[kind(mission)].completed;
}

void SoakPilot::judge(Mission mission, bool completed, Phase phase) {
    const std::string streak = streaks_.ended(mission, counts_.frames, completed, phase);
    if (!streak.empty()) {
        fail(streak);
    }
}

// True (and the run failed) when the mission has run past its limit.
bool SoakPilot::stuck() {
    if (mission_ == Mission::kIdle || ++mission_frames_ <= options_.limits[kind(mission_)]) {
        return false;
    }
    fail(std::string("the ") + mission_name(mission_) + " mission is stuck in its " +
         phase_name(phase_) + " phase after " + std::to_string(options_.limits[kind(mission_)]) +
         " frames");
    return true;
}

// Chooses the catalogue model `target` with PgUp presses, one a frame. True
// once it is in the hands.
bool SoakPilot::choose_model(int target) {
    if (world.flight.selected_model == target) {
        return true;
    }
    key(0, kScanPageUp);
    return false;
}

void SoakPilot::act() {
    // A situation saved through the keys in the frame before.
    if (pending_check_ != 0) {
        check_saved(pending_check_);
        pending_check_ = 0;
    }
    if (stuck()) {
        return;
    }
    switch (mission_) {
    case Mission::kIdle:
        if (--timer_ <= 0) {
            start_mission();
        } else if (free_flight() && chance(30)) {
            random_flight_input();
        }
        break;
    case Mission::kCruise:
        if (--timer_ <= 0) {
            end_mission(true);
        } else if (chance(40)) {
            random_flight_input();
        }
        break;
    case Mission::kVisit:
        visit();
        break;
    case Mission::kCatalogue:
        catalogue();
        break;
    case Mission::kBomb:
        bomb();
        break;
    case Mission::kNote:
        note();
        break;
    case Mission::kSituation:
        save_or_load();
        break;
    }
}

// Left Shift + letter saves, right Shift + letter restores, mostly a letter
// saved before. A save is checked in the next frame, once it is written.
void SoakPilot::save_or_load() {
    static const char kLetters[] = "ABCD*";
    const uint8_t shift = chance(60) ? kLeftShift : kRightShift;
    char letter = kLetters[roll(5)];
    if (shift == kRightShift && !saved_letters_.empty() && chance(80)) {
        letter = saved_letters_[roll(static_cast<int>(saved_letters_.size()))];
    }
    flags(shift, 0);
    key(static_cast<uint8_t>(letter));
    scripted::flags_at_frame(now() + 1, 0, shift);
    bool restored = false;
    if (shift == kLeftShift) {
        pending_check_ = letter;
    } else if (std::filesystem::exists(situation_file_name(letter))) {
        ++counts_.restores;
        restored = true;
    }
    // A save is judged once it is checked, in the next frame.
    end_mission(restored, shift != kLeftShift);
}

void SoakPilot::check_saved(char letter) {
    const bool saved = std::filesystem::exists(situation_file_name(letter));
    judge(Mission::kSituation, saved, Phase::kSaveOrLoad);
    if (saved) {
        ++counts_.saves;
        complete(Mission::kSituation);
        if (saved_letters_.find(letter) == std::string::npos) {
            saved_letters_ += letter;
        }
        const std::string reason = check_situation_file(letter);
        if (!reason.empty()) {
            fail("a saved situation is refused: " + reason);
        }
    }
}

// Approach a pixel, dock, climb out, walk about, get back in, undock.
void SoakPilot::visit() {
    FlightState& f = world.flight;
    ++timer_;
    switch (phase_) {
    case Phase::kToPixel: {
        if (!free_flight()) {
            if (timer_ > 200) {
                end_mission(false);
            }
            return;
        }
        const int p = random_pixel();
        if (p < 0) {
            end_mission(false);
            return;
        }
        jump_to_pixel(p);
        phase_ = Phase::kAskToDock;
        timer_ = 0;
        return;
    }
    case Phase::kAskToDock:
        if (timer_ == 3) {
            if (chance(80)) {
                key(0, kScanF4);
            } else {
                click(3); // both buttons dock as well
            }
        } else if (timer_ > 4) {
            phase_ = Phase::kDocking;
            timer_ = 0;
        }
        return;
    case Phase::kDocking:
        if (f.dock_progress == kDocked) {
            phase_ = Phase::kClimbOut;
            timer_ = 0;
        } else if (timer_ > 80) {
            end_mission(false); // out of range or below the docking level
        }
        return;
    case Phase::kClimbOut:
        if (timer_ < 5) {
            return;
        }
        if (f.walking) {
            ++counts_.walks;
            phase_ = Phase::kWalk;
            timer_ = -(40 + roll(200));
            return;
        }
        if (timer_ == 5 || timer_ == 15) {
            if (chance(85)) {
                key(0, kScanF3);
            } else {
                click(2);
            }
        } else if (timer_ > 25) {
            phase_ = Phase::kUndock;
            timer_ = 0;
        }
        return;
    case Phase::kWalk:
        if (timer_ < 0) {
            random_walking_input();
            return;
        }
        // Back to the hatch and in.
        f.walker_x = 0;
        f.walker_z = 0;
        key(0, kScanF3);
        phase_ = Phase::kBoard;
        timer_ = 0;
        return;
    case Phase::kBoard:
        if (!f.walking) {
            ++counts_.boardings;
            phase_ = Phase::kUndock;
            timer_ = 0;
        } else if (timer_ % 150 == 149) {
            phase_ = Phase::kWalk; // try again
        }
        return;
    case Phase::kUndock:
        if (f.dock_progress == kDocked && timer_ % 30 == 2) {
            key(0, kScanF4);
        } else if (f.dock_progress == 0 && !f.undocking) {
            end_mission(true);
        } else if (timer_ > 300) {
            end_mission(false);
        }
        return;
    default:
        return;
    }
}

// Near the origin: a model from the catalogue, digits, perhaps a new pixel;
// then out to a pixel to drop it, perhaps picking it up again.
void SoakPilot::catalogue() {
    FlightState& f = world.flight;
    ++timer_;
    switch (phase_) {
    case Phase::kToOrigin:
        if (!free_flight() || f.selected_model >= 0) {
            if (timer_ > 200 || f.selected_model >= 0) {
                end_mission(false);
            }
            return;
        }
        jump_to_origin_zone();
        phase_ = Phase::kBrowse;
        timer_ = 0;
        return;
    case Phase::kBrowse:
        if (timer_ < 2) {
            return;
        }
        if (timer_ < 12) {
            const int r = roll(100);
            if (r < 40) {
                key(0, kScanPageUp);
            } else if (r < 70) {
                key(static_cast<uint8_t>('0' + roll(10)));
            } else if (r < 80) {
                // Caps Lock and a digit choose the type of a new pixel.
                flags(kCapsLock, 0);
                scripted::key_at_frame(now() + 1, static_cast<uint8_t>('0' + roll(10)));
                scripted::flags_at_frame(now() + 2, 0, kCapsLock);
            }
            return;
        }
        phase_ = Phase::kCarryToPixel;
        timer_ = 0;
        return;
    case Phase::kCarryToPixel: {
        if (timer_ < 4) {
            return;
        }
        if (!free_flight()) {
            if (timer_ > 400) {
                end_mission(false);
            }
            return;
        }
        if (f.selected_model < 0) {
            end_mission(false);
            return;
        }
        const int p = random_pixel();
        if (p < 0) {
            end_mission(false);
            return;
        }
        jump_to_pixel(p);
        if (chance(40)) {
            world.flight.velocity_z = roll(5);
        }
        phase_ = Phase::kDrop;
        timer_ = 0;
        return;
    }
    case Phase::kDrop:
        if (timer_ == 3) {
            if (chance(30)) {
                flags(kCapsLock, 0); // a throw
                scripted::key_at_frame(now() + 1, 0, kScanPageDown);
                scripted::flags_at_frame(now() + 2, 0, kCapsLock);
            } else {
                key(0, kScanPageDown);
            }
        } else if (timer_ == 8 && chance(50)) {
            key(0, kScanPageUp); // and pick it up again
        } else if (timer_ == 14 && f.selected_model >= 0) {
            key(0, kScanPageDown);
        } else if (timer_ > 20) {
            end_mission(true);
        }
        return;
    default:
        return;
    }
}

// The first two phases of a mission that carries `model`: flies to the
// origin zone and chooses it there. True in the frame it comes into the
// hands; the phase is then `next` and the timer 0.
bool SoakPilot::fetch_model(int model, Phase next) {
    FlightState& f = world.flight;
    if (phase_ == Phase::kToOrigin) {
        if (!free_flight() || (f.selected_model >= 0 && f.selected_model != model)) {
            if (timer_ > 200 || f.selected_model >= 0) {
                end_mission(false);
            }
            return false;
        }
        jump_to_origin_zone();
        phase_ = Phase::kChoose;
        timer_ = 0;
        return false;
    }
    if (timer_ < 2) {
        return false;
    }
    if (choose_model(model)) {
        phase_ = next;
        timer_ = 0;
        return true;
    }
    if (timer_ > world.model_count + 10) {
        end_mission(false);
    }
    return false;
}

// Chooses the bomb at the origin and lets it drift into a pixel.
void SoakPilot::bomb() {
    ++timer_;
    switch (phase_) {
    case Phase::kToOrigin:
    case Phase::kChoose:
        fetch_model(bomb_model_, Phase::kCarryToPixel);
        return;
    case Phase::kCarryToPixel: {
        if (!free_flight()) {
            // Docked or walking with the bomb in the hands (a click of both
            // buttons by a pixel docks): the next mission takes over there.
            if (timer_ > 400) {
                end_mission(false);
            }
            return;
        }
        const int p = random_pixel();
        if (p < 0) {
            end_mission(false);
            return;
        }
        // 700 units before the pixel's centre, drifting toward it.
        jump(world.pixel_x[p], world.pixel_y[p], world.pixel_z[p] - 700);
        world.flight.velocity_z = 4;
        phase_ = Phase::kDrift;
        timer_ = 0;
        return;
    }
    case Phase::kDrift:
        if (timer_ == 2) {
            key(0, kScanPageDown);
        } else if (timer_ == 4) {
            key(0, kScanCtrlDown); // the craft stops, the bomb drifts on
        } else if (timer_ > 350) {
            end_mission(world.flight.selected_model != bomb_model_);
        }
        return;
    default:
        return;
    }
}

// Chooses the note model, types into it while carrying it with Scroll Lock
// on, and drops it by a pixel.
void SoakPilot::note() {
    ++timer_;
    switch (phase_) {
    case Phase::kToOrigin:
    case Phase::kChoose:
        if (fetch_model(note_model_, Phase::kType)) {
            note_before_ = read_note();
            flags(kScrollLock, 0);
            timer_ = -(20 + roll(40));
            typing_starts_ = timer_ + 2;
        }
        return;
    case Phase::kType:
        if (timer_ < 0) {
            // From the second frame on the editor has the keyboard.
            if (timer_ >= typing_starts_) {
                random_note_input();
            }
            return;
        }
        flags(0, kScrollLock);
        if (read_note() != note_before_) {
            ++counts_.notes;
            const size_t size = read_note().size();
            if (size != static_cast<size_t>(kNoteBytes)) {
                fail("a note file of " + std::to_string(size) + " bytes");
            }
        }
        // Leave the note floating where it is.
        scripted::key_at_frame(now() + 1, 0, kScanPageDown);
        end_mission(true);
        return;
    default:
        return;
    }
}

std::string SoakPilot::read_note() const {
    return read_file(note_file_name(static_cast<int16_t>(note_model_)));
}

} // namespace harness
