// Recording a flight, replaying it, and the desync report.
#include "app/recordings/flight_recording.h"

#include "app/recordings/attract.h"
#include "app/program/confirmations.h"
#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "base/exit.h"
#include "platform/byte_coding.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/session.h"
#include "platform/system.h"
#include "platform/tap.h"
#include "render/view.h"
#include "world/ghost.h"
#include "world/situation.h"
#include "world/world.h"

#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

namespace {


// Records a run of the program as the input it took plus a check of each frame, and replays such a
// recording against the same program, noting where the two part. One global session carries all of
// this state. run_flight() resets it, loads a ghost's track if one is asked for, and goes on to
// record(), replay() or a plain run. While the program runs, the hooks flight_startup_done() and
// flight_frame_done() act by the session's mode: they write records, or compare the frame and load
// the input for the next one. Replay must take its results from the tap before stopping it.
struct FlightSession {
    enum class Mode { kNone, kRecord, kReplay };
    Mode mode = Mode::kNone;
    uint32_t frames = 0;
    FrameObserver observer;
    std::vector<uint8_t> scratch;
    // The track of --ghost, set into the world once the main loop begins.
    std::vector<GhostPoint> ghost;

    // Record.
    std::unique_ptr<recording::Writer> writer;
    // Set once the start-up record is written; record() reads it after the run to tell a flight
    // from a run that ended before its first frame.
    bool startup_done = false;
    // False until the first checkpoint is written, which is therefore encoded with no predecessor.
    bool has_previous = false;
    recording::Checkpoint previous; // the checkpoint the next is coded against

