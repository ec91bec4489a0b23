// Not built yet: placeholder so that the program links while this module is written.
#include "deflang/interpreter.h"

#include "driver/program.h"
InterpreterState interp;
void draw_definition(int16_t) {}
void plus_dot(double, double, double) {}
void zero_parameter_failure(int16_t, int) { end_program(1); }
void reset_interpreter_state() { interp = InterpreterState{}; }
