#include "fuzz_support.h"

#include "../tools/world_checks.h"
#include "app/main_loop.h"
#include "app/program.h"
#include "app/startup.h"
#include "base/exit.h"
#include "platform/platform_scripted.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fuzz_support {

void enter_work_dir(const char* tag) {
    std::string pattern =
        (fs::temp_directory_path() / (std::string("quorvelt-fuzz-") + tag + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) {
        std::perror("fuzz work directory");
        std::abort();
    }
}

void clear_work_dir(const std::set<std::string>& keep) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(".", error)) {
        if (keep.count(entry.path().filename().string()) == 0) {
            fs::remove_all(entry.path(), error);
        }
    }
}

void write_bytes(const std::string& name, const uint8_t* data, size_t size) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        std::fprintf(stderr, "can't write %s\n", name.c_str());
        std::abort();
    }
}

void write_text(const std::string& name, const std::string& text) {
    write_bytes(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string read_bytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> copy_universe() {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(QUORVELT_UNIVERSE_DIR, error)) {
        fs::copy_file(entry.path(), entry.path().filename(), fs::copy_options::overwrite_existing,
                      error);
        names.insert(entry.path().filename().string());
    }
    if (names.count("PIXELS.DEF") == 0) {
        std::fprintf(stderr, "the sample universe is missing in %s\n", QUORVELT_UNIVERSE_DIR);
        std::abort();
    }
    return names;
}

bool start_universe(int pixels, int objects) {
    scripted::reset();
    reset_program_state();
    scripted::set_frame_limit(5000);
    scripted::key_at_frame(1, ' '); // ends the title screen
    try {
        run_startup({std::to_string(pixels), "pixels", std::to_string(objects), "objects"});
        enter_main_loop();
    } catch (const ProgramExit&) {
        return false;
    }
    return true;
}

bool run_frames(int frames) {
    try {
        for (int i = 0; i < frames; ++i) {
            if (!run_frame()) {
                return false;
            }
        }
    } catch (const ProgramExit&) {
        return false;
    }
    return true;
}

std::string check_invariants() {
    return world_checks::check_invariants();
}

void require(const std::string& broken, const char* where) {
    if (!broken.empty()) {
        std::fprintf(stderr, "invariant broken (%s): %s\n", where, broken.c_str());
        std::abort();
    }
}

} // namespace fuzz_support