    // Replay.
    const recording::Recording* replayed = nullptr;
    Options options;
    // Index into the recording's checkpoints. It moves on only when the checkpoint it points at
    // has the current frame's number, so the checkpoints must be in rising order of frames.
    size_t next_checkpoint = 0;
    uint32_t matched_frame = 0; // the last checkpoint that matched
    // Each of the three kinds of difference (image, input, state) is latched: the flag stays set
    // and the frame beside it is the first where that kind was seen. Later differences of the same
    // kind don't overwrite it.
    bool image_differs = false;
    uint32_t image_frame = 0;
    bool input_differs = false;
    uint32_t input_frame = 0;
    std::string input_note;
    bool state_differs = false;
    uint32_t state_frame = 0;
    std::string state_part;
    // Both counts include the comparison with the final checkpoint at the end of the run, not just
    // those made at frames.
    int differing_checkpoints = 0;
    int checkpoints_compared = 0;
    bool stopped_for_desync = false;
    bool timing = false;
    std::chrono::steady_clock::time_point timed_from;
};

// The hooks take no arguments, so this is how they reach the recording or replay under way.
FlightSession session;

// A session with nothing under way, keeping the frame observer.
void new_session() {
    // Assigning a new FlightSession clears every field, so the observer is carried across. A
    // caller can thus set it before run_flight(), which resets the session.
    FrameObserver observer = std::move(session.observer);
    session = FlightSession();
    session.observer = std::move(observer);
}

// The hash of the pixels is the seed for the hash of the palette, so one number covers both: the
// same pixels shown with another palette give another value.
uint64_t image_hash() {
    // Every frame's image is hashed while recording or replaying, with the
    // library's baseline vector code (about 5 us). Its run-time dispatch to
    // the widest vectors hashes three times faster, but on an AVX-512
    // machine the frames drawn with it came out 15 % slower (the busiest
    // frame: 16.8 % over an unrecorded one with it, 1.7 % without).
    const uint64_t image = XXH3_64bits(frame.screen_image, kImageBytes);
    return XXH3_64bits_withSeed(current_palette, sizeof current_palette, image);
}

// Keeps the low 16 bits, e.g. a hash ending in 5C3A gives 0x5C3A, to cost two bytes a frame in the
// recording. Different images can share a check by chance; the checkpoints hold all 64 bits.
uint16_t image_check() {
    return static_cast<uint16_t>(image_hash());
}

// Changes ASCII letters only; other bytes stay as they are. The results serve as map keys, so that
// names differing only in case meet.
std::string upper(const std::string& name) {
    std::string up = name;
    for (char& c : up) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return up;
}

// The same size and hash.
bool same_contents(const recording::InputFile& a, const recording::InputFile& b) {
    // The name is left out on purpose of the comparison: callers have already matched the files by
    // their names in capitals.
    return a.size == b.size && a.hash_high == b.hash_high && a.hash_low == b.hash_low;
}

bool hash_file(const std::string& name, recording::InputFile* out) {
    // A regular file only, opened without waiting: a named pipe that took
    // a file's name since the folder was listed is never waited on.
    FILE* file = open_regular_file(name);
    if (file == nullptr) {
        return false;
    }
    XXH3_state_t* state = XXH3_createState();
    XXH3_128bits_reset(state);
    uint8_t buffer[65536];
    size_t got;
    uint64_t size = 0;
    // fread() gives 0 both at the end and on an error, so the loop can't tell them apart; ferror()
    // does, and it has to be asked before the file is closed.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        XXH3_128bits_update(state, buffer, got);
        size += got;
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    const XXH128_hash_t hash = XXH3_128bits_digest(state);
    XXH3_freeState(state);
    // The fields are filled in even when reading failed, so `out` counts only when the result is
    // true.
    out->name = name;
    out->size = size;
    out->hash_high = hash.high64;
    out->hash_low = hash.low64;
    return !failed;
}

// The first part of the state that differs between the recorded checkpoint
// and the one now, in the order of the report; "" when none does.
std::string first_difference(const recording::Checkpoint& recorded,
                             const recording::Checkpoint& now) {
    char text[160];
    // The counts are compared first because the loops below stop at the shorter list: with 12
    // pixels recorded and 13 now, they would never look at the thirteenth.
    if (recorded.pixels != now.pixels) {
        std::snprintf(text, sizeof text, "the pixel count (recorded %u, now %u)", recorded.pixels,
                      now.pixels);
        return text;
    }
    if (recorded.objects != now.objects) {
        std::snprintf(text, sizeof text, "the object count (recorded %u, now %u)", recorded.objects,
                      now.objects);
        return text;
    }
    if (recorded.viewer != now.viewer) {
        return "the viewer (its position and angles)";
    }
    // Stops at the lowest index that differs, so one pixel is named even when many have moved.
    for (size_t i = 0; i < recorded.pixel_hashes.size() && i < now.pixel_hashes.size(); ++i) {
        if (recorded.pixel_hashes[i] != now.pixel_hashes[i]) {
            std::snprintf(text, sizeof text, "pixel %zu (its position, orbit or type)", i);
            return text;
        }
    }
    for (size_t i = 0; i < recorded.object_hashes.size() && i < now.object_hashes.size(); ++i) {
        if (recorded.object_hashes[i] != now.object_hashes[i]) {
            std::snprintf(text, sizeof text, "object %zu (its model, place or host)", i);
            return text;
        }
    }
    if (recorded.flight != now.flight) {
        return "the flight state (speed, turns, docking, walking, carried model, keyboard)";
    }
    if (recorded.image != now.image) {
        return "the frame image";
    }
    // Reached when the hash of the whole state differs but no part does. The parts cover only some
    // sections and are cut to 32 or 16 bits, while this hash is 64 bits over all the bytes.
    if (recorded.state != now.state) {
        return "the state (in a way no single part's check tells)";
    }
    return "";
}

// The flags are never cleared during a session, so once this is true it stays true until
// new_session().
bool diverged() {
    return session.image_differs || session.input_differs || session.state_differs;
}

// An empty note means no difference, so callers can pass the tap's answer straight in. Only the
// first note is kept. The parameter hides the global `frame` inside this function.
void note_input(uint32_t frame, const std::string& note) {
    if (!note.empty() && !session.input_differs) {
        session.input_differs = true;
        session.input_frame = frame;
        session.input_note = note;
    }
}

// Answers the program from the segment after `frame` (0: the start-up), or
// from the tail when the recording has no more frames.
void load_after(uint32_t frame) {
    const recording::Recording& r = *session.replayed;
    const recording::Span empty;
    const recording::Span* span = &empty;
    bool last = false;
    // Frames count from 1 but the list from 0, so frames[frame] is the segment of the next frame.
    // With 100 frames, 0 loads the input of frame 1, 99 that of frame 100, and 100 falls through
    // to the tail.
    if (frame < r.frames.size()) {
        span = &r.frames[frame].segment;
    } else {
        // A recording that was cut off has no tail to use; the span stays empty and the branch
        // below ends the run.
        last = true;
        if (r.complete) {
            span = &r.tail;
        }
    }
    // An empty span is no segment: answered by nothing, the program is told
    // to quit at its next poll.
    if (span->size == 0 || !tap::load_segment(r.bytes.data() + span->at, span->size).empty()) {
        // Also reached when the segment can't be loaded: load_segment() returned an error text,
        // and this stand-alone segment replaces it.
        static const uint8_t kNothing[1] = {0};
        tap::load_segment(kNothing, sizeof kNothing);
        last = true;
    }
    if (last) {
        tap::set_last_segment();
    }
}

void record_frame(uint32_t k) {
    std::vector<uint8_t>& bytes = session.scratch;
    bytes.clear();
    // The two bytes of the check open the record and the frame's input segment follows in the same
    // buffer, so this order is part of the format that the replay depends on.
    bytecode::put_fixed(bytes, image_check(), 2);
    tap::take_segment(&bytes);
    session.writer->add(recording::kFrameRecord, bytes);
    bytes.clear();
    // Written for every frame, right after its frame record: load_ghost() refuses a recording
    // whose positions and frames are not equal in number.
    recording::encode_position({static_cast<float>(world.viewer.x),
                                static_cast<float>(world.viewer.y),
                                static_cast<float>(world.viewer.z)},
                               &bytes);
    session.writer->add(recording::kPositionRecord, bytes);
    if (k % recording::kCheckpointEvery == 0) {
        recording::Checkpoint c = take_checkpoint(k);
        bytes.clear();
        // The checkpoint is encoded against the one before it, so this must come before `previous`
        // is replaced below. Swapping the two would code the checkpoint against a moved-from or
        // identical one.
        recording::encode_checkpoint(c, session.has_previous ? &session.previous : nullptr, &bytes);
        session.writer->add(recording::kCheckpointRecord, bytes);
        session.previous = std::move(c);
        session.has_previous = true;
        session.writer->flush();
    }
}

void replay_frame(uint32_t k) {
    const recording::Recording& r = *session.replayed;
    // Asked before load_after() brings in the next segment, since the answer concerns the input of
    // the frame just finished.
    note_input(k, tap::segment_mismatch());
    // Past the last recorded frame there is nothing to compare with, and frames[k - 1] below would
    // read beyond the list.
    if (k > r.frames.size()) {
        note_input(k, "it went on past the recording's last frame");
        return;
    }
    // Once an image has differed the later ones are not hashed here any more; only the first frame
    // matters to the report.
    if (!session.image_differs && image_check() != r.frames[k - 1].image) {
        session.image_differs = true;
        session.image_frame = k;
    }
    if (session.next_checkpoint < r.checkpoints.size() &&
        r.checkpoints[session.next_checkpoint].frame == k) {
        const std::string part =
            first_difference(r.checkpoints[session.next_checkpoint++], take_checkpoint(k));
        ++session.checkpoints_compared;
        if (!part.empty()) {
            ++session.differing_checkpoints;
            if (!session.state_differs) {
                session.state_differs = true;
                session.state_frame = k;
                session.state_part = part;
            }
        } else if (!diverged()) {
            // Moves on only while nothing at all has differed, so the report can name it as the
            // last frame known to agree.
            session.matched_frame = k;
        }
        // A differing image or input doesn't stop the replay at once; it runs on to the next
        // checkpoint, so that the report can say which part of the state differs. If checkpoints
        // fell at frames 100 and 150, an image differing at 130 would stop the replay at 150.
        if (diverged() && !session.options.keep_going) {
            // Set before the program is ended, because replay() reads it after the run to tell
            // this stop from one by the user.
            session.stopped_for_desync = true;
            leave_graphics(false);
            end_program(kExitDesync);
        }
    }
    load_after(k);
}

std::string hex64(uint64_t v) {
    // Sixteen digits and the terminating null. Zeros fill the left: 255 gives 00000000000000ff.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, v);
    return text;
}

// The desync report: the first frame that differs and which part differs
// first.
void print_report(const std::string& name) {
    // Starts at the largest value so that any recorded frame is lower. The caller asks for a
    // report only after diverged(), so at least one of the three replaces it.
    uint32_t first = UINT32_MAX;
    if (session.image_differs) {
        first = std::min(first, session.image_frame);
    }
    if (session.input_differs) {
        first = std::min(first, session.input_frame);
    }
    if (session.state_differs) {
        first = std::min(first, session.state_frame);
    }
    const char* where = first == 0 ? " (the start-up)" : "";
    // On a tie the image is named before the state, and the state before the input. With the image
    // differing at frame 130, the input at 140 and the state at 150, the headline names the image
    // at 130, and the lines further down give 150 and 140.
    if (session.image_differs && session.image_frame == first) {
        out_printf("Desync in %s at frame %u%s: the frame image differs first (the frames "
                   "before it match).\n",
                   name.c_str(), first, where);
    } else if (session.state_differs && session.state_frame == first) {
        out_printf("Desync in %s at frame %u%s: the state differs (it matched at frame %u, and "
                   "the images up to here match).\n",
                   name.c_str(), first, where, session.matched_frame);
    } else {
        out_printf("Desync in %s at frame %u%s: the program asks for input differently from the "
                   "recording.\n",
                   name.c_str(), first, where);
    }
    if (session.state_differs) {
        out_printf("The first part that differs, at the checkpoint of frame %u: %s.\n",
                   session.state_frame, session.state_part.c_str());
    } else if (session.image_differs) {
        out_printf("The first part that differs: the frame image (no checkpoint of the state "
                   "came after it).\n");
    }
    if (session.input_differs) {
        out_printf("From frame %u on the program takes its input differently: %s.\n",
                   session.input_frame, session.input_note.c_str());
    }
}

void print_timedemo(uint32_t frames) {
    // The clock starts when the start-up is done, so without that there is no time to measure
    // from.
    if (!session.timing) {
        out_printf("timedemo: no frame was replayed\n");
        return;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - session.timed_from)
            .count();
    out_printf("timedemo: %u frames, %.3f seconds, %.1f frames per second\n", frames, seconds,
               seconds > 0 ? frames / seconds : 0.0);
}

// Refuses what can't be replayed, runs the program on the recorded input, then compares how the
// run and the recording ended. Differences found in the run come from replay_frame() through the
// session; the ones at the end are added here, before the report is printed.
int replay(const Options& options) {
    const std::string& name = options.recording;
    recording::Recording r;
    const std::string error = recording::read_recording_file(name, &r);
    if (!error.empty()) {
        out_printf("Can't replay %s: %s.\n", name.c_str(), error.c_str());
        return kExitBadRecording;
    }
    if (!r.has_startup) {
        if (r.complete) {
            out_printf("Can't replay %s: the recorded run ended before its first frame (exit code "
                       "%d), so it holds no flight.\n",
                       name.c_str(), r.exit_code);
        } else {
            out_printf("Can't replay %s: it was cut off before its first frame.\n", name.c_str());
        }
        return kExitBadRecording;
    }
    if (!r.complete) {
        // A recording that was cut off still holds whole frames, so --force may replay those; one
        // without a start-up was refused above even with --force.
        if (!options.force) {
            out_printf("Can't replay %s: %s. --force replays the %zu frames it holds.\n",
                       name.c_str(), r.cut.c_str(), r.frames.size());
            return kExitBadRecording;
        }
        out_printf("%s: %s; --force: replaying the %zu frames it holds.\n", name.c_str(),
                   r.cut.c_str(), r.frames.size());
    }
    const std::vector<std::string> problems = compare_input_files(r.header.files);
    if (!problems.empty()) {
        out_printf("%s %s: it was recorded with other files than those here:\n",
                   options.force ? "Replaying" : "Can't replay", name.c_str());
        for (const std::string& line : problems) {
            out_printf("  %s\n", line.c_str());
        }
        if (!options.force) {
            out_printf("Replay it in a copy of the directory as it was when the recording began, "
                       "or give --force.\n");
            return kExitFilesDiffer;
        }
        out_printf("--force: replaying all the same.\n");
    }

    // The mode and the recording are set before the program starts, because the hooks read both.
    // `r` is local, so the pointer to it is valid only until this function returns and is cleared
    // after the run.
    session.mode = FlightSession::Mode::kReplay;
    session.replayed = &r;
    session.options = options;
    // The first argument is true only when neither --fast nor --timedemo was given.
    tap::start_replay(!options.fast && !options.timedemo);
    tap::load_segment(r.bytes.data() + r.startup.at, r.startup.size);
    // The program gets the words it was recorded with, not those of the present command line.
    const int code = run_program_afresh(r.header.words);
    const uint32_t frames = session.frames;
    // Read while the tap is still running. A stop for a desync is excluded, so that only a stop
    // from outside counts as the user's.
    const bool user_stop = tap::stop_requested() && !session.stopped_for_desync;

    // The end of the run against the end of the recording.
    bool reached_end = false;
    if (!session.stopped_for_desync && !user_stop) {
        if (r.complete && frames == r.frames.size()) {
            reached_end = true;
            // Checks the input taken after the last frame, which came from the tail and which no
            // frame hook looks at.
            note_input(frames, tap::segment_mismatch());
            if (code != r.exit_code) {
                note_input(frames, "the run ended with exit code " + std::to_string(code) +
                                       ", the recording with " + std::to_string(r.exit_code));
            }
            const std::string part = first_difference(r.final_checkpoint, take_checkpoint(frames));
            ++session.checkpoints_compared;
            if (!part.empty()) {
                ++session.differing_checkpoints;
                if (!session.state_differs) {
                    session.state_differs = true;
                    session.state_frame = frames;
                    session.state_part = part;
                }
            }
        } else if (r.complete || frames < r.frames.size()) {
            // A cut recording replayed to its last held frame is no difference. If it holds 500
            // frames, a run ending at 500 notes nothing and leaves reached_end false, while one
            // ending at 480 is noted here.
            note_input(frames, "the run ended after frame " + std::to_string(frames) +
                                   ", the recording after frame " +
                                   std::to_string(r.frames.size()));
        }
    }
    tap::stop();
    session.mode = FlightSession::Mode::kNone;
    session.replayed = nullptr;

    // The program's own output may end in the middle of a line.
    out_printf("\n");
    if (options.timedemo) {
        print_timedemo(frames);
    }
    // Comes before the user's stop: a difference found before the user stopped the replay is still
    // reported and still gives the desync exit code.
    if (diverged()) {
        print_report(name);
        if (session.stopped_for_desync) {
            out_printf("The replay stopped at frame %u; --keep-going replays on.\n", frames);
        } else if (options.keep_going) {
            out_printf("%d of %d checkpoints differed; the replay went on to frame %u.\n",
                       session.differing_checkpoints, session.checkpoints_compared, frames);
        }
        return kExitDesync;
    }
    if (user_stop) {
        out_printf("Replay of %s stopped at frame %u of %zu; up to there the same flight.\n",
                   name.c_str(), frames, r.frames.size());
        return 0;
    }
    if (!reached_end) {
        out_printf("Replay of %s: the same flight as far as the recording goes (%u frames).\n",
                   name.c_str(), frames);
        return 0;
    }
    out_printf("Replay of %s: the same flight, %u frames, %d checkpoints; final state %s, final "
               "image %s.\n",
               name.c_str(), frames, session.checkpoints_compared,
               hex64(r.final_checkpoint.state).c_str(), hex64(r.final_checkpoint.image).c_str());
    return 0;
}

std::string load_ghost(const std::string& path, std::vector<GhostPoint>* track) {
    recording::Recording r;
    const std::string error = recording::read_recording_file(path, &r);
    if (!error.empty()) {
        return error;
    }
    if (r.frames.empty()) {
        return "it holds no frames";
    }
    // Point i of the track belongs to frame i + 1, so one missing position would shift the ghost
    // for the rest of the flight. A recording that was cut off is accepted as long as the two
    // counts agree.
    if (r.positions.size() != r.frames.size()) {
        return r.version < 2 ? "it holds no positions (it was recorded by an older version)"
                             : "it lacks the positions of some frames";
    }
    track->clear();
    for (const recording::Position& p : r.positions) {
        track->push_back({p.x, p.y, p.z});
    }
    return "";
}

int record(const Options& options) {
    const std::string error = begin_recording(options.recording, options.words);
    if (!error.empty()) {
        out_printf("Can't record: %s.\n", error.c_str());
        return kExitRecordingNotWritten;
    }
    const int code = run_program_afresh(options.words);
    const uint32_t frames = session.frames;
    const bool started = session.startup_done;
    // Called whatever the program's exit code, since it writes the tail and the final checkpoint
    // and releases the hold on signals. If it fails, its own exit code is returned in place of the
    // program's.
    const std::string end_error = end_recording(code);
    if (!end_error.empty()) {
        out_printf("\nThe recording %s is not complete: %s.\n", options.recording.c_str(),
                   end_error.c_str());
        return kExitRecordingNotWritten;
    }
    out_printf("\n");
    if (!started) {
        out_printf("The run ended before its first frame: %s holds no flight to replay.\n",
                   options.recording.c_str());
    } else {
        // The writer stays in the session after finish(), so its byte count can still be read
        // here.
        const uint64_t bytes = session.writer->bytes_written();
        out_printf("Recorded %u frames into %s (%" PRIu64 " bytes, %.1f bytes a frame).\n", frames,
                   options.recording.c_str(), bytes,
                   frames > 0 ? static_cast<double>(bytes) / frames : 0.0);
    }
    return code;
}


// PIXELS.DEF and the panoramas of `files`, by their names in capitals.
std::map<std::string, recording::InputFile> world_files(
    const std::vector<recording::InputFile>& files) {
    std::map<std::string, recording::InputFile> out;
    for (const recording::InputFile& file : files) {
        const std::string up = upper(file.name);
        // The length test keeps size() - 4 from wrapping below zero on short names, and leaves out
        // a file called just .ATM.
        if (up == "PIXELS.DEF" || (up.size() > 4 && up.compare(up.size() - 4, 4, ".ATM") == 0)) {
            out[up] = file;
        }
    }
    return out;
}

} // namespace

