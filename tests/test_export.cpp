// quorvelt export into an animated GIF: decoded again with giflib, every
// frame against the frames a plain replay shows; the pace of its delays; bad
// input and interrupted exports leaving nothing under OUT's name; the
// progress bar's line.
#include "export_runs.h"

#include "app/program/main_loop.h"
#include "app/recordings/export_file.h"
#include "app/recordings/gif_writer.h"
#include "app/recordings/progress_bar.h"
#include "platform/window_image.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <xxhash.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

using namespace export_runs;

namespace {

// A frame as a viewer sees it and as it is held: hashes of its colour
// indices and of its 320 x 200 RGB picture.
struct FrameLook {
    uint64_t indices = 0;
    uint64_t rgb = 0;
    // Both hashes must agree. A frame whose palette alone changed keeps its indices hash but gets
    // a new rgb hash, so it counts as a different frame.
    bool operator==(const FrameLook& o) const {
        return indices == o.indices && rgb == o.rgb;
    }
};

// Expects one index byte per pixel and a palette of 256 RGB triples with 8-bit components. A pixel
// of index 5 copies palette bytes 15 to 17 into its place in the picture before the hash is taken.
FrameLook look_of(const uint8_t* image, const uint8_t* rgb_palette) {
    std::vector<uint8_t> rgb(kImageBytes * 3);
    for (int i = 0; i < kImageBytes; ++i) {
        std::memcpy(&rgb[3 * i], rgb_palette + 3 * image[i], 3);
    }
    return {XXH3_64bits(image, kImageBytes), XXH3_64bits(rgb.data(), rgb.size())};
}

// Every frame of ATTRACT.QRF as a replay shows it, once for all tests.
const std::vector<FrameLook>& attract_frames() {
    // Kept for the life of the process, so the returned reference stays valid and later tests skip
    // the replay. A replay that delivered no frames leaves it empty, and the next call tries
    // again.
    static std::vector<FrameLook> frames;
    if (frames.empty()) {
        UniverseDir dir;
        const int code = replay_frames("ATTRACT.QRF", [](uint32_t, const uint8_t* image,
                                                         const uint8_t* palette) {
            // The components pass through widen_component before hashing, so that the rgb hash can
            // be compared with one made from a GIF's 8-bit colour table.
            uint8_t wide[768];
            for (int i = 0; i < 768; ++i) {
                wide[i] = widen_component(palette[i]);
            }
            frames.push_back(look_of(image, wide));
        });
        // An EXPECT and not an ASSERT: a fatal assertion returns without a value, which a function
        // returning a reference can't do.
        EXPECT_EQ(code, 0) << scripted::output();
    }
    return frames;
}

// A GIF decoded as a viewer composes it: each image drawn over the screen
// (its transparent pixels leaving what was there), with the frame it makes
// and the delay it is shown for.
struct DecodedGif {
    // Empty after a clean decode. When it is set, the frames and delays gathered up to then are
    // still here, so tests check it before they compare anything.
    std::string error;
    int width = 0;
    int height = 0;
    bool loops = false;
    std::vector<FrameLook> frames;
    // Parallel to frames: entry i is how long frames[i] is shown, or 0 if no graphics control
    // block came before that image.
    std::vector<int> delays; // hundredths
};

// Walks the file record by record. Extensions set up the state for the next image; an image is
// painted onto a canvas that lasts through the whole loop, and the full canvas is then hashed as
// one frame.
DecodedGif decode_gif(const std::string& path) {
    DecodedGif out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) {
        out.error = std::string("open: ") + GifErrorString(error);
        return out;
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    // These two canvases are never cleared between images, so an image covering only a small
    // rectangle still yields a whole 320 x 200 frame. They have the fixed screen size, whatever
    // size the file states; that is handed back for the caller to check.
    std::vector<uint8_t> indices(kImageBytes, 0);
    std::vector<uint8_t> rgb(kImageBytes * 3, 0);
    std::vector<uint8_t> line(kScreenWidth);
    GraphicsControlBlock control{};
    // The zeroed struct would name index 0 as transparent, and pixels of that index would then be
    // skipped in an image that has no control block.
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    bool has_control = false;
    GifRecordType type;
    do {
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            out.error = "record type";
            break;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
                out.error = "extension";
                break;
            }
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
                // The first byte of a giflib block is its length and the data follows it, hence
                // block[0] and block + 1. The values wait in control until the next image
                // descriptor.
                DGifExtensionToGCB(block[0], block + 1, &control);
                has_control = true;
            }
            // 11 is the length of "NETSCAPE2.0", the application name that marks the looping
            // extension. Its presence is enough here; the repeat count inside it is not read.
            if (code == APPLICATION_EXT_FUNC_CODE && block != nullptr && block[0] == 11 &&
                std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0) {
                out.loops = true;
            }
            // An extension's remaining sub-blocks have to be read up to the null that ends them;
            // otherwise the next record type would be read from the middle of the extension.
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                    out.error = "extension block";
                    break;
                }
            }
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) {
                out.error = "image";
                break;
            }
            const GifImageDesc& d = gif->Image;
            // An image's own colour table takes precedence over the file's global one, as the GIF
            // format has it.
            const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
            // These limits keep the writes into line and both canvases below within bounds.
            // Interlaced images are refused because their rows are stored out of order, while the
            // loop takes them from top to bottom.
            if (map == nullptr || d.Interlace || d.Left < 0 || d.Top < 0 ||
                d.Left + d.Width > kScreenWidth || d.Top + d.Height > kScreenHeight) {
                out.error = "image outside the screen, interlaced or without colours";
                break;
            }
            for (int y = d.Top; y < d.Top + d.Height; ++y) {
                if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) {
                    out.error = "pixels";
                    break;
                }
                for (int x = 0; x < d.Width; ++x) {
                    const int v = line[x];
                    // A skipped pixel keeps both its old index and its old colour, so the two
                    // canvases stay in step.
                    if (v == control.TransparentColor) {
                        continue;
                    }
                    // Position on the full screen, not within the image: with Left 5, x 10 and y 2
                    // it is 2 * 320 + 15 = 655, and the colour starts at byte 1965.
                    const int at = y * kScreenWidth + d.Left + x;
                    indices[at] = static_cast<uint8_t>(v);
                    // An index beyond the colour table takes the colour of entry 0, which keeps
                    // the lookup inside the table; the index canvas still records the value as
                    // read.
                    const GifColorType c = map->Colors[v < map->ColorCount ? v : 0];
                    rgb[3 * at] = c.Red;
                    rgb[3 * at + 1] = c.Green;
                    rgb[3 * at + 2] = c.Blue;
                }
            }
            // The break after a failed row leaves only the row loop, so this second one is needed
            // to keep a half-drawn image out of the frames. An error noted at an earlier image,
            // such as a wrong disposal, also stops the decoding here.
            if (!out.error.empty()) {
                break;
            }
            // The same layouts that look_of hashes, one byte per index and three per colour, so
            // the results are directly comparable.
            out.frames.push_back(
                {XXH3_64bits(indices.data(), indices.size()), XXH3_64bits(rgb.data(), rgb.size())});
            out.delays.push_back(has_control ? control.DelayTime : 0);
            // The canvas is carried over untouched, which matches what a viewer shows only if the
            // image asks to be left in place.
            if (has_control && control.DisposalMode != DISPOSE_DO_NOT) {
                out.error = "a frame that does not keep the screen";
            }
            // A control block belongs to the one image after it. Without this reset its
            // transparent index and delay would carry over to an image that has none.
            has_control = false;
            control.TransparentColor = NO_TRANSPARENT_COLOR;
        }
    } while (type != TERMINATE_RECORD_TYPE);
    // The breaks out of the loop end up here too, so the handle is closed after a failed decode as
    // well.
    DGifCloseFile(gif, &error);
    return out;
}

