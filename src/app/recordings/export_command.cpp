// `quorvelt export`: a flight recording replayed headless into a GIF or a
// video.
#include "app/recordings/export_command.h"

#include "app/program/main_loop.h"
#include "app/program/options.h"
#include "app/recordings/export_file.h"
#include "app/recordings/flight_recording.h"
#include "app/recordings/gif_writer.h"
#include "app/recordings/progress_bar.h"
#include "app/recordings/recording_format.h"
#include "app/recordings/video_writer.h"
#include "platform/session.h"
#include "platform/system.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The exit code when the output can't be created, encoded or finished, or when the replay stops
// short of the last frame wanted.
constexpr int kExitNotWritten = 1;

// The largest video side: twelve times the picture's width.
constexpr int kMaxVideoWidth = 3840;

// Only the name is folded to lower case, so `tail` must be lower case already. A name that is
// nothing but the tail, such as ".gif", is refused.
bool ends_with_lower(const std::string& name, const std::string& tail) {
    if (name.size() <= tail.size()) {
        return false;
    }
    for (size_t i = 0; i < tail.size(); ++i) {
        char c = name[name.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != tail[i]) {
            return false;
        }
    }
    return true;
}

// A whole number from 1 to 999999999, digits only.
bool parse_count(const std::string& text, uint32_t* out) {
    // Nine digits keep the value within 32 bits. The --size check relies on the same limit, as
    // four times 999999999 is 3999999996, which still fits.
    if (text.empty() || text.size() > 9) {
        return false;
    }
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0) {
        return false;
    }
    *out = value;
    return true;
}

// 1536 bytes read "1.5 KB", and from 1048576 bytes on the unit changes, starting at "1.00 MB".
std::string size_text(uint64_t bytes) {
    char text[48];
    if (bytes >= 1024 * 1024) {
        std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / (1024 * 1024));
    } else {
        std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024);
    }
    return text;
}

// The seconds that many frames last at the flight's pace.
double frames_seconds(uint32_t frames) {
    return static_cast<double>(frames) * static_cast<double>(kFrameSpacingNs) / 1e9;
}

// Where the frames go: one of the two writers.
struct Sink {
    // `kind` tells which writer is open. `error` holds the first failure of that writer, and once
    // it is set no more frames are handed over.
    ExportKind kind = ExportKind::kGif;
    GifWriter gif;
    VideoWriter video;
    std::string error;
};

} // namespace

