// What the export tests share: the sample universe with its attract flight
// in a directory of its own, the export run in this process on the scripted
// platform, and the flight's frames as a plain replay shows them.
#pragma once

#include "app/program/options.h"
#include "app/recordings/export_command.h"
#include "app/recordings/flight_recording.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace export_runs {

namespace fs = std::filesystem;

inline const fs::path& universe() {
    static const fs::path path = fs::path(QUORVELT_BINARY_DIR) / "universe";
    return path;
}

// The sample universe and ATTRACT.QRF as the current directory.
class UniverseDir : public testing_support::TempDir {
  public:
    UniverseDir() : testing_support::TempDir("export") {
        for (const auto& entry : fs::directory_iterator(universe())) {
            if (entry.is_regular_file()) {
                fs::copy_file(entry.path(), entry.path().filename(),
                              fs::copy_options::overwrite_existing);
            }
        }
        if (!fs::exists("ATTRACT.QRF")) {
            ADD_FAILURE() << "no ATTRACT.QRF in " << universe();
        }
    }
};

// `quorvelt export ARGS` in this process; its output in *output.
inline int run_export(const std::vector<std::string>& args, std::string* output = nullptr,
                      std::string* errors = nullptr) {
    scripted::reset();
    reset_session();
    scripted::set_frame_limit(0);
    scripted::start_run();
    // Standard error is taken only when asked for: a test may hold it
    // itself (the progress bar's terminal).
    if (errors != nullptr) {
        testing::internal::CaptureStderr();
    }
    const int code = export_command(args);
    if (errors != nullptr) {
        *errors = testing::internal::GetCapturedStderr();
    }
    if (output != nullptr) {
        *output = scripted::output();
    }
    return code;
}

// Replays `flight` with --fast, handing every frame to `each`; returns the
// replay's exit code.
inline int
replay_frames(const std::string& flight,
              const std::function<void(uint32_t, const uint8_t*, const uint8_t*)>& each) {
    scripted::reset();
    reset_session();
    scripted::set_frame_limit(0);
    scripted::start_run();
    set_frame_observer(each);
    Options options;
    options.action = Options::Action::kPlay;
    options.recording = flight;
    options.fast = true;
    const int code = run_flight(options);
    set_frame_observer(nullptr);
    return code;
}

// The names in the current directory that an export may have left: OUT
// itself and temporary files of it.
inline std::vector<std::string> leftovers(const std::string& out) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name == out || name.rfind("." + out + ".", 0) == 0) {
            found.push_back(name);
        }
    }
    return found;
}

} // namespace export_runs
