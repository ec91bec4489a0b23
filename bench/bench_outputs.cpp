// A digest of everything the program shows and writes in a set of runs on
// the scripted platform: every frame and palette, the messages, and the
// files it saves. Performance work must leave every digest as it was:
// run this before and after a change and compare the lines.
//
//     bench_outputs            prints one line per run: "<run> <digest>"
#include "bench_support.h"
#include "platform/keycodes.h"
#include "harness/run_program.h"

#include "render/snapshot.h"
#include "world/docking.h"
#include "world/flight.h"
#include "world/situation.h"
#include "world/turns.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>

namespace {

struct Digest {
    uint64_t h = 0xcbf29ce484222325ull;
    void add(const void* data, size_t n) {
        h = bench::fnv1a(static_cast<const uint8_t*>(data), n, h);
    }
    void add_text(const std::string& s) {
        add(s.data(), s.size());
    }
    void add_screen() {
        add(scripted::last_image(), kImageBytes);
        add(scripted::last_palette(), 768);
    }
    // The world tables and the viewer as a save would write them (every
    // field by name, so the digest does not depend on how World is laid
    // out in memory), and which definitions are close.
    void add_state() {
        const std::vector<uint8_t> situation = situation_bytes();
        add(situation.data(), situation.size());
        add(&defs.cache_count, sizeof defs.cache_count);
        add(defs.cache_slot, sizeof defs.cache_slot);
    }
    std::vector<std::string> files_seen;
    // Every file of the current directory but the universe's own:
    // PIXELS.DEF, the panoramas and the attract flight.
    void add_files() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(".")) {
            const std::string name = e.path().filename().string();
            if (name != "PIXELS.DEF" && name != "ATTRACT.QRF" &&
                name.find(".atm") == std::string::npos) {
                names.push_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::ifstream in(name, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
            add_text(name);
            add_text(bytes);
            files_seen.push_back(name);
        }
    }
};

std::string join(const std::vector<std::string>& names) {
    std::string all;
    for (const std::string& n : names) {
        all += (all.empty() ? "" : ",") + n;
    }
    return all.empty() ? "-" : all;
}

// Runs frames, adding every shown image to the digest.
void frames(Digest& d, int n) {
    for (int i = 0; i < n; ++i) {
        bench::frame_or_throw();
        d.add_screen();
    }
}

std::string busiest_scene() {
    bench::ScratchDir dir;
    Digest d;
    bench::set_up_busiest_scene();
    frames(d, 150);
    d.add_state();
    d.add_files();
    return bench::hex64(d.h);
}

// The whole program: title, fade, a short flight with key presses (thrust,
// turns, a spin, view switches, a model chosen in the origin zone, a save
// with left Shift, a snapshot), Esc and the last fade. Every frame kept.
std::string whole_program() {
    bench::ScratchDir dir;
    bench::copy_sample_universe();
    scripted::reset();
    for (int f = 1; f <= 400; ++f) {
        scripted::capture_frame(f);
    }
    scripted::key_at_frame(30, ' ');
    for (int f = 40; f < 60; f += 2) {
        scripted::key_at_frame(f, 0, kScanCtrlUp); // Ctrl+Up
    }
    scripted::key_at_frame(70, 0, kScanLeft);  // Left
    scripted::key_at_frame(80, 0, kScanUp);  // Up
    scripted::key_at_frame(100, 0, kScanF1); // F1 spin
    scripted::key_at_frame(150, 'e');
    scripted::key_at_frame(160, 'i');
    scripted::key_at_frame(170, 'x');
    scripted::key_at_frame(180, 'x');
    scripted::key_at_frame(190, 0, kScanPageUp); // PgUp: choose a model
    scripted::key_at_frame(200, '3');
    scripted::flags_at_frame(210, kLeftShift, 0);
    scripted::key_at_frame(211, 'A'); // save A
    scripted::flags_at_frame(212, 0, kLeftShift);
    scripted::key_at_frame(220, 0, kScanF6); // F6 snapshot
    scripted::key_at_frame(240, 0, kScanF5); // F5 back to the origin
    scripted::key_at_frame(300, 27);
    const int code = harness::run_program({"120", "pixels", "300", "objects"});
    Digest d;
    d.add(&code, sizeof code);
    d.add_text(scripted::output());
    for (int f = 1; f <= scripted::frames_presented(); ++f) {
        const std::vector<uint8_t> image = scripted::captured_image(f);
        const std::vector<uint8_t> palette = scripted::captured_palette(f);
        d.add(image.data(), image.size());
        d.add(palette.data(), palette.size());
    }
    d.add_screen();
    d.add_files();
    return bench::hex64(d.h) + " frames " + std::to_string(scripted::frames_presented()) +
           " files " + join(d.files_seen);
}

// Every pixel of the sample universe visited: approach, dock, climb out,
// walk, board, undock. The close cache is rebuilt again and again.
std::string visit_every_pixel() {
    bench::ScratchDir dir;
    bench::copy_sample_universe();
    bench::start_new_universe(120, 300);
    Digest d;
    FlightState& f = world.flight;
    for (int p = 0; p < world.pixel_count; ++p) {
        const int t = world.pixel_type[p];
        f.velocity_x = f.velocity_y = f.velocity_z = 0;
        f.thrust = 0;
        f.pitch_rate = f.yaw_rate = 0;
        set_viewer_angles(0, 0);
        set_viewer_position(world.pixel_x[p] + defs.dock_x[t],
                            world.pixel_y[p] + defs.dock_y[t] - 116,
                            world.pixel_z[p] + defs.dock_z[t] - 300);
        frames(d, 4);
        if (f.nearest_pixel != p) {
            continue;
        }
        dock_command();
        for (int i = 0; i < 60 && f.dock_progress != 23; ++i) {
            frames(d, 1);
        }
        if (f.dock_progress != 23) {
            continue;
        }
        set_viewer_angles(0, world.viewer.yaw);
        exit_command();
        if (f.walking) {
            for (int i = 0; i < 30; ++i) {
                forward_command();
                frames(d, 1);
                if (i % 10 == 9) {
                    set_viewer_angles(world.viewer.pitch,
                                      static_cast<int16_t>((world.viewer.yaw + 90) % 360));
                }
            }
            f.walker_x = 0;
            f.walker_z = 0;
            exit_command();
            for (int i = 0; i < 120 && f.walking; ++i) {
                frames(d, 1);
            }
        }
        if (f.walking) {
            f.walking = 0;
            f.boarding = 0;
        }
        dock_command();
        for (int i = 0; i < 30 && f.dock_progress != 0; ++i) {
            frames(d, 1);
        }
        f.undocking = 0;
        f.dock_progress = 0;
        f.dock_step = 0;
        d.add_state();
    }
    d.add_files();
    return bench::hex64(d.h);
}

// The generated 250 + 400 definitions: start-up with its messages, a flight
// past the nearest pixels, and a rebuild of 13 definitions.
std::string generated_universe() {
    bench::ScratchDir dir;
    bench::write_text_file("PIXELS.DEF", bench::generated_definitions());
    bench::start_new_universe(bench::kGeneratedPixels, bench::kGeneratedObjects);
    Digest d;
    d.add_text(scripted::output());
    d.add_state();
    FlightState& f = world.flight;
    for (int p = 0; p < 20; ++p) {
        set_viewer_position(world.pixel_x[p * 13], world.pixel_y[p * 13] - 300,
                            world.pixel_z[p * 13] - 600);
        f.velocity_x = f.velocity_y = f.velocity_z = 0;
        set_viewer_angles(10, static_cast<int16_t>(p * 17 % 360));
        frames(d, 3);
    }
    d.add_state();
    d.add_files();
    return bench::hex64(d.h);
}

} // namespace

int main() {
    const std::pair<const char*, std::string (*)()> runs[] = {
        {"busiest_scene", busiest_scene},
        {"whole_program", whole_program},
        {"visit_every_pixel", visit_every_pixel},
        {"generated_universe", generated_universe},
    };
    int failures = 0;
    for (const auto& run : runs) {
        try {
            std::cout << run.first << " " << run.second() << std::endl;
        } catch (const std::exception& e) {
            std::cout << run.first << " failed: " << e.what() << std::endl;
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
