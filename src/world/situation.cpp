// The situation file: 30 blocks, little-endian, in a fixed order.
//
// One routine, transfer_blocks, names every block in file order; the writer
// and the reader both run through it, so the two can never disagree about
// the layout. A restore reads the blocks into a staged copy of the state,
// checks it, and only then takes it over, so a damaged file or one made
// with other definitions changes nothing. A save runs the same checks on
// what it is about to write, so that every file it writes can be restored.
#include "world/situation.h"

#include "platform/byte_coding.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "world/docking.h"
#include "world/flight.h"
#include "world/world.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The longest file the tables can take: 500 pixels and 500 objects.
constexpr long kLongestFile = situation_file_length(kMaxPixels, kMaxObjects);

// Appends the fields as little-endian bytes.
class Writer {
  public:
    std::vector<uint8_t> bytes;

    void u8(uint8_t& v) {
        bytes.push_back(v);
    }
    void u16(uint16_t& v) {
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void i16(int16_t& v) {
        uint16_t u = static_cast<uint16_t>(v);
        u16(u);
    }
    void f64(double& v) {
        uint64_t u;
        std::memcpy(&u, &v, sizeof u);
        for (int i = 0; i < 8; ++i) {
            bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
        }
    }
    // A byte that carries no field of its own (written as given).
    void filler(uint8_t value) {
        bytes.push_back(value);
    }
};

// Reads the fields from little-endian bytes; never reads past the end. A
// field is left as it was once a read has failed.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : in_(data, size) {}
    bool ok() const {
        return in_.ok();
    }
    size_t position() const {
        return in_.position();
    }

    void u8(uint8_t& v) {
        const uint64_t u = in_.fixed(1);
        if (in_.ok()) {
            v = static_cast<uint8_t>(u);
        }
    }
    void u16(uint16_t& v) {
        const uint64_t u = in_.fixed(2);
        if (in_.ok()) {
            v = static_cast<uint16_t>(u);
        }
    }
    void i16(int16_t& v) {
        const uint64_t u = in_.fixed(2);
        if (in_.ok()) {
            v = static_cast<int16_t>(static_cast<uint16_t>(u));
        }
    }
    void f64(double& v) {
        const uint64_t u = in_.fixed(8);
        if (in_.ok()) {
            std::memcpy(&v, &u, sizeof v);
        }
    }
    void filler(uint8_t) {
        in_.fixed(1);
    }

  private:
    bytecode::ByteReader in_;
};

} // namespace

static uint8_t lowest_byte(double value) {
    uint64_t u;
    std::memcpy(&u, &value, sizeof u);
    return static_cast<uint8_t>(u & 0xFF);
}