// The GIF frames a flight's frames `from` to `to` (from 1) give when every
// `every`th is taken: runs of equal frames make one frame, with the
// hundredths they cover.
void expected_gif(const std::vector<FrameLook>& flight, uint32_t from, uint32_t to,
                  uint32_t every, std::vector<FrameLook>* frames, std::vector<int>* delays) {
    // `at` counts frames from the start of the stretch, so time begins at 0 there and not at the
    // flight's first frame. `every` must be at least 1 or the loop never advances, and `to` must
    // not exceed flight.size().
    for (uint32_t at = 0; from + at <= to; at += every) {
        // The last step is cut at the end of the stretch. With from 101, to 1651 and every 7 the
        // stretch has 1551 frames; the last step starts at 1547 and ends at 1551 instead of 1554,
        // so it covers four frames.
        const uint32_t end = std::min(at + every, to + 1 - from);
        // A difference of two rounded times since the start, not a rounded length: rounding errors
        // then cancel out from step to step instead of adding up over the flight.
        const int delay = static_cast<int>(gif_centiseconds(end) - gif_centiseconds(at));
        const FrameLook& look = flight[from + at - 1];
        // Only neighbours are merged. If the first two frames are equal, their delays of 3 and 2
        // become one GIF frame of 5; the same picture returning later gets a new entry.
        if (!frames->empty() && frames->back() == look) {
            delays->back() += delay;
        } else {
            frames->push_back(look);
            delays->push_back(delay);
        }
    }
}

