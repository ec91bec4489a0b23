// Not built yet: placeholder so that the program links while this module is written.
#include "driver/main_loop.h"

#include "driver/program.h"
LoopState loop;
bool run_frame() { return false; }
void run_main_loop() { end_program(0); }
void enter_main_loop() {}
void reset_loop_state() { loop = LoopState{}; loop.frame_key = -1; }
