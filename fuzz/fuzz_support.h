// Shared by the fuzz targets and the seed maker: a private working
// directory, the sample universe and the start of a small world.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace fuzz_support {

// Makes a fresh temporary directory the current directory. Called once, from
// LLVMFuzzerInitialize, so that every input of a run works in the same place.
void enter_work_dir(const char* tag);

// Removes every entry of the current directory whose name is not in `keep`,
// so that files written for one input never reach the next.
void clear_work_dir(const std::set<std::string>& keep);

void write_bytes(const std::string& name, const uint8_t* data, size_t size);
void write_text(const std::string& name, const std::string& text);
std::string read_bytes(const std::string& name);

// Copies the built sample universe (PIXELS.DEF and its panoramas) into the
// current directory and returns the names copied. Aborts when it is missing:
// a target without its universe would fuzz nothing.
std::set<std::string> copy_universe();

// Starts a new universe with these counts on the scripted platform (the
// title screen ends at its first frame) and prepares the first frame.
// Returns false when start-up ended the program (a fatal error of the
// definitions, an expected outcome for fuzzed input).
bool start_universe(int pixels, int objects);

// Runs up to `frames` frames; false when the program ended.
bool run_frames(int frames);

// The world's invariants: counts within capacity, hosts valid, orbit drives
// equal to the rotors on each pixel, angles in range, the preview pixel last,
// the close cache within its entries. Empty when they hold, else what broke.
std::string check_invariants();

// Aborts (a finding for the fuzzer) with a message when `broken` is not
// empty.
void require(const std::string& broken, const char* where);

} // namespace fuzz_support
