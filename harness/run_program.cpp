/*
 * Runs the program inside the calling process, after three resets, and turns a thrown ProgramExit
 * into an ordinary return value.
 */
#include "harness/run_program.h"

#include "app/program/program.h"
#include "base/exit.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"

namespace harness {

int run_program(const std::vector<std::string>& words) {
    scripted::start_run();
    reset_session();
    reset_program_state();
    try {
        return program_main(words);
    } catch (const ProgramExit& e) {
        // Only exits thrown within program_main land here; the resets stand outside the try.
        return e.code;
    }
}

} // namespace harness