// Flags and names may come in any order, so rules that join several of them are checked after the
// loop. `out` is written only for --help or when everything is accepted; on an error it keeps what
// it had.
std::string parse_export_args(const std::vector<std::string>& args, ExportRequest* out) {
    ExportRequest r;
    std::vector<std::string> names;
    bool every_given = false;
    bool size_given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        const bool has_value = i + 1 < args.size();
        if (word == "--help" || word == "-h") {
            // Help wins at once: words after it are not looked at, and the missing file names are
            // no error.
            r.help = true;
            *out = r;
            return "";
        }
        if (word == "--overwrite") {
            r.overwrite = true;
        } else if (word == "--force") {
            r.force = true;
        } else if (word == "--from" || word == "--to" || word == "--every") {
            uint32_t value = 0;
            if (!has_value || !parse_count(args[i + 1], &value)) {
                return word + " takes a frame count from 1 up" +
                       (has_value ? ", not '" + args[i + 1] + "'" : "");
            }
            // The value was read from the next word, which must not be taken for a file name.
            ++i;
            if (word == "--from") {
                r.from = value;
            } else if (word == "--to") {
                r.to = value;
            } else {
                r.every = value;
                every_given = true;
            }
        } else if (word == "--size") {
            if (!has_value) {
                return "--size takes WIDTHxHEIGHT, e.g. 1280x960";
            }
            const std::string& value = args[++i];
            const size_t x = value.find('x');
            uint32_t w = 0;
            uint32_t h = 0;
            // The text is split at the first x and both sides must be counts, so "1280x960x2"
            // fails on its second half and "x960" on its first.
            if (x == std::string::npos || !parse_count(value.substr(0, x), &w) ||
                !parse_count(value.substr(x + 1), &h)) {
                return "--size takes WIDTHxHEIGHT, e.g. 1280x960, not '" + value + "'";
            }
            // The 4:3 test multiplies crosswise to stay in whole numbers: 1280 * 3 and 960 * 4 are
            // both 3840. 324x243 passes it but has an odd height and is refused. Bounding the
            // width is enough, because the ratio then holds the height to 240..2880.
            if (w * 3 != h * 4 || w % 2 != 0 || h % 2 != 0 || w < 320 || w > kMaxVideoWidth) {
                return "--size " + value + " is not an even 4:3 size from 320x240 to 3840x2880 "
                       "(e.g. 640x480, 960x720, 1280x960, 1920x1440)";
            }
            r.width = static_cast<int>(w);
            r.height = static_cast<int>(h);
            size_given = true;
        } else if (word.size() > 1 && word[0] == '-') {
            // A lone "-" is not a flag and goes on to be a file name.
            return "unknown flag " + word;
        } else {
            names.push_back(word);
        }
    }
    if (names.size() != 2) {
        return names.size() < 2 ? "export takes a recording and the file to write"
                                : "export takes one recording and one file to write, not '" +
                                      names[2] + "'";
    }
    r.flight = names[0];
    r.out = names[1];
    // The ending of the output name alone picks the format, in any case: "Flight.GIF" is a GIF.
    if (ends_with_lower(r.out, ".gif")) {
        r.kind = ExportKind::kGif;
    } else if (ends_with_lower(r.out, ".webm")) {
        r.kind = ExportKind::kWebm;
    } else if (ends_with_lower(r.out, ".mp4")) {
        r.kind = ExportKind::kMp4;
    } else {
        return "can't tell what to write into " + r.out + ": its name must end in .gif, .webm "
               "or .mp4";
    }
    if (r.kind == ExportKind::kGif && size_given) {
        return "--size is for videos: a GIF keeps the picture's own 320x200 pixels";
    }
    if (r.kind != ExportKind::kGif && every_given) {
        return "--every is for GIFs: a video keeps every frame";
    }
    // Zero means that --to was not given; it can't be typed, because parse_count refuses it.
    if (r.to != 0 && r.to < r.from) {
        return "--to " + std::to_string(r.to) + " comes before --from " + std::to_string(r.from);
    }
    *out = r;
    return "";
}