std::string attract_flight_problem(const recording::Recording& r) {
    if (!r.has_startup || r.frames.empty()) {
        return "it holds no flight";
    }
    const std::map<std::string, recording::InputFile> then = world_files(r.header.files);
    const std::map<std::string, recording::InputFile> here = world_files(input_files());
    // With equal counts, finding each recorded name here is enough to show that both sets are the
    // same; no second pass for added files is needed.
    if (then.size() != here.size()) {
        return "it was recorded with other files";
    }
    for (const auto& entry : then) {
        const auto found = here.find(entry.first);
        if (found == here.end() || !same_contents(found->second, entry.second)) {
            return entry.second.name + " has changed since it was recorded";
        }
    }
    return "";
}

// Replaces the whole table, so calling it again changes nothing. Each way into a flight calls it,
// because a recording or a demo flight can begin without run_flight().
void install_flight_hooks() {
    flight_hooks = FrameHooks{nullptr, nullptr, nullptr, flight_startup_done, flight_frame_done};
}

bool play_attract_flight(const recording::Recording& r) {
    install_flight_hooks();
    // Clears whatever session was there before, a waiting ghost's track included; the frame
    // observer is kept and sees the demo's frames too.
    new_session();
    session.mode = FlightSession::Mode::kReplay;
    session.replayed = &r;
    // On past any difference, and nothing said of it: it is only a show.
    session.options.keep_going = true;
    tap::start_replay(true, true);
    tap::load_segment(r.bytes.data() + r.startup.at, r.startup.size);
    bool closed = false;
    {
        // Nothing the flight does outlasts it in the player's session (an F8
        // in it switches the confirmations for the flight only), and the
        // holds go however it ends.
        const KeptSession kept;
        user_session.file_writes_held = true;
        user_session.window_held = true;
        user_session.text_output_held = true;
        reset_program_state();
        confirmations.banner = "DEMO - ANY KEY RETURNS TO THE TITLE";
        set_window_caption("demo flight, any key returns to the title");
        try {
            program_main(r.header.words);
        } catch (...) {
            // The session points at the caller's recording, so it is reset before the exception
            // leaves; otherwise a later hook could replay from an object that is gone.
            tap::stop();
            new_session();
            throw;
        }
        // Asked before the tap is stopped. The result tells the caller that the window was closed
        // during the demo.
        closed = tap::window_closed();
        tap::stop();
    }
    // The program starts again after it: its frames count from 1.
    new_session();
    return closed;
}

