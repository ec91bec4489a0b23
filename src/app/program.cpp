// The whole program, and the reset of every module's state.
#include "app/program.h"

#include "app/controls.h"
#include "app/main_loop.h"
#include "app/startup.h"
#include "base/exit.h"
#include "base/random.h"
#include "deflang/compiler.h"
#include "deflang/interpreter.h"
#include "deflang/reader.h"
#include "platform/platform.h"
#include "render/view.h"
#include "world/backdrop.h"
#include "world/docking.h"
#include "world/generation.h"
#include "world/notes.h"
#include "world/objects.h"
#include "world/world.h"

// Resets the modules' state through one call, and separately runs the program from start-up
// through the main loop. program_main does not call the reset itself, and the exit code it returns
// is carried by an exception.
void reset_program_state() {
    reset_random_state();
    reset_platform_state();
    reset_startup_state();
    reset_loop_state();
    reset_controls_state();
    reset_reader_state();
    reset_definition_tables();
    reset_interpreter_state();
    reset_view_state();
    reset_backdrop_state();
    reset_world_state();
    reset_generation_state();
    reset_docking_state();
    reset_objects_state();
    reset_notes_state();
}

int program_main(const std::vector<std::string>& words) {
    try {
        run_startup(words);
        // Declared [[noreturn]], so control leaves the try block only by an exception, which is
        // why no return follows it.
        run_main_loop();
    } catch (const ProgramExit& exit) {
        return exit.code;
    }
}
