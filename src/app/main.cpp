// The program entry: hands the command-line words to the program.
#include "app/program.h"
#include "app/settings_options.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    reset_program_state();
    // The desktop settings: the flags leave `words`, the file is read.
    if (const int code = load_settings(words); code >= 0) {
        return code;
    }
    return program_main(words);
}