// Every block of the file in order. `flags` is block 27. Returns false when
// a count lies outside the tables (nothing beyond the capacities is
// touched then).
template <class Io> static bool transfer_blocks(Io& io, World& w, uint8_t& flags) {
    FlightState& f = w.flight;
    ViewerPose& v = w.viewer;
    io.i16(w.pixel_count); // 1
    if (w.pixel_count < 0 || w.pixel_count > kMaxPixels) {
        return false;
    }
    const int n = w.pixel_count;
    for (int i = 0; i < n; ++i) { // 2
        io.f64(w.pixel_orbit_angle[i]);
    }
    for (int i = 0; i < n; ++i) { // 3
        io.f64(w.pixel_x[i]);
    }
    for (int i = 0; i < n; ++i) { // 4
        io.f64(w.pixel_y[i]);
    }
    for (int i = 0; i < n; ++i) { // 5
        io.f64(w.pixel_z[i]);
    }
    io.i16(w.objects_requested); // 6
    if (w.objects_requested < 0 || w.objects_requested > kMaxObjects) {
        return false;
    }
    const int m = w.objects_requested;
    for (int i = 0; i < m; ++i) { // 7
        io.i16(w.object_model[i]);
    }
    double* const columns[6] = {w.object_dx, w.object_dy, w.object_dz,
                                w.object_x,  w.object_y,  w.object_z};
    for (double* column : columns) { // 8 to 13
        for (int i = 0; i < m; ++i) {
            io.f64(column[i]);
        }
    }
    for (int i = 0; i < m; ++i) { // 14
        io.i16(w.object_host[i]);
    }
    io.f64(v.x); // 15
    io.f64(v.y);
    io.f64(v.z);
    io.i16(v.pitch);
    io.i16(v.yaw);
    io.i16(f.cockpit_dec); // 16
    io.i16(f.cockpit_asc);
    io.u8(f.grab_request); // 17
    io.i16(f.selected_model);
    io.f64(f.dock_progress);
    io.u8(f.undocking);
    io.f64(f.dock_step);
    io.u8(f.boarding);
    io.i16(f.pitch_rate); // 18
    io.i16(f.yaw_rate);
    io.u16(f.nearest_pixel);     // 19
    io.i16(f.turn_target_pitch); // 20
    io.i16(f.turn_target_yaw);
    io.u8(f.spin_turn); // 21
    io.u8(f.lead_turn);
    io.u8(f.origin_turn);
    io.filler(lowest_byte(f.velocity_x)); // a copy kept for file compatibility
    io.f64(f.velocity_x);                 // 22
    io.f64(f.velocity_y);
    io.f64(f.velocity_z);
    io.f64(f.thrust);
    io.u8(f.walking);   // 23
    io.f64(f.walker_x); // 24
    io.f64(f.walker_y);
    io.f64(f.walker_z);
    io.i16(f.grab_candidate); // 25
    io.u8(f.mouse_look);
    io.u8(f.view_options);
    io.i16(f.preview_type); // 26
    io.f64(f.climb_step);
    io.i16(f.note_cursor);
    io.u8(f.bomb_countdown);
    io.u8(flags);                 // 27
    for (int i = 0; i < n; ++i) { // 28
        io.u8(w.pixel_orbit_drive[i]);
    }
    for (int i = 0; i < n; ++i) { // 29
        io.u16(w.pixel_type[i]);
    }
    io.filler(0); // 30: reserved
    io.filler(0);
    io.filler(0);
    return true;
}

std::string situation_file_name(char letter) {
    return std::string("QUORVELT.") + letter + "IT";
}

static std::string refusal_of_restore(const std::vector<uint8_t>& bytes);

static bool write_situation(char letter) {
    if (world.flight.placement_flight) {
        return false;
    }
    const std::string name = situation_file_name(letter);
    if (!is_safe_file_name(name)) {
        return false;
    }
    world.objects_requested = world.object_count;
    const std::vector<uint8_t> bytes = situation_bytes();
    // What is saved must restore: the bytes go through the restore's own
    // checks first. A state they refuse (a flight run off past the largest
    // position a restore takes, say) is not saved, and the file keeps the
    // last situation that can come back; standard output says why.
    if (bytes.empty()) {
        return false;
    }
    const std::string refusal = refusal_of_restore(bytes);
    if (!refusal.empty()) {
        out_printf("\nCan't save %s: %s\n", name.c_str(), refusal.c_str());
        return false;
    }
    // The whole file is built first and replaces the old one only once it
    // is completely written, so a full disk never costs the previous save.
    return write_file_atomic(name, bytes.data(), bytes.size());
}