// The recording and the range are checked before the output is created, so those refusals leave
// nothing behind. The replay then runs through run_flight, with an observer passing its frames to
// the writer, and the file is committed only after the whole range has arrived and the writer has
// finished.
int export_flight(const ExportRequest& request) {
    recording::Recording r;
    const std::string error = recording::read_recording_file(request.flight, &r);
    if (!error.empty()) {
        out_printf("Can't export %s: %s.\n", request.flight.c_str(), error.c_str());
        return kExitBadRecording;
    }
    // At least one frame is certain from here on, so the default range of 1 to the last frame is
    // never empty.
    if (!r.has_startup || r.frames.empty()) {
        out_printf("Can't export %s: it holds no flight.\n", request.flight.c_str());
        return kExitBadRecording;
    }
    const uint32_t frames = static_cast<uint32_t>(r.frames.size());
    // The replay's own refusals, said here in the export's words: the
    // program's start-up messages are not shown while it replays, and
    // neither are these.
    if (!r.complete) {
        // A cut recording is refused before its input files are compared, so when both are wrong
        // the exit code is that of the bad recording.
        if (!request.force) {
            out_printf("Can't export %s: %s. --force exports the %u frames it holds.\n",
                       request.flight.c_str(), r.cut.c_str(), frames);
            return kExitBadRecording;
        }
        out_printf("%s: %s; --force: exporting the %u frames it holds.\n", request.flight.c_str(),
                   r.cut.c_str(), frames);
    }
    const std::vector<std::string> problems = compare_input_files(r.header.files);
    if (!problems.empty()) {
        out_printf("%s %s: it was recorded with other files than those here:\n",
                   request.force ? "Exporting" : "Can't export", request.flight.c_str());
        for (const std::string& line : problems) {
            out_printf("  %s\n", line.c_str());
        }
        if (!request.force) {
            out_printf("Export it in a copy of the directory as it was when the recording "
                       "began, or give --force.\n");
            return kExitFilesDiffer;
        }
        out_printf("--force: exporting all the same.\n");
    }
    // Without --to the range runs to the end of the recording.
    const uint32_t last = request.to != 0 ? request.to : frames;
    // When --from is within bounds, only a given --to can make this true, because `last` is
    // otherwise equal to `frames`. That is why the message can name the flag to blame.
    if (request.from > frames || last > frames) {
        // A flag refused, as those the parser refuses: on standard error.
        std::fprintf(stderr, "quorvelt export: --%s %u is past the last frame of %s (%u)\n",
                     request.from > frames ? "from" : "to",
                     request.from > frames ? request.from : last, request.flight.c_str(), frames);
        return kExitUsage;
    }

    ExportFile file;
    const std::string create_error = file.create(request.out, request.overwrite);
    if (!create_error.empty()) {
        out_printf("Can't export into %s: %s.\n", request.out.c_str(), create_error.c_str());
        return kExitNotWritten;
    }
    Sink sink;
    sink.kind = request.kind;
    if (request.kind == ExportKind::kGif) {
        sink.error = sink.gif.open(file.fd());
    } else {
        sink.error = sink.video.open(
            file.fd(), request.kind == ExportKind::kWebm ? VideoKind::kWebm : VideoKind::kMp4,
            request.width, request.height);
    }
    if (!sink.error.empty()) {
        out_printf("Can't export into %s: %s.\n", request.out.c_str(), sink.error.c_str());
        return kExitNotWritten;
    }

    // The replay shows its frames to a window that nobody sees: on the
    // desktop program, SDL's driver without a display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The bar counts all frames of the recording and not just those exported, since the replay has
    // to start at the first frame whatever --from says.
    ProgressBar bar(frames, progress_bar_wanted());
    uint32_t exported = 0;
    uint32_t replayed = 0;
    Sink* const s = &sink;
    // The observer holds references to the locals of this function, so it must be taken away again
    // before they go. It is called with frame numbers that start at 1.
    set_frame_observer([&](uint32_t k, const uint8_t* image, const uint8_t* palette) {
        if (replayed == 0) {
            // The start-up is over: what the replay says from now on (a
            // desync report, its last line) is for the user.
            user_session.text_output_held = false;
        }
        // The number is noted before the range is tested, so that the checks after the replay know
        // how far it got even when no frame was exported.
        replayed = k;
        bar.update(k);
        if (k >= frames) {
            // The replay's own last lines follow on a clean line.
            bar.clear();
        }
        // Frames outside the range are still replayed, since each depends on those before it; they
        // are just not written. After a writer error the rest are passed over in the same way.
        if (k < request.from || k > last || !s->error.empty()) {
            return;
        }
        if (s->kind != ExportKind::kGif) {
            s->error = s->video.add_frame(image, palette);
            ++exported;
            return;
        }
        // Counting from the first exported frame means that --from itself is always shown. From 10
        // to 20 with --every 4, frames 10, 14 and 18 are taken, at 0, 4 and 8.
        const uint32_t at = k - request.from;
        if (at % request.every != 0) {
            return;
        }
        // Shown until the next frame exported, or the end of the last.
        const uint32_t end = std::min(at + request.every, last + 1 - request.from);
        // The delay is the difference of two running times, so the delays add up to the whole span
        // and rounding does not pile up. In the example the ends are 4, 8 and 11: the last frame
        // is shown for three frames and not four, because the range ends there.
        const uint64_t centiseconds = gif_centiseconds(end) - gif_centiseconds(at);
        s->error = s->gif.add_frame(image, palette, static_cast<uint32_t>(centiseconds));
        ++exported;
    });
    // These are the options of a fast --play of the same file. --force is passed on so that the
    // replay does not refuse what was accepted above.
    Options options;
    options.action = Options::Action::kPlay;
    options.recording = request.flight;
    options.fast = true;
    options.force = request.force;
    int code = 0;
    {
        // The program's start-up messages are not the export's.
        const KeptSession kept;
        // Held until the observer sees its first frame. A replay that fails earlier has therefore
        // shown nothing, and the message below points to --play for the reason.
        user_session.text_output_held = true;
        code = run_flight(options);
    }
    set_frame_observer(nullptr);
    // The replay may have ended before its last frame, in which case the observer has not cleared
    // the bar.
    bar.clear();

    // The replay's own exit code is passed on, so a desync or a refusal gives the same code here
    // as under --play.
    if (code != 0) {
        if (replayed == 0) {
            out_printf("The replay of %s ended before its first frame (exit code %d); quorvelt "
                       "--play %s --fast tells why.\n",
                       request.flight.c_str(), code, request.flight.c_str());
        }
        out_printf("Nothing was exported into %s.\n", request.out.c_str());
        return code;
    }
    if (!s->error.empty()) {
        out_printf("Can't export into %s: %s. Nothing was written.\n", request.out.c_str(),
                   s->error.c_str());
        return kExitNotWritten;
    }
    // The replay can end well and still stop early. Part of the range is not worth a file, so this
    // counts as a failure.
    if (replayed < last) {
        out_printf("The replay ended at frame %u, before frame %u: nothing was exported into "
                   "%s.\n",
                   replayed, last, request.out.c_str());
        return kExitNotWritten;
    }
    const std::string finish_error =
        request.kind == ExportKind::kGif ? s->gif.finish() : s->video.finish();
    // The writer must finish before the commit, which would otherwise put an incomplete file under
    // the final name. A failed finish skips the commit, and either failure discards the file.
    const std::string commit_error = finish_error.empty() ? file.commit() : "";
    if (!finish_error.empty() || !commit_error.empty()) {
        file.discard();
        out_printf("Can't export into %s: %s. Nothing was written.\n", request.out.c_str(),
                   (finish_error.empty() ? commit_error : finish_error).c_str());
        return kExitNotWritten;
    }
    struct stat st;
    // The size is only for the closing message, so a failing stat shows as 0 and does not undo the
    // export.
    const uint64_t bytes = stat(request.out.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size)
                                                               : 0;
    // Both ends belong to the range: 10 to 20 is 11 frames. The seconds come from this span and
    // not from `exported`, because with --every each picture stands for several frames.
    const uint32_t span = last - request.from + 1;
    std::string what;
    if (request.kind == ExportKind::kGif) {
        what = "GIF";
        if (request.every > 1) {
            what += ", every " + std::to_string(request.every) + " frames";
        }
    } else {
        what = std::to_string(request.width) + "x" + std::to_string(request.height) + " " +
               s->video.codec_name();
    }
    out_printf("Exported frames %u to %u of %s into %s (%s): %u frames, %.2f seconds, %s.\n",
               request.from, last, request.flight.c_str(), request.out.c_str(), what.c_str(),
               exported, frames_seconds(span), size_text(bytes).c_str());
    return 0;
}

