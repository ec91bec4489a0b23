// The orderly end of the program.
#pragma once

// Thrown by end_program; main (and every scripted run) catches it and
// returns the code. Core code never calls exit.
struct ProgramExit {
    int code;
};

// Ends the program with the given exit code by throwing ProgramExit.
[[noreturn]] void end_program(int code);