TEST(GifPace, CentisecondsOfFramesArePinned) {
    // Frames are kFrameSpacingNs = 27.462701 ms apart.
    static const struct {
        uint64_t frames;
        uint64_t centiseconds;
    } kCases[] = {{0, 0}, {1, 3}, {2, 5}, {3, 8}, {4, 11}, {36, 99}, {1651, 4534}, {131072, 359959}};
    // The values are rounded to the nearest hundredth: 2 frames last 54.93 ms, giving 5, and 4
    // last 109.85 ms, giving 11. The long rows would show a drift: 1651 frames last 45340.92 ms,
    // giving 4534.
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.frames);
        EXPECT_EQ(gif_centiseconds(row.frames), row.centiseconds);
    }
    // Every frame is shown for two or three hundredths: no browser stretches
    // a delay that short to a tenth of a second.
    for (uint64_t k = 0; k < 2000; ++k) {
        const uint64_t delay = gif_centiseconds(k + 1) - gif_centiseconds(k);
        ASSERT_TRUE(delay == 2 || delay == 3) << "frame " << k;
    }
}

TEST(ExportGif, EveryFrameDecodesToTheReplayedFrame) {
    const std::vector<FrameLook>& flight = attract_frames();
    // The table below and the messages it checks have 1651 written into them, so a flight of
    // another length has to stop the test here.
    ASSERT_EQ(flight.size(), 1651u);
    static const struct {
        const char* name;
        std::vector<std::string> flags;
        // What the flags on the same row should amount to, defaults included: from the first
        // frame, to the last, taking each one. Both the message and the expected frames are built
        // from these, so they must be changed together with the flags.
        uint32_t from, to, every;
    } kCases[] = {
        {"the whole flight", {}, 1, 1651, 1},
        {"a stretch", {"--from", "400", "--to", "700"}, 400, 700, 1},
        {"every third frame", {"--to", "500", "--every", "3"}, 1, 500, 3},
        {"every seventh, the last shorter", {"--from", "101", "--every", "7"}, 101, 1651, 7},
        {"one frame", {"--from", "1651"}, 1651, 1651, 1},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        UniverseDir dir;
        std::vector<std::string> args = {"ATTRACT.QRF", "out.gif"};
        args.insert(args.end(), row.flags.begin(), row.flags.end());
        std::string output;
        ASSERT_EQ(run_export(args, &output), 0) << output;
        EXPECT_NE(output.find("Exported frames " + std::to_string(row.from) + " to " +
                              std::to_string(row.to) + " of ATTRACT.QRF into out.gif"),
                  std::string::npos)
            << output;
        const DecodedGif gif = decode_gif("out.gif");
        ASSERT_EQ(gif.error, "");
        EXPECT_EQ(gif.width, kScreenWidth);
        EXPECT_EQ(gif.height, kScreenHeight);
        EXPECT_TRUE(gif.loops);
        std::vector<FrameLook> frames;
        std::vector<int> delays;
        expected_gif(flight, row.from, row.to, row.every, &frames, &delays);
        // Fatal, because the loop below indexes both vectors with the same i.
        ASSERT_EQ(gif.frames.size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            // Indices are compared apart from colours, so a failure tells whether pixels or
            // palette went wrong. It also means that an export which looks right but renumbers its
            // colours fails.
            ASSERT_TRUE(gif.frames[i].indices == frames[i].indices)
                << "the colour indices of GIF frame " << i << " differ";
            ASSERT_TRUE(gif.frames[i].rgb == frames[i].rgb)
                << "the colours of GIF frame " << i << " differ";
        }
        EXPECT_EQ(gif.delays, delays);
        // The delays add up to the flight's own time, within a hundredth.
        long total = 0;
        for (int d : gif.delays) {
            total += d;
        }
        // For frames 400 to 700 that is 301 frames or 8.2663 s, against delays adding up to 827
        // hundredths: a difference of 0.0037 s.
        const double seconds = (row.to - row.from + 1) * (kFrameSpacingNs / 1e9);
        EXPECT_LE(std::fabs(total / 100.0 - seconds), 0.01) << total;
        // The finished file must be the only one left, with no temporary beside it.
        EXPECT_EQ(leftovers("out.gif"), std::vector<std::string>{"out.gif"});
    }
}