void flight_startup_done() {
    if (!session.ghost.empty()) {
        set_ghost_track(std::move(session.ghost));
        // A moved-from vector may hold anything, so it is cleared to make sure the track isn't set
        // a second time.
        session.ghost.clear();
    }
    switch (session.mode) {
    case FlightSession::Mode::kNone:
        return;
    case FlightSession::Mode::kRecord:
        session.scratch.clear();
        tap::take_segment(&session.scratch);
        session.writer->add(recording::kStartupRecord, session.scratch);
        // Flushed at once rather than at the first checkpoint, so that the start-up is passed on
        // before any frame is flown.
        session.writer->flush();
        session.startup_done = true;
        return;
    case FlightSession::Mode::kReplay:
        // Frame 0 stands for the start-up. The mismatch is read before load_after(0) replaces the
        // start-up's segment with that of frame 1.
        note_input(0, tap::segment_mismatch());
        load_after(0);
        if (session.options.timedemo) {
            session.timing = true;
            session.timed_from = std::chrono::steady_clock::now();
        }
        return;
    }
}

void flight_frame_done() {
    // Incremented before use, so the first frame is number 1 for the observer, the records and the
    // comparisons alike.
    const uint32_t k = ++session.frames;
    // Runs before replay_frame(), which may end the program at a desync, so the observer gets that
    // last frame as well.
    if (session.observer) {
        session.observer(k, frame.screen_image, current_palette);
    }
    ghost_next_frame();
    switch (session.mode) {
    case FlightSession::Mode::kNone:
        return;
    case FlightSession::Mode::kRecord:
        record_frame(k);
        return;
    case FlightSession::Mode::kReplay:
        replay_frame(k);
        return;
    }
}

