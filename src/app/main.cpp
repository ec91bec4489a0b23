// The program entry: hands the command-line words to the program.
#include "app/program.h"
#include "app/writer_commands.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (const int code = run_writer_command(words); code >= 0) {
        return code;
    }
    reset_program_state();
    return program_main(words);
}