TEST(ExportGif, OverwriteReplacesOnlyWhenAsked) {
    UniverseDir dir;
    testing_support::write_file("out.gif", "mine");
    std::string output;
    EXPECT_EQ(run_export({"ATTRACT.QRF", "out.gif", "--to", "40"}, &output), 1);
    EXPECT_NE(output.find("it is there already (--overwrite replaces it)"), std::string::npos)
        << output;
    // The refusal must leave the old content as it was, not merely return an error.
    EXPECT_EQ(testing_support::read_file("out.gif"), "mine");
    ASSERT_EQ(run_export({"ATTRACT.QRF", "out.gif", "--to", "40", "--overwrite"}, &output), 0)
        << output;
    EXPECT_EQ(decode_gif("out.gif").error, "");
    EXPECT_EQ(leftovers("out.gif"), std::vector<std::string>{"out.gif"});
}

// A recording cut off after `keep` of its bytes.
void cut_recording(size_t keep) {
    std::string bytes = testing_support::read_file("ATTRACT.QRF");
    testing_support::write_file("ATTRACT.QRF", bytes.substr(0, keep));
}

TEST(ExportGif, ACutRecordingWithForceExportsTheFramesItHolds) {
    UniverseDir dir;
    cut_recording(testing_support::read_file("ATTRACT.QRF").size() / 2);
    std::string output;
    // The same cut without --force is refused with exit code 4; see "a cut recording" in the table
    // of bad input.
    ASSERT_EQ(run_export({"ATTRACT.QRF", "out.gif", "--force"}, &output), 0) << output;
    EXPECT_NE(output.find("--force: exporting the"), std::string::npos) << output;
    const DecodedGif gif = decode_gif("out.gif");
    ASSERT_EQ(gif.error, "");
    const std::vector<FrameLook>& flight = attract_frames();
    // The frames it holds are the flight's first ones.
    ASSERT_GT(gif.frames.size(), 100u);
    ASSERT_LT(gif.frames.size(), flight.size());
    std::vector<FrameLook> frames;
    std::vector<int> delays;
    long total = 0;
    for (int d : gif.delays) {
        total += d;
    }
    uint32_t held = 0;
    // Works back from the GIF's total time to the number of flight frames it covers. Each frame
    // adds two or three hundredths, so a total belongs to one count: for 11 the loop passes 0, 3,
    // 5 and 8 and stops at 4 frames.
    while (held < flight.size() && gif_centiseconds(held) < static_cast<uint64_t>(total)) {
        ++held;
    }
    expected_gif(flight, 1, held, 1, &frames, &delays);
    EXPECT_EQ(gif.frames.size(), frames.size());
    EXPECT_TRUE(std::equal(frames.begin(), frames.end(), gif.frames.begin()));
}