int run_flight(const Options& options) {
    install_flight_hooks();
    new_session();
    if (!options.ghost.empty()) {
        // Has to follow new_session(), which would throw the track away. It waits in the session
        // until flight_startup_done() sets it into the world.
        const std::string error = load_ghost(options.ghost, &session.ghost);
        if (!error.empty()) {
            out_printf("Can't fly with the ghost %s: %s.\n", options.ghost.c_str(), error.c_str());
            return kExitBadRecording;
        }
    }
    switch (options.action) {
    case Options::Action::kRecord:
        return record(options);
    case Options::Action::kPlay:
        return replay(options);
    default:
        // A ghost's track and live definitions belong to the flight they
        // were asked for, not to a flight played for show.
        if (options.ghost.empty() && !options.live) {
            return run_with_attract(options.words);
        }
        return run_program_afresh(options.words);
    }
}

void set_frame_observer(FrameObserver observer) {
    session.observer = std::move(observer);
}

std::string begin_recording(const std::string& path, const std::vector<std::string>& words) {
    recording::Header header;
    header.words = words;
    header.files = input_files();
    install_flight_hooks();
    session.writer = std::make_unique<recording::Writer>();
    // On failure the mode is left as it was and the tap is not started, so the hooks record
    // nothing and end_recording() has nothing to finish.
    const std::string error = session.writer->open(path, header);
    if (!error.empty()) {
        return error;
    }
    session.mode = FlightSession::Mode::kRecord;
    session.frames = 0;
    session.startup_done = false;
    session.has_previous = false;
    // A signal to end waits for the program's next look at its input, so
    // that the recording is finished however long a frame takes; only a
    // second signal cuts it, and then the exit code says it was not written.
    user_session.quit_deadline_held = 1;
    user_session.cut_short_code = kExitRecordingNotWritten;
    tap::start_recording();
    return "";
}