// Bad arguments are told on standard error with the usage code, while the help that was asked for
// goes to the program's normal output and counts as success.
int export_command(const std::vector<std::string>& args) {
    ExportRequest request;
    const std::string error = parse_export_args(args, &request);
    if (!error.empty()) {
        std::fprintf(stderr, "quorvelt export: %s (quorvelt export --help tells more)\n",
                     error.c_str());
        return kExitUsage;
    }
    if (request.help) {
        out_printf("Usage:\n%s", export_command_help().c_str());
        return 0;
    }
    return export_flight(request);
}

int run_export_command(const std::vector<std::string>& words) {
    // -1 tells the caller that these words are not an export and should be handled as usual. The
    // word "export" with nothing after it also counts as that.
    if (words.size() < 2 || words[0] != "export") {
        return -1;
    }
    return export_command(std::vector<std::string>(words.begin() + 1, words.end()));
}

std::string export_command_help() {
    return "  quorvelt export FLIGHT.QRF OUT.gif|OUT.webm|OUT.mp4 [flags]\n"
           "                     replay a recorded flight headless (run it where\n"
           "                     --play would) into an animated GIF (every frame,\n"
           "                     lossless, at the flight's pace) or a video (VP9 in\n"
           "                     WebM, H.264 in MP4, sharp pixels at 4:3)\n"
           "    --from N, --to N   the first and last frame exported (from 1)\n"
           "    --every N          GIF: every Nth frame, each shown N frames long\n"
           "    --size WxH         video: its size, 4:3 (default 960x720)\n"
           "    --overwrite        replace OUT when it is there\n"
           "    --force            export a recording made with other files, or\n"
           "                       one that was cut off\n"
           "                     Exit codes: 0 written, 1 not written, 2 usage,\n"
           "                     3 to 5 as for --play; OUT is only ever complete.\n";
}
