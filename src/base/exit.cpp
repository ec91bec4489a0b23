/*
 * Stops by unwinding to the nearest matching handler, running local destructors on the way.
 */
#include "base/exit.h"

void end_program(int code) {
    throw ProgramExit{code};
}