std::string end_recording(int exit_code) {
    if (session.mode != FlightSession::Mode::kRecord) {
        return "no recording is under way";
    }
    std::vector<uint8_t>& bytes = session.scratch;
    bytes.clear();
    // What the program took since its last frame becomes the tail, which the replay hands out
    // after the last frame. It must be taken before the tap is stopped.
    tap::take_segment(&bytes);
    session.writer->add(recording::kTailRecord, bytes);
    const recording::Checkpoint c = take_checkpoint(session.frames);
    bytes.clear();
    recording::encode_checkpoint(c, session.has_previous ? &session.previous : nullptr, &bytes);
    session.writer->add(recording::kCheckpointRecord, bytes);
    bytes.clear();
    // Zigzag coding keeps small negative numbers short: 0, -1 and 1 become 0, 1 and 2.
    bytecode::put_zigzag(bytes, exit_code);
    bytecode::put_varint(bytes, session.frames);
    session.writer->add(recording::kEndRecord, bytes);
    tap::stop();
    session.mode = FlightSession::Mode::kNone;
    // The hold on signals is lifted only after this, so that a signal to end doesn't cut the file
    // while it is being finished.
    const std::string error = session.writer->finish();
    user_session.quit_deadline_held = 0;
    user_session.cut_short_code = 0;
    return error;
}

