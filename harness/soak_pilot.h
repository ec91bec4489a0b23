// A scripted random pilot for long runs of a universe: it flies, docks,
// walks, picks up, carries and drops objects, writes notes, saves and
// restores situations, takes snapshots and drops bombs, through the same
// keys and mouse a person uses, and checks the world's invariants after
// every frame. Used by the soak program, the soak test and the fuzz seed
// maker.
//
// The pilot acts in missions, each a few named phases. Between missions, in
// free flight, it may jump close to a pixel or to the origin zone, so that a
// long run reaches the whole universe instead of drifting through empty
// space. Every mission has a frame limit: a mission still under way past it
// is stuck, and the run fails with the mission, its phase and the flight's
// state.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>

namespace harness {

// The kinds of mission, and the pause between two missions.
enum class Mission { kCruise, kVisit, kCatalogue, kBomb, kNote, kSituation, kIdle };
constexpr int kMissionKinds = 6; // the kinds before kIdle
const char* mission_name(Mission mission);

// The phases of the missions, in the order each mission goes through them.
enum class Phase {
    kPause,        // idle: random flight input until the next mission
    kCruise,       // cruise: random flight input for a while
    kSaveOrLoad,   // situation: Shift and a letter, done in one frame
    kToPixel,      // visit: once in free flight, jump before a pixel
    kAskToDock,    // visit: F4 or both buttons
    kDocking,      // visit: until docked
    kClimbOut,     // visit: F3 or the right button
    kWalk,         // visit: random walking input
    kBoard,        // visit: back at the hatch, F3 until aboard
    kUndock,       // visit: F4 until in free flight again
    kToOrigin,     // catalogue, bomb, note: once in free flight, jump there
    kBrowse,       // catalogue: PgUp, digits, Caps Lock and a digit
    kChoose,       // bomb, note: PgUp until the model is in the hands
    kCarryToPixel, // catalogue, bomb: once in free flight, jump before a pixel
    kDrop,         // catalogue: put down, perhaps pick up and put down again
    kDrift,        // bomb: let go of the bomb, stop, watch it drift on
    kType,         // note: type into the carried note, then let it go
};
const char* phase_name(Phase phase);

// The most frames a mission of each kind may take (indexed by Mission).
using MissionLimits = std::array<int, kMissionKinds>;
extern const MissionLimits kMissionFrameLimits;

// How the missions of one kind went.
struct MissionCounts {
    long started = 0;
    long completed = 0; // reached their goal (others gave up on the way)
    int longest = 0;    // frames of the longest one that ended
};

// Watches for a kind of mission that keeps failing: over any stretch of
// `window` frames in which at least `least` missions of the kind ended, more
// than half of them gave up on the way. A few missions fail in a sound run
// (a note mission about one in ten); a fault that blocks a kind (a turn that
// never ends refuses every docking approach) fails nearly all of them, which
// the total counts of a long run would hide.
class FailureStreaks {
  public:
    FailureStreaks(long window, int least) : window_(window), least_(least) {}
    // One mission of `mission` ended at `frame` (frames never go back), in
    // `phase` when it gave up. Returns what went wrong the first time the
    // kind's missions in the window ending now fail as above, else empty.
    std::string ended(Mission mission, long frame, bool completed, Phase phase);

  private:
    struct End {
        long frame;
        bool completed;
    };
    long window_;
    int least_;
    std::array<std::deque<End>, kMissionKinds> ends_;
    std::array<int, kMissionKinds> failed_{};
};

// Settings of a pilot.
struct PilotOptions {
    MissionLimits limits = kMissionFrameLimits;
    // See FailureStreaks.
    long streak_window = 100000;
    int streak_least = 10;
    // Set: every mission is of this kind (where the world allows it; the
    // pilot still takes over a craft it finds docked or walking as a visit).
    std::optional<Mission> only;
};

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
    std::array<MissionCounts, kMissionKinds> missions;

    Counts& operator+=(const Counts& o);
    // "frames N: docks N walks N ..." on one line.
    std::string summary() const;
    // "missions completed of started (longest): cruise 3/3 (290) ..." on
    // one line.
    std::string mission_summary() const;
    // Empty when a mission of every kind completed, else the kinds that
    // never did.
    std::string kinds_never_completed() const;
};

class SoakPilot {
  public:
    // Takes over the universe started on the scripted platform (see
    // harness::start_new_universe) and saves it under kBaseLetter, the world
    // to come back to when bombs have taken too many pixels.
    explicit SoakPilot(uint32_t seed, const PilotOptions& options = {});

    static constexpr char kBaseLetter = 'R';

    const Counts& counts() const {
        return counts_;
    }
    // Empty while all is well, else the frame, what went wrong (an
    // invariant, a save that is not accepted back, a stuck mission, the
    // program ending) and the state of the world then (describe_state).
    const std::string& failure() const {
        return failure_;
    }
    // The code the program ended with, or -1.
    int exit_code() const {
        return exit_code_;
    }
    Mission mission() const {
        return mission_;
    }
    Phase phase() const {
        return phase_;
    }

    // Decides and queues this frame's input, runs one frame and checks the
    // world. False when the run must stop (see failure()).
    bool step();

  private:
    void fail(const std::string& what);
    int roll(int n);
    bool chance(int percent);
    int now() const;
    void key(uint8_t character, uint8_t scan = 0);
    void flags(uint8_t set, uint8_t clear);
    void click(uint8_t buttons);
    bool free_flight() const;
    // Puts the craft at rest (rest_at, rest_before_docking_point): a jump.
    void jump(double x, double y, double z);
    void jump_to_pixel(int p);
    void jump_to_origin_zone();
    int random_pixel();
    void save(char letter);
    void random_flight_input();
    void random_walking_input();
    void random_note_input();
    void start_mission();
    Mission random_mission();
    // `judged`: counted for the failure streaks now (a save is counted when
    // it is checked, a frame later).
    void end_mission(bool completed, bool judged = true);
    void complete(Mission mission);
    void judge(Mission mission, bool completed, Phase phase);
    bool stuck();
    bool choose_model(int target);
    void act();
    void save_or_load();
    void check_saved(char letter);
    void visit();
    void catalogue();
    bool fetch_model(int model, Phase next);
    void bomb();
    void note();
    std::string read_note() const;

    std::mt19937 random_;
    PilotOptions options_;
    FailureStreaks streaks_;
    Counts counts_;
    std::string failure_;
    int exit_code_ = -1;
    Mission mission_ = Mission::kIdle;
    Phase phase_ = Phase::kPause;
    int timer_ = 10;         // frames in the phase, or counting down to its end
    int mission_frames_ = 0; // frames since the mission started
    int typing_starts_ = 0;
    int bomb_model_ = -1;
    int note_model_ = -1;
    int base_pixels_ = 0;
    char pending_check_ = 0;
    std::string note_before_;
    std::string saved_letters_;
};

} // namespace harness
