// Runs the whole program on the scripted platform.
#pragma once

#include <string>
#include <vector>

namespace harness {

// Starts the scripted run afresh (scripted::start_run), then
// reset_program_state() and program_main(words). Returns the exit code.
int run_program(const std::vector<std::string>& words);

} // namespace harness