recording::Checkpoint take_checkpoint(uint32_t frame_number) {
    recording::Checkpoint c;
    c.frame = frame_number;
    c.image = image_hash();
    const std::vector<uint8_t> bytes = situation_bytes();
    const SituationLayout at = situation_layout(world.pixel_count, world.object_count);
    // When the state can't be laid out as expected, the checkpoint carries only its frame number
    // and image hash; the offsets below would not fit the bytes.
    if (bytes.empty() || bytes.size() != at.end) {
        return c;
    }
    const uint8_t* b = bytes.data();
    c.pixels = static_cast<uint32_t>(world.pixel_count);
    c.objects = static_cast<uint32_t>(world.object_count);
    c.state = XXH3_64bits(b, bytes.size());
    // Each section is measured by the start of the next one, so this relies on viewer, flight and
    // orbit_drives following one another in the layout.
    c.viewer = static_cast<uint32_t>(XXH3_64bits(b + at.viewer, at.flight - at.viewer));
    c.flight = static_cast<uint32_t>(XXH3_64bits(b + at.flight, at.orbit_drives - at.flight));
    c.pixel_hashes.resize(c.pixels);
    for (uint32_t i = 0; i < c.pixels; ++i) {
        // The state is stored in columns, so one pixel's values are gathered from six places: four
        // of 8 bytes, one of 1 and one of 2, 35 in all. For pixel 3 the orbit angle is 24 bytes
        // into its column.
        uint8_t entry[35];
        std::memcpy(entry, b + at.orbit_angles + 8 * i, 8);
        std::memcpy(entry + 8, b + at.pixel_x + 8 * i, 8);
        std::memcpy(entry + 16, b + at.pixel_y + 8 * i, 8);
        std::memcpy(entry + 24, b + at.pixel_z + 8 * i, 8);
        entry[32] = b[at.orbit_drives + i];
        std::memcpy(entry + 33, b + at.pixel_types + 2 * i, 2);
        // Two bytes a pixel keep the checkpoint small; a change that happens to leave them equal
        // still shows in the hash of the whole state.
        c.pixel_hashes[i] = static_cast<uint16_t>(XXH3_64bits(entry, sizeof entry));
    }
    c.object_hashes.resize(c.objects);
    for (uint32_t i = 0; i < c.objects; ++i) {
        // A 2-byte model, six columns of 8 bytes and a 2-byte host make 52. The last column, k =
        // 5, fills bytes 42 to 49, and the host follows at 50.
        uint8_t entry[52];
        std::memcpy(entry, b + at.object_models + 2 * i, 2);
        for (int k = 0; k < 6; ++k) {
            std::memcpy(entry + 2 + 8 * k, b + at.object_columns[k] + 8 * i, 8);
        }
        std::memcpy(entry + 50, b + at.object_hosts + 2 * i, 2);
        c.object_hashes[i] = static_cast<uint16_t>(XXH3_64bits(entry, sizeof entry));
    }
    return c;
}

