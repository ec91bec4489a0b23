// The program entry: hands the command-line words to the program.
#include "app/program.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    reset_program_state();
    return program_main(words);
}