static std::string format_reason(const char* format, ...) __attribute__((format(printf, 1, 2)));
static std::string format_reason(const char* format, ...) {
    char buffer[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

static int16_t read_i16_at(const std::vector<uint8_t>& bytes, size_t pos) {
    return static_cast<int16_t>(bytes[pos] | (bytes[pos + 1] << 8));
}

static bool is_angle(int16_t a) {
    return a >= 0 && a <= 359;
}

// The view's own angles may also be 360: the title screen leaves the yaw
// there, and so does boarding for one frame; the tables cover it and the next
// frame folds it to 0.
static bool is_view_angle(int16_t a) {
    return a >= 0 && a <= 360;
}

// The largest magnitude a position, offset or speed of a restored world may
// have. At full thrust a flight would need millions of years to get this far;
// beyond it the world's sums and squares leave the range of its float
// distances within a few frames, and its next save would be refused.
constexpr double kLargestMagnitude = 1e30;

static bool sound_number(double value) {
    return std::isfinite(value) && std::fabs(value) <= kLargestMagnitude;
}

// True when every real number of the file is a sound one: an infinity, a NaN
// or an enormous value in a position, offset or speed would spread through
// every distance, angle and projection of the restored world.
static bool all_finite(const World& w, int n, int m) {
    for (int i = 0; i < n; ++i) {
        if (!sound_number(w.pixel_x[i]) || !sound_number(w.pixel_y[i]) ||
            !sound_number(w.pixel_z[i]) || !sound_number(w.pixel_orbit_angle[i])) {
            return false;
        }
    }
    for (int i = 0; i < m; ++i) {
        const double values[6] = {w.object_dx[i], w.object_dy[i], w.object_dz[i],
                                  w.object_x[i],  w.object_y[i],  w.object_z[i]};
        for (double value : values) {
            if (!sound_number(value)) {
                return false;
            }
        }
    }
    const FlightState& f = w.flight;
    const ViewerPose& v = w.viewer;
    const double values[] = {v.x,          v.y,          v.z,        f.velocity_x,
                             f.velocity_y, f.velocity_z, f.thrust,   f.dock_step,
                             f.walker_x,   f.walker_y,   f.walker_z, f.climb_step};
    for (double value : values) {
        if (!sound_number(value)) {
            return false;
        }
    }
    return true;
}

static std::string take_situation(const std::vector<uint8_t>& bytes, World& w, uint8_t& flags);

// Reads the file of `letter` into the staged state. Returns the reason when
// the file can't be restored; the staged state is then not to be used.
static std::string load_situation(char letter, World& w, uint8_t& flags) {
    const char* not_regular = nullptr;
    FILE* file = open_dos_file(situation_file_name(letter), "rb", &not_regular);
    if (file == nullptr) {
        if (not_regular != nullptr) {
            return format_reason("the file is not a regular file (%s)", not_regular);
        }
        return "the file can't be opened";
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(kLongestFile) + 1);
    const size_t size = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    bytes.resize(size);
    return take_situation(bytes, w, flags);
}

// Takes the bytes of a situation file into the staged state and checks
// it. Returns the reason when they can't be restored; the staged state is
// then not to be used. Bytes past the blocks that the counts call for are
// not looked at.
static std::string take_situation(const std::vector<uint8_t>& bytes, World& w, uint8_t& flags) {
    const size_t size = bytes.size();

    // The counts and the length they imply.
    if (size < 2) {
        return "the file is too short";
    }
    const int n = read_i16_at(bytes, 0);
    if (n < 0 || n > kMaxPixels) {
        return format_reason("pixel count %d outside 0..%d", n, kMaxPixels);
    }
    const size_t objects_at = 2 + 32 * static_cast<size_t>(n);
    if (size < objects_at + 2) {
        return "the file is too short";
    }
    const int m = read_i16_at(bytes, objects_at);
    if (m < 0 || m > kMaxObjects) {
        return format_reason("object count %d outside 0..%d", m, kMaxObjects);
    }
    const long expected = situation_file_length(n, m);
    if (static_cast<long>(size) < expected) {
        return format_reason("the file has fewer bytes than %d pixels and %d objects take (%ld)", n,
                             m, expected);
    }

    Reader reader(bytes.data(), static_cast<size_t>(expected));
    if (!transfer_blocks(reader, w, flags) || !reader.ok() ||
        reader.position() != static_cast<size_t>(expected)) {
        return "the file can't be read";
    }
    w.object_count = w.objects_requested;

    // Everything that indexes a table must point into it.
    for (int i = 0; i < n; ++i) {
        if (w.pixel_type[i] >= w.type_count) {
            return format_reason("pixel %d has type %u, but PIXELS.DEF has %d pixel types", i,
                                 static_cast<unsigned>(w.pixel_type[i]), w.type_count);
        }
    }
    for (int i = 0; i < m; ++i) {
        if (w.object_model[i] < 0 || w.object_model[i] >= w.model_count) {
            return format_reason("object %d has model %d, but there are %d object models", i,
                                 w.object_model[i], w.model_count);
        }
        if (w.object_host[i] < -1 || w.object_host[i] >= n) {
            return format_reason("object %d rests on pixel %d, but the file has %d pixels", i,
                                 w.object_host[i], n);
        }
    }
    if (!all_finite(w, n, m)) {
        return "a position, offset or speed that is not finite or lies far beyond any flight";
    }
    const FlightState& f = w.flight;
    const ViewerPose& v = w.viewer;
    if (n > 0 ? f.nearest_pixel >= n : f.nearest_pixel != 0) {
        return format_reason("nearest pixel %u outside the file's %d pixels",
                             static_cast<unsigned>(f.nearest_pixel), n);
    }
    if (f.selected_model < -1 || f.selected_model >= w.model_count) {
        return format_reason("selected model %d, but there are %d object models", f.selected_model,
                             w.model_count);
    }
    if (f.preview_type < -1 || f.preview_type >= w.type_count || (f.preview_type >= 0 && n == 0)) {
        return format_reason("preview pixel type %d out of range", f.preview_type);
    }
    if (!is_view_angle(v.pitch) || !is_view_angle(v.yaw) || !is_angle(f.cockpit_dec) ||
        !is_angle(f.cockpit_asc) || !is_angle(f.turn_target_pitch) ||
        !is_angle(f.turn_target_yaw)) {
        return "an angle out of range";
    }
    if (f.pitch_rate < -5 || f.pitch_rate > 5 || f.yaw_rate < -5 || f.yaw_rate > 5) {
        return "a turn rate outside -5..5";
    }
    if (!(f.dock_progress >= 0.0 && f.dock_progress <= kDocked) || f.boarding > 50) {
        return "a docking state out of range";
    }
    // The states the docking steps pass through: the pilot walks (and
    // boards) only while docked, and undocking counts the progress down from
    // where it stands. Undocking with no progress left would count on below
    // 0 for ever, and the craft would never fly free again.
    if ((f.walking && f.dock_progress != kDocked) || (f.boarding && !f.walking) ||
        (f.undocking && (f.walking || f.dock_progress < 1.0))) {
        return "a docking state that can't arise";
    }
    if ((f.dock_progress != 0.0 || f.walking) && n == 0) {
        return "docked with no pixel to dock on";
    }
    if (f.note_cursor < 0 || f.note_cursor > 511) {
        return format_reason("note cursor %d outside 0..511", f.note_cursor);
    }

    // Two columns repeat what the rest of the file says; they are taken from
    // it, so that a file edited by hand can't contradict itself. A pixel's
    // orbit drive is the number of rotors (model 1) resting on it: a column
    // that disagrees would make a pixel orbit with no rotor on it, or wrap
    // the drive to 255 when a rotor is picked up. The preview pixel, the
    // last one, has the preview type.
    for (int i = 0; i < n; ++i) {
        w.pixel_orbit_drive[i] = 0;
    }
    for (int i = 0; i < m; ++i) {
        if (w.object_model[i] == 1 && w.object_host[i] >= 0) {
            ++w.pixel_orbit_drive[w.object_host[i]];
        }
    }
    if (f.preview_type >= 0) {
        w.pixel_type[n - 1] = static_cast<uint16_t>(f.preview_type);
    }
    return "";
}

// Why a restore would refuse these bytes in the present world; empty when
// it would take them.
static std::string refusal_of_restore(const std::vector<uint8_t>& bytes) {
    auto staged = std::make_unique<World>(world);
    uint8_t flags = keyboard_flags();
    return take_situation(bytes, *staged, flags);
}

std::string check_situation_file(char letter) {
    auto staged = std::make_unique<World>(world);
    uint8_t flags = keyboard_flags();
    return load_situation(letter, *staged, flags);
}

static bool read_situation(char letter) {
    auto staged = std::make_unique<World>(world);
    uint8_t flags = keyboard_flags();
    if (!load_situation(letter, *staged, flags).empty()) {
        return false;
    }
    fade_until_input();
    world = *staged;
    // Saves are refused during a placement glide, so no restored situation
    // has one running; a glide of the replaced world would otherwise move
    // the last object of this one.
    world.flight.placement_flight = 0;
    // Brings back the lock states as they were at the save. The Shift bits
    // stay as the keys are now: the file's are those of the save (left
    // Shift cleared), and a Shift key still held after this restore must
    // still count for the next letter.
    set_keyboard_flags(static_cast<uint8_t>((flags & ~kShiftKeys) | (keyboard_flags() & kShiftKeys)));

    // Derived state, in this order: one orbit step (which also records
    // nearest_old_x/z), the distances, and walk_reference from the approach.
    orbit_pixels();
    update_pixel_distances();
    FlightState& f = world.flight;
    if (f.dock_progress != 0.0) {
        dock_approach();
    }
    mouse.look_x = static_cast<int16_t>(world.viewer.yaw * 5);
    mouse.look_y = static_cast<int16_t>(world.viewer.pitch * 5);
    f.walker_prev_x = f.walker_x;
    f.walker_prev_y = f.walker_y;
    f.walker_prev_z = f.walker_z;
    fill_frame(0);
    f.carry_smoothing = 1;
    return true;
}

// ---------------------------------------------------------------------------
// The situation's bytes in memory
// ---------------------------------------------------------------------------

std::vector<uint8_t> situation_bytes() {
    // The writer only reads the fields; the one a save changes first is put
    // back at once.
    const int16_t requested = world.objects_requested;
    world.objects_requested = world.object_count;
    uint8_t flags = static_cast<uint8_t>(keyboard_flags() & ~kLeftShift);
    Writer writer;
    if (world.pixel_count >= 0 && world.pixel_count <= kMaxPixels && world.object_count >= 0 &&
        world.object_count <= kMaxObjects) {
        writer.bytes.reserve(
            static_cast<size_t>(situation_file_length(world.pixel_count, world.object_count)));
    }
    const bool written = transfer_blocks(writer, world, flags);
    world.objects_requested = requested;
    if (!written) {
        return {};
    }
    return std::move(writer.bytes);
}

SituationLayout situation_layout(int pixels, int objects) {
    const size_t n = static_cast<size_t>(pixels);
    const size_t m = static_cast<size_t>(objects);
    SituationLayout at{};
    at.pixel_count = 0;
    at.orbit_angles = 2;
    at.pixel_x = at.orbit_angles + 8 * n;
    at.pixel_y = at.pixel_x + 8 * n;
    at.pixel_z = at.pixel_y + 8 * n;
    at.object_count = at.pixel_z + 8 * n;
    at.object_models = at.object_count + 2;
    for (int c = 0; c < 6; ++c) {
        at.object_columns[c] = at.object_models + 2 * m + 8 * m * static_cast<size_t>(c);
    }
    at.object_hosts = at.object_columns[5] + 8 * m;
    at.viewer = at.object_hosts + 2 * m;
    at.flight = at.viewer + 3 * 8 + 2 * 2;
    at.end = static_cast<size_t>(situation_file_length(pixels, objects));
    at.pixel_types = at.end - 3 - 2 * n;
    at.orbit_drives = at.pixel_types - n;
    return at;
}

SituationNews situation_news;

void reset_situation_news() {
    situation_news = SituationNews{};
}

bool save_situation(char letter) {
    const bool saved = write_situation(letter);
    ++situation_news.serial;
    situation_news.event = saved ? SituationEvent::kSaved : SituationEvent::kNotSaved;
    situation_news.letter = letter;
    return saved;
}

bool restore_situation(char letter) {
    const bool restored = read_situation(letter);
    ++situation_news.serial;
    situation_news.event = restored ? SituationEvent::kRestored : SituationEvent::kNotRestored;
    situation_news.letter = letter;
    return restored;
}
