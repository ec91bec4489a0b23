// `quorvelt export FLIGHT.QRF OUT.gif|OUT.webm|OUT.mp4 [flags]`: replays a
// flight recording headless, with the checks of `--play --fast` (files
// other than those it was recorded with refused unless --force, a desync
// reported and the export stopped), and writes its frames into an animated
// GIF (gif_writer.h) or a video (video_writer.h) at the flight's pace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ExportKind { kGif, kWebm, kMp4 };

struct ExportRequest {
    std::string flight; // the recording
    std::string out;    // the file to write
    ExportKind kind = ExportKind::kGif;
    uint32_t from = 1; // first frame exported (frames count from 1)
    uint32_t to = 0;   // last frame exported; 0: the flight's last
    uint32_t every = 1; // GIF: every Nth frame, each shown for N frames' time
    int width = 960;    // video size
    int height = 720;
    bool overwrite = false;
    bool force = false;
    bool help = false;
};

// Reads the words after "export". Returns "" or what is wrong with them.
std::string parse_export_args(const std::vector<std::string>& args, ExportRequest* out);

// Runs the export in the current directory (the flight's universe, as for
// --play). Prints its messages on standard output and the progress bar on
// standard error; returns the exit code: 0 written, 1 not written (OUT
// there, unwritable, interrupted), 2 a usage error, and the replay's codes
// 3 (desync), 4 (a recording that can't be replayed) and 5 (other files).
// Nothing is ever left under OUT's name unless the export is complete.
int export_flight(const ExportRequest& request);

// The command: `args` are the words after "export".
int export_command(const std::vector<std::string>& args);

// When words[0] is "export" and more words follow, runs the command and
// returns its exit code; otherwise -1 ("export" alone is the program's
// situation letter E).
int run_export_command(const std::vector<std::string>& words);

// The command's lines of --help.
std::string export_command_help();
