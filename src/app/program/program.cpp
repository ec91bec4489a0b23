// The whole program, and the reset of every module's state.
#include "app/program/program.h"

#include "app/program/confirmations.h"
#include "app/program/controls.h"
#include "app/program/main_loop.h"
#include "app/program/startup.h"
#include "base/exit.h"
#include "world/layer_state.h"

void reset_program_state() {
    reset_world_layer();
    reset_startup_state();
    reset_loop_state();
    reset_controls_state();
    reset_confirmations_state();
}

int program_main(const std::vector<std::string>& words) {
    try {
        run_startup(words);
        run_main_loop();
    } catch (const ProgramExit& exit) {
        // A ProgramExit thrown during start-up or the loop becomes a plain return value here, so
        // the calling process goes on.
        return exit.code;
    }
}

int run_program_afresh(const std::vector<std::string>& words) {
    // Must come first: run_startup relies on the large tables being zeroed already and doesn't
    // clear them itself.
    reset_program_state();
    return program_main(words);
}
