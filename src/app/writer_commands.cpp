// The world writers' commands of the desktop program.
#include "app/writer_commands.h"

#include "app/check_command.h"
#include "app/sheet_command.h"
#include "app/view_command.h"

int run_writer_command(const std::vector<std::string>& words) {
    if (words.empty()) {
        return -1;
    }
    // One word alone names a situation to restore ("sheet" is situation S,
    // "view" situation V), as it always has; only "check" checks with its
    // default file.
    if (words.size() == 1 && words[0] != "check") {
        return -1;
    }
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    if (words[0] == "check") {
        return check_command(rest);
    }
    if (words[0] == "sheet") {
        return sheet_command(rest);
    }
    if (words[0] == "view") {
        return view_command(rest);
    }
    return -1;
}