TEST(ExportInput, BadInputWritesNothing) {
    static const struct {
        const char* name;
        // Run inside the fresh UniverseDir before the export, to spoil the input or occupy the
        // output name. Null means the directory is used as it is.
        std::function<void()> setup;
        std::vector<std::string> args;
        // In this table 2 is a refused command line, 4 a recording that can't be exported, 5 a
        // world that differs from the recorded one, 3 a desync during the replay and 1 an output
        // that can't be written.
        int code;
        const char* message;
    } kCases[] = {
        {"an unknown extension", nullptr, {"ATTRACT.QRF", "out.avi"}, 2, "must end in .gif, .webm"},
        {"no file to write", nullptr, {"ATTRACT.QRF"}, 2, "a recording and the file to write"},
        {"a third name", nullptr, {"ATTRACT.QRF", "out.gif", "more"}, 2, "not 'more'"},
        {"an unknown flag", nullptr, {"ATTRACT.QRF", "out.gif", "--fast"}, 2, "unknown flag --fast"},
        {"--from 0", nullptr, {"ATTRACT.QRF", "out.gif", "--from", "0"}, 2, "--from takes"},
        {"--to without a count", nullptr, {"ATTRACT.QRF", "out.gif", "--to"}, 2, "--to takes"},
        {"--every of letters", nullptr, {"ATTRACT.QRF", "out.gif", "--every", "x"}, 2,
         "not 'x'"},
        {"--to before --from", nullptr, {"ATTRACT.QRF", "out.gif", "--from", "9", "--to", "3"},
         2, "--to 3 comes before --from 9"},
        {"--to past the end", nullptr, {"ATTRACT.QRF", "out.gif", "--to", "5000"}, 2,
         "--to 5000 is past the last frame of ATTRACT.QRF (1651)"},
        {"--from past the end", nullptr, {"ATTRACT.QRF", "out.webm", "--from", "1652"}, 2,
         "--from 1652 is past"},
        {"--size for a GIF", nullptr, {"ATTRACT.QRF", "out.gif", "--size", "640x480"}, 2,
         "--size is for videos"},
        {"--every for a video", nullptr, {"ATTRACT.QRF", "out.mp4", "--every", "2"}, 2,
         "--every is for GIFs"},
        {"a size that is not 4:3", nullptr, {"ATTRACT.QRF", "out.mp4", "--size", "1000x700"}, 2,
         "not an even 4:3 size"},
        {"an odd size", nullptr, {"ATTRACT.QRF", "out.webm", "--size", "644x483"}, 2,
         "not an even 4:3 size"},
        {"a size without x", nullptr, {"ATTRACT.QRF", "out.webm", "--size", "960"}, 2,
         "--size takes WIDTHxHEIGHT"},
        {"a missing recording", nullptr, {"NOPE.QRF", "out.gif"}, 4, "Can't export NOPE.QRF"},
        {"not a recording", [] { testing_support::write_file("NOT.QRF", "hello"); },
         {"NOT.QRF", "out.gif"}, 4, "Can't export NOT.QRF"},
        {"a damaged recording",
         [] {
             std::string bytes = testing_support::read_file("ATTRACT.QRF");
             // Flips one bit, so the file keeps its length and this case stays distinct from the
             // cut recording.
             bytes[bytes.size() / 3] = static_cast<char>(bytes[bytes.size() / 3] ^ 0x40);
             testing_support::write_file("ATTRACT.QRF", bytes);
         },
         {"ATTRACT.QRF", "out.gif"}, 4, "Can't export ATTRACT.QRF"},
        {"a cut recording", [] { cut_recording(testing_support::read_file("ATTRACT.QRF").size() / 2); },
         {"ATTRACT.QRF", "out.gif"}, 4, "--force exports the"},
        {"a changed world",
         [] {
             std::string def = testing_support::read_file("PIXELS.DEF");
             // One added newline is enough to make the file count as different, and without
             // --force the export stops before any replay result matters.
             testing_support::write_file("PIXELS.DEF", def + "\n");
         },
         {"ATTRACT.QRF", "out.gif"}, 5, "recorded with other files than those here"},
        {"a changed world forced: a desync",
         [] {
             std::string def = testing_support::read_file("PIXELS.DEF");
             const size_t seed = def.find("SEED = ");
             ASSERT_NE(seed, std::string::npos);
             // "SEED = " is seven characters long, so the digit goes in front of the number: a
             // seed of 42 would become 142. With --force the changed file is accepted and the
             // replay itself has to notice that it no longer follows the recording.
             def.insert(seed + 7, "1");
             testing_support::write_file("PIXELS.DEF", def);
         },
         {"ATTRACT.QRF", "out.gif", "--force"}, 3, "Desync in ATTRACT.QRF"},
        {"a folder that is not there", nullptr, {"ATTRACT.QRF", "nowhere/out.gif"}, 1,
         "can't write into nowhere"},
        {"a folder under OUT's name", [] { mkdir("out.gif", 0755); },
         {"ATTRACT.QRF", "out.gif", "--overwrite"}, 1, "it is there and is not a file"},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        UniverseDir dir;
        if (row.setup) {
            row.setup();
        }
        std::string output;
        std::string errors;
        EXPECT_EQ(run_export(row.args, &output, &errors), row.code) << output << errors;
        // A flag refused (exit 2) is said on standard error, the rest on
        // standard output.
        const std::string& said = row.code == 2 ? errors : output;
        EXPECT_NE(said.find(row.message), std::string::npos) << output << errors;
        // The message must appear on one stream only, so the other one is searched as well.
        EXPECT_EQ((row.code == 2 ? output : errors).find(row.message), std::string::npos);
        // All four names are looked at for each row, not just the one the row asked for.
        for (const char* out : {"out.gif", "out.webm", "out.mp4", "out.avi"}) {
            std::vector<std::string> left = leftovers(out);
            // The folder under OUT's name is left as it was.
            if (fs::is_directory(out)) {
                EXPECT_EQ(left, std::vector<std::string>{out});
                left.clear();
            }
            // left[0] is evaluated only when the check fails, and then the list has at least one
            // entry.
            EXPECT_TRUE(left.empty()) << left[0];
        }
    }
}

