// What the fuzz targets share beyond the harness: one working directory for
// the whole run, cleared between inputs, and findings reported by aborting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace fuzz_support {

// Makes a fresh scratch directory the current directory for the rest of the
// process. Called once, from LLVMFuzzerInitialize, so that every input of a
// run works in the same place.
void enter_work_dir(const char* tag);

// Writes a file of the input; aborts when it cannot (the target would test
// nothing).
void write_bytes(const std::string& name, const uint8_t* data, size_t size);
void write_text(const std::string& name, const std::string& text);

// Starts a new universe with these counts on the scripted platform (the
// title screen ends at its first frame, a run stops after 5000 frames).
// False when start-up ended the program (a fatal error of the definitions,
// an expected outcome for fuzzed input).
bool start_universe(int pixels, int objects);

// Aborts (a finding for the fuzzer) with a message when `broken` is not
// empty.
void require(const std::string& broken, const char* where);

} // namespace fuzz_support
