// A scripted random pilot for long runs of the sample universe: it flies,
// docks, walks, picks up, carries and drops objects, writes notes, saves and
// restores situations, takes snapshots and drops bombs, through the same
// keys and mouse a person uses, and checks the world's invariants after
// every frame. Used by the soak program, the soak test and the fuzz seed
// maker. Header-only, like world_checks.h.
//
// The pilot acts in missions. Between missions, in free flight, it may jump
// close to a pixel or to the origin zone, so that a long run reaches the
// whole universe instead of drifting through empty space.
#pragma once

#include "world_checks.h"

#include "app/main_loop.h"
#include "app/program.h"
#include "app/startup.h"
#include "base/exit.h"
#include "deflang/compiler.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "render/view.h"
#include "world/notes.h"
#include "world/object_drawing.h"
#include "world/situation.h"
#include "world/world.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>

namespace soak {

// What a run did, to show that the missions really happen.
struct Counts {
    long frames = 0;
    long docks = 0;     // frames in which docking completed
    long walks = 0;     // times the pilot climbed out
    long boardings = 0; // times the pilot got back in
    long pick_ups = 0;  // objects taken from the table into the hands
    long drops = 0;     // objects put from the hands into the table
    long notes = 0;     // note files changed by typing
    long saves = 0;     // situations written
    long restores = 0;  // situations read back
    long bombs = 0;     // pixels destroyed
    long snapshots = 0; // SNAP.BMP written
    long jumps = 0;

    Counts& operator+=(const Counts& o) {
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
        return *this;
    }
};

// Copies the built sample universe from `universe_dir` into the current
// directory. Returns the names copied; empty when there is no PIXELS.DEF.
inline std::set<std::string> copy_universe(const std::string& universe_dir) {
    namespace fs = std::filesystem;
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(universe_dir, error)) {
        fs::copy_file(entry.path(), entry.path().filename(), fs::copy_options::overwrite_existing,
                      error);
        names.insert(entry.path().filename().string());
    }
    if (names.count("PIXELS.DEF") == 0) {
        names.clear();
    }
    return names;
}

// Starts a new universe of the PIXELS.DEF in the current directory on the
// scripted platform, past the title screen, ready for the first frame.
// Returns the exit code when start-up ended the program, else -1.
inline int start_new_universe(int pixels, int objects) {
    scripted::reset();
    reset_program_state();
    scripted::set_frame_limit(0);
    scripted::key_at_frame(1, ' '); // ends the title screen
    try {
        run_startup({std::to_string(pixels), "pixels", std::to_string(objects), "objects"});
        enter_main_loop();
    } catch (const ProgramExit& e) {
        return e.code;
    }
    return -1;
}

class Pilot {
  public:
    explicit Pilot(uint32_t seed) : random_(seed) {
        for (int m = 3; m < world.model_count; ++m) {
            const char* name = defs.associated_name[kFirstModelSlot + m];
            if (std::strcmp(name, "BOMB") == 0) {
                bomb_model_ = m;
            } else if (std::strncmp(name, "TEXT-", 5) == 0) {
                note_model_ = m;
            }
        }
        // The world to come back to when bombs have taken too many pixels.
        base_pixels_ = world.pixel_count;
        save(kBaseLetter);
    }

    const Counts& counts() const {
        return counts_;
    }
    // Empty while all is well, else what went wrong (an invariant, a save
    // that is not accepted back, the program ending).
    const std::string& failure() const {
        return failure_;
    }
    int exit_code() const {
        return exit_code_;
    }

