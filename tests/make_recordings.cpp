// Records the flights of tests/recording_flights.h on the scripted platform
// into <output dir>/<flight>/: flight.qrf and the start files the flight
// needs besides the sample universe (a situation it restores at start).
//
//     make_recordings <universe dir> <output dir>
//
// Each flight runs in a fresh copy of the universe. Prints each flight's
// frames, bytes and final state hash: the values the recording tests pin.
#include "recording_flights.h"

#include "app/recordings/flight_recording.h"
#include "app/program/options.h"
#include "app/recordings/recording_format.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Takes each flight through the same stages: a fresh work directory, an optional start built
// there, the scripted run recorded to flight.qrf, a check of the outcome, and a copy of the
// results to the output directory. The start files are found by comparing the directory's names
// before and after the start is built. A flight that fails its run, check or read-back is counted
// and the loop goes on, while a ProgramExit from building a start ends the program at once. The
// exit code is 2 for wrong arguments, 1 after a failure, otherwise 0.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_recordings <universe dir> <output dir>\n");
        return 2;
    }
    // Made absolute before the loop changes the current directory, or relative arguments would
    // resolve inside the work directory.
    const fs::path universe = fs::absolute(argv[1]);
    const fs::path output = fs::absolute(argv[2]);
    const fs::path home = fs::current_path();
    int failures = 0;
    for (const flights::Flight& flight : flights::all()) {
        const fs::path work =
            fs::temp_directory_path() / ("quorvelt-record-" + std::string(flight.name));
        // A run that returned early leaves its work directory behind, and copy_file without
        // options fails on a file that already exists.
        fs::remove_all(work);
        fs::create_directories(work);
        std::set<std::string> universe_files;
        for (const auto& entry : fs::directory_iterator(universe)) {
            fs::copy_file(entry.path(), work / entry.path().filename());
            universe_files.insert(entry.path().filename().string());
        }
        fs::current_path(work);
        if (flight.build_start != nullptr) {
            try {
                flight.build_start();
            } catch (const ProgramExit& e) {
                std::fprintf(stderr, "%s: the start ended with code %d\n%s", flight.name, e.code,
                             scripted::output().c_str());
                return 1;
            }
        }
        // Only names are compared, so a universe file rewritten by build_start is not collected.
        // Without a build_start the list stays empty.
        std::vector<fs::path> start_files;
        for (const auto& entry : fs::directory_iterator(work)) {
            if (universe_files.count(entry.path().filename().string()) == 0) {
                start_files.push_back(entry.path());
            }
        }
        scripted::reset();
        flight.inputs();
        scripted::start_run();
        Options options;
        options.action = Options::Action::kRecord;
        options.recording = "flight.qrf";
        options.words = flight.words;
        // Any value turns the trace on, even an empty one. It goes to stderr, apart from the
        // summary lines on stdout.
        if (std::getenv("QUORVELT_TRACE") != nullptr) {
            set_frame_observer([](uint32_t k, const uint8_t*, const uint8_t*) {
                const FlightState& f = world.flight;
                std::fprintf(stderr,
                             "%u: model %d preview %d pixels %d dock %g walk %d flags %02x "
                             "cursor %d bomb %d objects %d view %.0f %.0f %.0f\n",
                             k, f.selected_model, f.preview_type, world.pixel_count,
                             f.dock_progress, f.walking, keyboard_flags(), f.note_cursor,
                             f.bomb_countdown, world.object_count, world.viewer.x, world.viewer.y,
                             world.viewer.z);
            });
        }
        const int code = run_flight(options);
        set_frame_observer(nullptr);
        // The check reads the world and files by relative name, so it must run before the
        // directory changes back and the next flight starts.
        const std::string missing = flight.check();
        recording::Recording r;
        const std::string error = recording::read_recording_file("flight.qrf", &r);
        if (code != 0 || !missing.empty() || !error.empty()) {
            std::fprintf(stderr, "%s: exit %d, %s %s\n%s", flight.name, code, missing.c_str(),
                         error.c_str(), scripted::output().c_str());
            ++failures;
        }
        const fs::path target = output / flight.name;
        // Clears start files of an earlier recording that this one no longer has.
        fs::remove_all(target);
        fs::create_directories(target);
        fs::copy_file("flight.qrf", target / "flight.qrf");
        for (const fs::path& file : start_files) {
            fs::copy_file(file, target / file.filename());
        }
        std::printf("%-14s %4zu frames %6ju bytes  final state %016" PRIx64 "\n", flight.name,
                    r.frames.size(), static_cast<uintmax_t>(fs::file_size("flight.qrf")),
                    r.final_checkpoint.state);
        // Leaves the work directory first, since some systems refuse to delete the current one.
        fs::current_path(home);
        fs::remove_all(work);
    }
    return failures == 0 ? 0 : 1;
}
