/*
 * Gives the fuzz targets a working directory, input files and a running universe, and turns a
 * broken expectation into an abort, which libFuzzer reports as a crash.
 */
#include "fuzz_support.h"

#include "harness/scratch_dir.h"
#include "harness/universe.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz_support {

void enter_work_dir(const char* tag) {
    // Kept until the process ends: libFuzzer runs its inputs in it.
    static std::unique_ptr<harness::ScratchDir> dir;
    // A second call would make the new directory first and then destroy the old one, whose
    // destructor changes the current directory back.
    dir = std::make_unique<harness::ScratchDir>(std::string("fuzz-") + tag);
}

void write_bytes(const std::string& name, const uint8_t* data, size_t size) {
    write_text(name, std::string(reinterpret_cast<const char*>(data), size));
}

void write_text(const std::string& name, const std::string& text) {
    if (!harness::write_file(name, text)) {
        std::fprintf(stderr, "can't write %s\n", name.c_str());
        std::abort();
    }
}

bool start_universe(int pixels, int objects) {
    harness::StartOptions options;
    options.frame_limit = 5000;
    // A negative result means the universe is running; otherwise it is an exit code.
    return harness::start_new_universe(pixels, objects, options) < 0;
}

void require(const std::string& broken, const char* where) {
    if (!broken.empty()) {
        std::fprintf(stderr, "invariant broken (%s): %s\n", where, broken.c_str());
        std::abort();
    }
}

} // namespace fuzz_support
