// What the page needs to know of a recording before it replays one: the
// names of the files of the folder it was made with. The page replays in a
// scratch copy of the folder holding only those (and the recording), so a
// save made since, or a file brought in since, does not stop the replay;
// a file that is gone is named by the replay itself.
#include "app/recordings/recording_format.h"

#include <emscripten.h>

#include <string>

namespace {

std::string listed;

} // namespace

// "ok\n" and then a name a line, or "" when the file at `path` is no
// recording that can be read (the replay then says what is wrong with it).
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_recorded_files(const char* path) {
    recording::Recording r;
    listed.clear();
    if (!recording::read_recording_file(path, &r).empty()) {
        return listed.c_str();
    }
    listed = "ok\n";
    for (const recording::InputFile& file : r.header.files) {
        listed += file.name + "\n";
    }
    return listed.c_str();
}