std::vector<recording::InputFile> input_files() {
    namespace fs = std::filesystem;
    // Being sorted, the map gives the files in the same order whatever order the folder is listed
    // in.
    std::map<std::string, std::string> names; // in capitals -> the file the program opens
    std::error_code failure;
    for (fs::directory_iterator it(".", failure), end; !failure && it != end;
         it.increment(failure)) {
        std::error_code ignored;
        if (!it->is_regular_file(ignored)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        const std::string up = upper(name);
        // Of names that differ only in case, the first one met makes the entry, and
        // resolve_dos_name() decides which file it stands for.
        if (is_program_input_name(up) && names.count(up) == 0) {
            names[up] = resolve_dos_name(up);
        }
    }
    std::vector<recording::InputFile> files;
    for (const auto& entry : names) {
        recording::InputFile file;
        // A file that can't be read is dropped, so compare_input_files() reports it as missing if
        // the recording has it.
        if (hash_file(entry.second, &file)) {
            files.push_back(file);
        }
    }
    return files;
}

std::vector<std::string> compare_input_files(const std::vector<recording::InputFile>& recorded) {
    std::map<std::string, recording::InputFile> here;
    for (const recording::InputFile& file : input_files()) {
        here[upper(file.name)] = file;
    }
    // Points into `recorded`, which must not change while the map is in use.
    std::map<std::string, const recording::InputFile*> then;
    for (const recording::InputFile& file : recorded) {
        then[upper(file.name)] = &file;
    }
    std::vector<std::string> lines;
    for (const auto& entry : then) {
        const recording::InputFile& was = *entry.second;
        const auto found = here.find(entry.first);
        if (found == here.end()) {
            lines.push_back(was.name + " is missing");
        } else if (!same_contents(found->second, was)) {
            lines.push_back(was.name + " has changed since (" + std::to_string(was.size) +
                            " bytes then, " + std::to_string(found->second.size) + " now)");
        }
    }
    // The loop above goes by the recorded names and can't see files that were added since; this
    // one finds them.
    for (const auto& entry : here) {
        if (then.count(entry.first) == 0) {
            lines.push_back(entry.second.name + " was not here when the flight was recorded");
        }
    }
    // PIXELS.DEF first: the one that changes every frame.
    std::stable_partition(lines.begin(), lines.end(), [](const std::string& line) {
        // Works because each line begins with the file's name, and PIXELS.DEF is 10 characters
        // long. The partition is stable, so the other lines keep their order.
        return upper(line).compare(0, 10, "PIXELS.DEF") == 0;
    });
    return lines;
}
