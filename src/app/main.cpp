// The program entry: hands the command-line words to the program.
#include "app/check_command.h"
#include "app/program.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (!words.empty() && words[0] == "check") {
        return check_command(std::vector<std::string>(words.begin() + 1, words.end()));
    }
    reset_program_state();
    return program_main(words);
}