    // Decides and queues this frame's input, runs one frame and checks the
    // world. False when the run must stop (see failure()).
    bool step() {
        if (!failure_.empty()) {
            return false;
        }
        act();
        const int16_t pixels = world.pixel_count;
        const int16_t objects = world.object_count;
        const int16_t carried = world.flight.selected_model;
        const bool was_docked = world.flight.dock_progress == 23;
        try {
            if (!run_frame()) {
                failure_ = "the frame read Esc";
                return false;
            }
        } catch (const ProgramExit& e) {
            exit_code_ = e.code;
            const std::string& output = scripted::output();
            failure_ = "the program ended with code " + std::to_string(e.code) + ":\n" +
                       output.substr(output.size() > 200 ? output.size() - 200 : 0);
            return false;
        }
        ++counts_.frames;
        if (!was_docked && world.flight.dock_progress == 23) {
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
        std::string broken = world_checks::check_invariants();
        if (broken.empty() && counts_.frames % 5000 == 0) {
            broken = check_files();
        }
        if (!broken.empty()) {
            failure_ = "frame " + std::to_string(counts_.frames) + ": " + broken;
            return false;
        }
        return true;
    }

    // Empty when the directory holds only the universe and whole files the
    // program wrote: situations it accepts, notes of 512 bytes, a snapshot
    // of its full size; no temporary file of a save is left over.
    static std::string check_files() {
        namespace fs = std::filesystem;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(".", error)) {
            const std::string name = entry.path().filename().string();
            const auto size = entry.is_regular_file() ? entry.file_size(error) : 0;
            if (name == "PIXELS.DEF" ||
                (name.size() > 4 && name.compare(name.size() - 4, 4, ".atm") == 0)) {
                continue;
            }
            if (name.size() == 12 && name.rfind("QUORVELT.", 0) == 0 &&
                name.compare(10, 2, "IT") == 0) {
                const std::string reason = check_situation_file(name[9]);
                if (!reason.empty()) {
                    return name + " is refused: " + reason;
                }
            } else if (name.rfind("TEXT-", 0) == 0 && name.size() == 12) {
                if (size != static_cast<uintmax_t>(kNoteBytes)) {
                    return name + " has " + std::to_string(size) + " bytes";
                }
            } else if (name == "SNAP.BMP") {
                if (size != 65078) {
                    return name + " has " + std::to_string(size) + " bytes";
                }
            } else {
                return "an unexpected file " + name;
            }
        }
        return "";
    }

  private:
    static constexpr char kBaseLetter = 'R';
    enum Mission { kIdle, kCruise, kVisit, kCatalogue, kBomb, kNote, kSituation };

    int roll(int n) {
        return static_cast<int>(random_() % static_cast<uint32_t>(n));
    }
    bool chance(int percent) {
        return roll(100) < percent;
    }
    int now() const {
        return scripted::frames_presented();
    }

    // Inputs fire at the first poll of the next frame.
    void key(uint8_t character, uint8_t scan = 0) {
        scripted::key_at_frame(now(), character, scan);
    }
    void flags(uint8_t set, uint8_t clear) {
        scripted::flags_at_frame(now(), set, clear);
    }
    // Buttons are always let go again in the frame after, so that a wait
    // for their release never waits for a script that has run out.
    void click(uint8_t buttons) {
        scripted::buttons_at_frame(now(), buttons);
        scripted::buttons_at_frame(now() + 1, 0);
    }

    bool free_flight() const {
        const FlightState& f = world.flight;
        return f.dock_progress == 0 && !f.walking && !f.undocking && !f.boarding && !f.spin_turn &&
               !f.lead_turn && !f.origin_turn && !f.placement_flight && f.bomb_countdown == 0;
    }

    // Puts the craft at rest at a point, nose level, looking along +z.
    void jump(double x, double y, double z) {
        FlightState& f = world.flight;
        f.velocity_x = f.velocity_y = f.velocity_z = 0;
        f.thrust = 0;
        f.pitch_rate = f.yaw_rate = 0;
        view.x = x;
        view.y = y;
        view.z = z;
        view.pitch = 0;
        view.yaw = 0;
        mouse.look_x = mouse.look_y = 0;
        ++counts_.jumps;
    }
    // 300 units before and 116 above the docking point of pixel p.
    void jump_to_pixel(int p) {
        const int t = world.pixel_type[p];
        jump(world.pixel_x[p] + defs.dock_x[t], world.pixel_y[p] + defs.dock_y[t] - 116,
             world.pixel_z[p] + defs.dock_z[t] - 300);
    }
    // Pixels of how many types lie near the origin: each new pixel made
    // there may bring one more definition close, and more than the close
    // cache holds ends the program with its cache message.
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
    void jump_to_origin_zone() {
        if (chance(20) && types_near_origin() < 5) {
            // Close enough for the preview pixel of a new pixel.
            jump(roll(400) - 200, -roll(200), -roll(300));
        } else {
            jump(roll(6000) - 3000, -2000 - roll(2000), roll(8000) - 4000);
        }
    }
    int random_pixel() {
        // The preview pixel is not a place to go.
        const int n = world.pixel_count - (world.flight.preview_type >= 0 ? 1 : 0);
        return n > 0 ? roll(n) : -1;
    }