TEST(ExportInput, UsageErrorsFromTheProgram) {
    // `export` alone stays the program's situation letter; with words it is
    // the command.
    EXPECT_EQ(run_export_command({"export"}), -1);
    EXPECT_EQ(run_export_command({"sheet", "a", "b"}), -1);
    scripted::reset();
    scripted::start_run();
    EXPECT_EQ(run_export_command({"export", "--help"}), 0);
    EXPECT_NE(scripted::output().find("quorvelt export FLIGHT.QRF OUT.gif|OUT.webm|OUT.mp4"),
              std::string::npos);
}

#ifdef QUORVELT_PROGRAM_PATH
// SIGINT, SIGTERM or SIGHUP in the middle of an export of the desktop
// program: the process ends by the signal, and neither OUT nor its
// temporary is left.
TEST(ExportInterrupted, ASignalLeavesNothing) {
    static const struct {
        const char* name;
        int signal_number;
        const char* out;
    } kCases[] = {
        {"SIGINT during a video", SIGINT, "out.webm"},
        {"SIGTERM during a video", SIGTERM, "out.mp4"},
        {"SIGHUP during a video", SIGHUP, "out.webm"},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        UniverseDir dir;
        // SDL's dummy video driver lets the desktop program run on a machine without a display.
        testing_support::LaunchedProgram program(QUORVELT_PROGRAM_PATH,
                                                 {"export", "ATTRACT.QRF", row.out},
                                                 {{"SDL_VIDEODRIVER", "dummy"}});
        // Until the temporary file holds some frames.
        const bool writing = program.wait_until(60, [&] {
            for (const std::string& name : leftovers(row.out)) {
                struct stat st;
                // Any name other than OUT is the temporary. The size limit makes the signal arrive
                // in the middle of writing, not before the file has content. A stat that fails
                // counts as not ready, and the wait goes on.
                if (name != row.out && stat(name.c_str(), &st) == 0 && st.st_size > 200000) {
                    return true;
                }
            }
            return false;
        });
        ASSERT_TRUE(writing) << program.output() << program.errors();
        kill(program.pid(), row.signal_number);
        ASSERT_TRUE(program.ended_within(20));
        // A program that cleaned up and then exited with a code of its own would fail here;
        // whoever started it must be able to see that a signal ended it.
        EXPECT_EQ(program.exit_code(), -1) << "it should end by the signal";
        EXPECT_NE(program.errors().find("interrupted; nothing was written"), std::string::npos)
            << program.errors();
        EXPECT_TRUE(leftovers(row.out).empty()) << leftovers(row.out)[0];
    }
}
#endif

