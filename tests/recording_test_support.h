// What the recording tests share: scratch directories with the sample
// universe, recording and replaying a flight on the scripted platform, the
// hashes of a flight's frames, the files a run leaves, and the pieces of a
// recording file for the tests of bad ones.
#pragma once

#include "recording_flights.h"

#include "app/recordings/attract.h"
#include "app/recordings/flight_recording.h"
#include "app/program/options.h"
#include "app/recordings/recording_format.h"
#include "platform/backend.h"
#include "platform/byte_coding.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "platform/tap.h"
#include "render/view.h"
#include "support/test_support.h"
#include "world/situation.h"
#include "world/world.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace recording_tests {

namespace fs = std::filesystem;
using testing_support::matches;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;


inline const fs::path kUniverse = fs::path(QUORVELT_BINARY_DIR) / "universe";
inline const fs::path kRecordings = fs::path(QUORVELT_SOURCE_DIR) / "tests/data/recordings";

// Copies every file of `from` into the current directory.
inline void copy_files_of(const fs::path& from) {
    for (const auto& entry : fs::directory_iterator(from)) {
        if (entry.is_regular_file()) {
            fs::copy_file(entry.path(), entry.path().filename(),
                          fs::copy_options::overwrite_existing);
        }
    }
}

// Flips the lowest bit of byte `at` of `name`: the same size, other bytes.
inline void flip_byte(const std::string& name, size_t at) {
    std::string bytes = read_file(name);
    bytes[at] = static_cast<char>(bytes[at] ^ 1);
    write_file(name, bytes);
}

// The PIXELS.DEF here with another SEED: another universe.
inline void sow_another_seed() {
    std::string def = read_file("PIXELS.DEF");
    def.replace(def.find("SEED = 2026;"), 12, "SEED = 2027;");
    write_file("PIXELS.DEF", def);
}

// Every file of the current directory but recordings, by name.
inline std::map<std::string, std::string> files_here() {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.find(".qrf") == std::string::npos) {
            files[name] = read_file(name);
        }
    }
    return files;
}

// The hash of every frame of the flight, as the frame observer sees them,
// while it lives.
class FrameHashes {
  public:
    explicit FrameHashes(std::function<void(uint32_t)> each = nullptr) {
        set_frame_observer([this, each](uint32_t frame, const uint8_t* image,
                                        const uint8_t* palette) {
            hashes.push_back(XXH3_64bits_withSeed(palette, 768, XXH3_64bits(image, kImageBytes)));
            if (each) {
                each(frame);
            }
        });
    }
    ~FrameHashes() {
        set_frame_observer(nullptr);
    }
    std::vector<uint64_t> hashes;
};

inline int run_options(const Options& options) {
    scripted::start_run();
    return run_flight(options);
}

// Records `flight` (its inputs on the scripted platform) into `path`.
inline int record(const flights::Flight& flight, const std::string& path) {
    scripted::reset();
    flight.inputs();
    Options options;
    options.action = Options::Action::kRecord;
    options.recording = path;
    options.words = flight.words;
    return run_options(options);
}

// Replays `path` with the given flags; `inputs` adds scripted inputs (keys
// at the real keyboard during the replay).
inline int replay(const std::string& path, const std::vector<std::string>& flags = {},
           const std::function<void()>& inputs = nullptr) {
    scripted::reset();
    scripted::set_frame_limit(0);
    if (inputs) {
        inputs();
    }
    std::vector<std::string> args = flags;
    args.insert(args.begin(), {"--play", path});
    const Options options = parse_options(args);
    EXPECT_EQ(options.action, Options::Action::kPlay);
    return run_options(options);
}

// A directory with the sample universe in it, as the current directory.
class UniverseDir : public TempDir {
  public:
    UniverseDir() {
        copy_files_of(kUniverse);
    }
};

inline const flights::Flight& flight_named(const std::string& name) {
    for (const flights::Flight& flight : flights::all()) {
        if (name == flight.name) {
            return flight;
        }
    }
    ADD_FAILURE() << "no flight " << name;
    return flights::all()[0];
}

// Makes a recording of `name` in a directory of its own, which stays the
// current directory; returns its path.
inline std::string fresh_recording(const std::string& name, TempDir* dir) {
    copy_files_of(kUniverse);
    const flights::Flight& flight = flight_named(name);
    if (flight.build_start != nullptr) {
        flight.build_start();
    }
    EXPECT_EQ(record(flight, "flight.qrf"), 0) << scripted::output();
    return dir->path() + "/flight.qrf";
}

// The checked-in recording of `name`, ready to replay in the current
// directory with its start files; returns its path.
inline std::string checked_in(const std::string& name) {
    copy_files_of(kUniverse);
    for (const auto& entry : fs::directory_iterator(kRecordings / name)) {
        if (entry.path().extension() != ".qrf") {
            fs::copy_file(entry.path(), entry.path().filename());
        }
    }
    return (kRecordings / name / "flight.qrf").string();
}

inline std::vector<uint8_t> bytes_of(const std::string& path) {
    const std::string text = read_file(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    write_file(path, std::string(bytes.begin(), bytes.end()));
}

// A chunk around `records`, with its check.
inline std::vector<uint8_t> chunk(const std::vector<uint8_t>& records) {
    std::vector<uint8_t> out;
    bytecode::put_varint(out, records.size());
    out.insert(out.end(), records.begin(), records.end());
    bytecode::put_fixed(out, static_cast<uint32_t>(XXH3_64bits(records.data(), records.size())), 4);
    return out;
}

inline std::vector<uint8_t> record_of(uint8_t kind, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out{kind};
    bytecode::put_varint(out, payload.size());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline std::vector<uint8_t> file_start(uint16_t version = recording::kFormatVersion) {
    std::vector<uint8_t> out(recording::kMagic, recording::kMagic + 4);
    bytecode::put_fixed(out, version, 2);
    bytecode::put_fixed(out, 0, 2);
    return out;
}

} // namespace recording_tests