    void save(char letter) {
        if (save_situation(letter)) {
            ++counts_.saves;
            const std::string reason = check_situation_file(letter);
            if (!reason.empty()) {
                failure_ = "a saved situation is refused: " + reason;
            }
        }
    }

    // A random key of those that mean something in flight.
    void random_flight_input() {
        static const uint8_t kScans[] = {72, 80, 75, 77, 141, 145, 141, 145, 59, 60, 63};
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
            key(0, 64); // F6
            ++counts_.snapshots;
        }
    }

    void random_walking_input() {
        static const uint8_t kScans[] = {141, 141, 141, 145, 72, 80, 75, 77, 75, 77};
        const int r = roll(100);
        if (r < 55) {
            key(0, kScans[roll(sizeof kScans)]);
        } else if (r < 65) {
            scripted::mouse_at_frame(now(), roll(31) - 15, roll(11) - 5);
        } else if (r < 70) {
            click(1);
        } else if (r < 74) {
            key(0, 73); // PgUp: pick up what is in front
        } else if (r < 78) {
            key(0, 81); // PgDn: put down what is carried
        } else if (r < 80) {
            key('\t');
        } else if (r < 81) {
            click(3); // both buttons: pick up or put down
        }
    }

    // Typing into the carried note with Scroll Lock on.
    void random_note_input() {
        static const char kText[] = "the quick brown fox 0123456789 !?*@`";
        const int r = roll(100);
        if (r < 70) {
            key(static_cast<uint8_t>(kText[roll(sizeof kText - 1)]));
        } else if (r < 80) {
            key(static_cast<uint8_t>(r < 75 ? 13 : 8));
        } else {
            static const uint8_t kScans[] = {72, 80, 75, 77};
            key(0, kScans[roll(4)]);
        }
    }

    void start_mission() {
        timer_ = 0;
        phase_ = 0;
        if (world.pixel_count < base_pixels_ / 3 && free_flight()) {
            // Bombs have taken most of the universe: back to the start.
            flags(kRightShift, 0);
            key(kBaseLetter);
            scripted::flags_at_frame(now() + 1, 0, kRightShift);
            ++counts_.restores;
            mission_ = kIdle;
            timer_ = 3;
            return;
        }
        // A restored situation may leave the craft docked or the pilot out
        // walking: the visit takes over from where it stands.
        const FlightState& f = world.flight;
        if (f.walking && !f.boarding) {
            mission_ = kVisit;
            phase_ = 4;
            timer_ = -roll(100);
            return;
        }
        if (f.dock_progress != 0 && !f.walking && !f.undocking) {
            mission_ = kVisit;
            phase_ = f.dock_progress == 23 ? 3 : 2;
            return;
        }
        const int r = roll(100);
        if (r < 25) {
            mission_ = kCruise;
            timer_ = 50 + roll(250);
        } else if (r < 55) {
            mission_ = kVisit;
        } else if (r < 70) {
            mission_ = kCatalogue;
        } else if (r < 78 && bomb_model_ > 0) {
            mission_ = kBomb;
        } else if (r < 88 && note_model_ > 0) {
            mission_ = kNote;
        } else {
            mission_ = kSituation;
        }
    }

    void end_mission() {
        mission_ = kIdle;
        timer_ = 1 + roll(20);
    }

    // Chooses the catalogue model `target` with PgUp presses, one a frame.
    // True once it is in the hands.
    bool choose_model(int target) {
        if (world.flight.selected_model == target) {
            return true;
        }
        key(0, 73);
        return false;
    }

    void act() {
        // A situation saved through the keys in the frame before.
        if (pending_check_ != 0) {
            check_saved(pending_check_);
            pending_check_ = 0;
        }
        switch (mission_) {
        case kIdle:
            if (--timer_ <= 0) {
                start_mission();
            } else if (free_flight() && chance(30)) {
                random_flight_input();
            }
            break;
        case kCruise:
            if (--timer_ <= 0) {
                end_mission();
            } else if (chance(40)) {
                random_flight_input();
            }
            break;
        case kVisit:
            visit();
            break;
        case kCatalogue:
            catalogue();
            break;
        case kBomb:
            bomb();
            break;
        case kNote:
            note();
            break;
        case kSituation: {
            // Left Shift + letter saves, right Shift + letter restores,
            // mostly a letter saved before.
            static const char kLetters[] = "ABCD*";
            const uint8_t shift = chance(60) ? kLeftShift : kRightShift;
            char letter = kLetters[roll(5)];
            if (shift == kRightShift && !saved_letters_.empty() && chance(80)) {
                letter = saved_letters_[roll(static_cast<int>(saved_letters_.size()))];
            }
            flags(shift, 0);
            key(static_cast<uint8_t>(letter));
            scripted::flags_at_frame(now() + 1, 0, shift);
            if (shift == kLeftShift) {
                pending_check_ = letter;
            } else if (std::filesystem::exists(situation_file_name(letter))) {
                ++counts_.restores;
            }
            end_mission();
            return;
        }
        }
    }

    void check_saved(char letter) {
        if (std::filesystem::exists(situation_file_name(letter))) {
            ++counts_.saves;
            if (saved_letters_.find(letter) == std::string::npos) {
                saved_letters_ += letter;
            }
            const std::string reason = check_situation_file(letter);
            if (!reason.empty()) {
                failure_ = "a saved situation is refused: " + reason;
            }
        }
    }

    // Approach a pixel, dock, climb out, walk about, get back in, undock.
    void visit() {
        FlightState& f = world.flight;
        ++timer_;
        switch (phase_) {
        case 0: {
            if (!free_flight()) {
                if (timer_ > 200) {
                    end_mission();
                }
                return;
            }
            const int p = random_pixel();
            if (p < 0) {
                end_mission();
                return;
            }
            jump_to_pixel(p);
            phase_ = 1;
            timer_ = 0;
            return;
        }
        case 1:
            if (timer_ == 3) {
                if (chance(80)) {
                    key(0, 62); // F4
                } else {
                    click(3); // both buttons dock as well
                }
            } else if (timer_ > 4) {
                phase_ = 2;
                timer_ = 0;
            }
            return;
        case 2:
            if (f.dock_progress == 23) {
                phase_ = 3;
                timer_ = 0;
            } else if (timer_ > 80) {
                end_mission(); // out of range or below the docking level
            }
            return;
        case 3:
            if (timer_ < 5) {
                return;
            }
            if (f.walking) {
                ++counts_.walks;
                phase_ = 4;
                timer_ = -(40 + roll(200));
                return;
            }
            if (timer_ == 5 || timer_ == 15) {
                if (chance(85)) {
                    key(0, 61); // F3: climb out
                } else {
                    click(2);
                }
            } else if (timer_ > 25) {
                phase_ = 6;
                timer_ = 0;
            }
            return;
        case 4:
            if (timer_ < 0) {
                random_walking_input();
                return;
            }
            // Back to the hatch and in.
            f.walker_x = 0;
            f.walker_z = 0;
            key(0, 61);
            phase_ = 5;
            timer_ = 0;
            return;
        case 5:
            if (!f.walking) {
                ++counts_.boardings;
                phase_ = 6;
                timer_ = 0;
            } else if (timer_ % 150 == 149) {
                phase_ = 4; // try again
            }
            return;
        case 6:
            if (f.dock_progress == 23 && timer_ % 30 == 2) {
                key(0, 62); // F4: undock
            } else if (f.dock_progress == 0 && !f.undocking) {
                end_mission();
            } else if (timer_ > 300) {
                end_mission();
            }
            return;
        }
    }

    // Near the origin: a model from the catalogue, digits, perhaps a new
    // pixel; then out to a pixel to drop it, perhaps picking it up again.
    void catalogue() {
        FlightState& f = world.flight;
        ++timer_;
        switch (phase_) {
        case 0:
            if (!free_flight() || f.selected_model >= 0) {
                if (timer_ > 200 || f.selected_model >= 0) {
                    end_mission();
                }
                return;
            }
            jump_to_origin_zone();
            phase_ = 1;
            timer_ = 0;
            return;
        case 1:
            if (timer_ < 2) {
                return;
            }
            if (timer_ < 12) {
                const int r = roll(100);
                if (r < 40) {
                    key(0, 73);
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
            phase_ = 2;
            timer_ = 0;
            return;
        case 2:
            if (timer_ < 4) {
                return;
            }
            if (!free_flight()) {
                if (timer_ > 400) {
                    end_mission();
                }
                return;
            }
            if (f.selected_model < 0) {
                end_mission();
                return;
            }
            {
                const int p = random_pixel();
                if (p < 0) {
                    end_mission();
                    return;
                }
                jump_to_pixel(p);
                if (chance(40)) {
                    world.flight.velocity_z = roll(5);
                }
            }
            phase_ = 3;
            timer_ = 0;
            return;
        case 3:
            if (timer_ == 3) {
                if (chance(30)) {
                    flags(kCapsLock, 0); // a throw
                    scripted::key_at_frame(now() + 1, 0, 81);
                    scripted::flags_at_frame(now() + 2, 0, kCapsLock);
                } else {
                    key(0, 81);
                }
            } else if (timer_ == 8 && chance(50)) {
                key(0, 73); // and pick it up again
            } else if (timer_ == 14 && f.selected_model >= 0) {
                key(0, 81);
            } else if (timer_ > 20) {
                end_mission();
            }
            return;
        }
    }

    // The first two phases of a mission that carries `model`: flies to the
    // origin zone and chooses it there. True in the frame it comes into the
    // hands; phase_ is then 2 and timer_ 0.
    bool fetch_model(int model) {
        FlightState& f = world.flight;
        if (phase_ == 0) {
            if (!free_flight() || (f.selected_model >= 0 && f.selected_model != model)) {
                if (timer_ > 200 || f.selected_model >= 0) {
                    end_mission();
                }
                return false;
            }
            jump_to_origin_zone();
            phase_ = 1;
            timer_ = 0;
            return false;
        }
        if (timer_ < 2) {
            return false;
        }
        if (choose_model(model)) {
            phase_ = 2;
            timer_ = 0;
            return true;
        }
        if (timer_ > world.model_count + 10) {
            end_mission();
        }
        return false;
    }

    // Chooses the bomb at the origin and lets it drift into a pixel.
    void bomb() {
        ++timer_;
        switch (phase_) {
        case 0:
        case 1:
            fetch_model(bomb_model_);
            return;
        case 2: {
            if (!free_flight()) {
                return;
            }
            const int p = random_pixel();
            if (p < 0) {
                end_mission();
                return;
            }
            // 700 units before the pixel's centre, drifting toward it.
            jump(world.pixel_x[p], world.pixel_y[p], world.pixel_z[p] - 700);
            world.flight.velocity_z = 4;
            phase_ = 3;
            timer_ = 0;
            return;
        }
        case 3:
            if (timer_ == 2) {
                key(0, 81);
            } else if (timer_ == 4) {
                key(0, 145); // the craft stops, the bomb drifts on
            } else if (timer_ > 350) {
                end_mission();
            }
            return;
        }
    }

    // Chooses the note model, types into it while carrying it with Scroll
    // Lock on, and drops it by a pixel.
    void note() {
        ++timer_;
        switch (phase_) {
        case 0:
        case 1:
            if (fetch_model(note_model_)) {
                note_before_ = read_note();
                flags(kScrollLock, 0);
                timer_ = -(20 + roll(40));
                typing_starts_ = timer_ + 2;
            }
            return;
        case 2:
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
                    failure_ = "a note file of " + std::to_string(size) + " bytes";
                }
            }
            // Leave the note floating where it is.
            scripted::key_at_frame(now() + 1, 0, 81);
            end_mission();
            return;
        }
    }

    std::string read_note() const {
        FILE* file = std::fopen(note_file_name(static_cast<int16_t>(note_model_)).c_str(), "rb");
        std::string bytes;
        if (file != nullptr) {
            char buffer[1024];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
                bytes.append(buffer, n);
            }
            std::fclose(file);
        }
        return bytes;
    }

    std::mt19937 random_;
    Counts counts_;
    std::string failure_;
    int exit_code_ = -1;
    Mission mission_ = kIdle;
    int phase_ = 0;
    int timer_ = 10;
    int typing_starts_ = 0;
    int bomb_model_ = -1;
    int note_model_ = -1;
    int base_pixels_ = 0;
    char pending_check_ = 0;
    std::string note_before_;
    std::string saved_letters_;
};

} // namespace soak