TEST(ExportFile, TheTemporaryIsRenamedOnlyOverWhatMayBeReplaced) {
    static const struct {
        const char* name;
        bool overwrite;
        bool there_before; // OUT is there when the export begins
        // Separates the check made by create from the one made by commit: a name that was free at
        // the start may be taken by the time the file is complete.
        bool comes_meanwhile; // OUT appears while the export writes
        bool written;
    } kCases[] = {
        {"a new file", false, false, false, true},
        {"one that came meanwhile is left alone", false, false, true, false},
        {"--overwrite replaces one that came meanwhile", true, false, true, true},
        {"--overwrite replaces one that was there", true, true, false, true},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        testing_support::TempDir dir("export-file");
        if (row.there_before) {
            testing_support::write_file("out.gif", "theirs");
            // 0640 differs from the usual 0644 of a new file and 0600 of a temporary one, so the
            // check at the end can tell kept permissions from default ones.
            chmod("out.gif", 0640);
        }
        ExportFile file;
        ASSERT_EQ(file.create("out.gif", row.overwrite), "");
        ASSERT_EQ(write(file.fd(), "ours", 4), 4);
        // Before commit the data sits under a name of its own: one file if OUT is not there, two
        // if it is.
        EXPECT_EQ(leftovers("out.gif").size(), row.there_before ? 2u : 1u);
        if (row.comes_meanwhile) {
            testing_support::write_file("out.gif", "theirs");
        }
        const std::string error = file.commit();
        EXPECT_EQ(error.empty(), row.written) << error;
        EXPECT_EQ(testing_support::read_file("out.gif"), row.written ? "ours" : "theirs");
        // Holds after a refused commit too: the temporary must go even when it does not become
        // OUT.
        EXPECT_EQ(leftovers("out.gif"), std::vector<std::string>{"out.gif"});
        if (row.there_before) {
            struct stat st;
            ASSERT_EQ(stat("out.gif", &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file keeps its permissions";
        }
    }
}

// Standard error replaced, while it lives, by a pipe or by a terminal (a
// pseudo-terminal's slave side), with what was written to it kept.
class CapturedStderr {
  public:
    explicit CapturedStderr(bool terminal) {
        if (terminal) {
            // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
            // process. The slave side can be opened only after grantpt and unlockpt.
            reader_ = posix_openpt(O_RDWR | O_NOCTTY);
            EXPECT_GE(reader_, 0);
            EXPECT_EQ(grantpt(reader_), 0);
            EXPECT_EQ(unlockpt(reader_), 0);
            writer_ = open(ptsname(reader_), O_RDWR | O_NOCTTY);
        } else {
            int ends[2];
            EXPECT_EQ(pipe(ends), 0);
            reader_ = ends[0];
            writer_ = ends[1];
        }
        EXPECT_GE(writer_, 0);
        // Lets the read loop in take() end once nothing is left, instead of waiting for more. Only
        // the reading end is changed; writes to standard error still block as usual.
        fcntl(reader_, F_SETFL, fcntl(reader_, F_GETFL) | O_NONBLOCK);
        saved_ = dup(STDERR_FILENO);
        dup2(writer_, STDERR_FILENO);
    }
    ~CapturedStderr() {
        // Covers a test that leaves before take(); after take() this call does nothing.
        restore();
        close(reader_);
    }
    // Puts standard error back and returns what was written.
    std::string take() {
        // Must come before reading: it closes both descriptors of the writing end, standard
        // error's copy and writer_, so no more text can arrive.
        restore();
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = read(reader_, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }

  private:
    void restore() {
        // saved_ doubles as the flag that standard error is replaced. Setting it to -1 makes a
        // second call harmless, where closing the same numbers twice could hit descriptors opened
        // since. reader_ stays open for take().
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            close(writer_);
            saved_ = -1;
        }
    }
    int reader_ = -1;
    int writer_ = -1;
    int saved_ = -1;
};

TEST(ProgressBar, DrawnOnlyWhenStandardErrorIsATerminal) {
    static const struct {
        const char* name;
        bool terminal;
    } kCases[] = {{"a pipe", false}, {"a terminal", true}};
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        UniverseDir dir;
        std::string output;
        CapturedStderr captured(row.terminal);
        const int code = run_export({"ATTRACT.QRF", "out.gif", "--to", "60"}, &output);
        // Taken before the first check, so standard error is back in place whichever way the test
        // leaves.
        const std::string errors = captured.take();
        ASSERT_EQ(code, 0) << output;
        if (!row.terminal) {
            EXPECT_EQ(errors, "");
            continue;
        }
        // The bar is drawn in place, reaches the flight's last frame and is
        // taken off the line at the end.
        EXPECT_NE(errors.find("\r["), std::string::npos) << errors;
        // The export stops at frame 60, yet the bar counts all 1651 frames of the recording.
        EXPECT_NE(errors.find("1651/1651 frames"), std::string::npos) << errors;
        EXPECT_NE(errors.find(" fps "), std::string::npos) << errors;
        // Back to the first column, then the terminal sequence that erases to the end of the line.
        const std::string clear = "\r\033[K";
        // Without this a shorter text would make the subtraction in the next line wrap around.
        ASSERT_GE(errors.size(), clear.size());
        EXPECT_EQ(errors.substr(errors.size() - clear.size()), clear);
        EXPECT_EQ(errors.find('\n'), std::string::npos) << "the bar stays on one line";
    }
}

TEST(ProgressBar, LineShowsFramesRateAndTimeLeft) {
    static const struct {
        const char* name;
        uint64_t done, total;
        double seconds;
        int columns;
        // The star stands for the bar's inside, whose width is checked separately below. Rates are
        // rounded, 1651 frames in 2 s giving 826, and time left is the rest at that rate: 99900
        // frames at 10 fps take 9990 s, shown as 166:30 with no hours. The done count is padded to
        // the width of the total.
        const char* pattern;
    } kCases[] = {
        {"under way", 812, 1651, 1.0, 80, "[*]   812/1651 frames    812 fps  0:01 left"},
        {"nothing done yet", 0, 1651, 0.0, 80, "[*]     0/1651 frames"},
        {"done", 1651, 1651, 2.0, 80, "[*]  1651/1651 frames    826 fps  0:00 left"},
        {"minutes left", 100, 100000, 10.0, 80,
         "[*]     100/100000 frames     10 fps  166:30 left"},
        {"a narrow terminal: figures only", 812, 1651, 1.0, 40,
         " 812/1651 frames    812 fps  0:01 left"},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        const std::string line = progress_line(row.done, row.total, row.seconds, row.columns);
        EXPECT_TRUE(testing_support::matches(row.pattern, line)) << "'" << line << "'";
        // Strictly less, because a line that fills the last column can wrap, and the carriage
        // return would then no longer lead back to its start.
        EXPECT_LT(static_cast<int>(line.size()), row.columns);
        // The bar, when there is one, is filled in proportion.
        const size_t close = line.find(']');
        // The narrow row has no bar: its figures take 38 of the 40 columns, so only the pattern
        // and the length are checked there.
        if (line[0] == '[' && close != std::string::npos) {
            const size_t width = close - 1;
            const size_t filled = std::count(line.begin(), line.begin() + close, '#');
            // Whole-number division rounds down: inside a bar 32 wide, 812 of 1651 fills 15
            // places, and only done equal to total fills them all.
            EXPECT_EQ(filled, row.done * width / row.total);
            EXPECT_GE(width, 10u);
        }
    }
}

} // namespace
