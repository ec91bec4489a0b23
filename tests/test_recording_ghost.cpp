// Ghosts (the viewer's position of every frame of a recording, drawn in
// another flight) and the headless runner that records, replays and writes
// shots.
#include "recording_test_support.h"

#include "platform/overlay.h"
#include "platform/window_image.h"
#include "world/backdrop.h"
#include "world/ghost.h"

#include <cmath>

using namespace recording_tests;

// ---------------------------------------------------------------------------
// Ghosts
// ---------------------------------------------------------------------------

// A recording holds the viewer's position at the end of every frame, as the
// frame observer sees it, and stays within 64 bytes a frame with them; a
// recording of the version before has none, and can't be a ghost.
TEST(Ghost, ARecordingHoldsTheViewersPositionOfEveryFrame) {
    TempDir dir;
    copy_files_of(kUniverse);
    const flights::Flight& flight = flight_named("origin");
    std::vector<recording::Position> seen;
    {
        FrameHashes frames([&](uint32_t) {
            seen.push_back({static_cast<float>(world.viewer.x), static_cast<float>(world.viewer.y),
                            static_cast<float>(world.viewer.z)});
        });
        ASSERT_EQ(record(flight, "flight.qrf"), 0) << scripted::output();
    }
    recording::Recording r;
    ASSERT_EQ(recording::read_recording_file("flight.qrf", &r), "");
    EXPECT_EQ(r.version, recording::kFormatVersion);
    ASSERT_EQ(r.positions.size(), r.frames.size());
    ASSERT_EQ(r.positions.size(), seen.size());
    bool moved = false;
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        EXPECT_EQ(r.positions[i].x, seen[i].x);
        EXPECT_EQ(r.positions[i].y, seen[i].y);
        EXPECT_EQ(r.positions[i].z, seen[i].z);
        moved = moved || r.positions[i].z != r.positions[0].z;
    }
    EXPECT_TRUE(moved);
    EXPECT_LT(r.bytes.size(), 64 * r.frames.size());

    recording::Recording old;
    ASSERT_EQ(recording::read_recording_file(checked_in("origin"), &old), "");
    EXPECT_EQ(old.version, 1);
    EXPECT_TRUE(old.positions.empty());
    EXPECT_FALSE(old.frames.empty());
    scripted::reset();
    Options options;
    options.ghost = checked_in("origin");
    options.words = flight.words;
    EXPECT_EQ(run_options(options), kExitBadRecording);
    EXPECT_TRUE(matches("Can't fly with the ghost *flight.qrf: it holds no positions (it was "
                        "recorded by an older version).\n",
                        scripted::output()))
        << scripted::output();
    EXPECT_EQ(scripted::frames_presented(), 0);
}

// Flying with the ghost of a flight that sped off while the viewer stays
// where it started: in every frame the ghost's diamond is drawn around the
// projection of its recorded position, the frames differ from the flight
// without the ghost there and nowhere else, and the window's marker stands
// on the same spot; frames where it is out of view are the same and have
// no marker.
TEST(Ghost, TheGhostIsDrawnAtTheProjectionOfItsRecordedPosition) {
    TempDir dir;
    const std::string path = fresh_recording("origin", &dir);
    recording::Recording r;
    ASSERT_EQ(recording::read_recording_file(path, &r), "");
    ASSERT_FALSE(r.positions.empty());

    struct Shot {
        std::vector<uint8_t> image;
        std::vector<OverlaySegment> marks;
        bool in_view = false;
        int x = 0;
        int y = 0;
    };
    auto fly = [&](const std::string& ghost, std::vector<Shot>* shots) {
        scripted::reset();
        scripted::key_at_frame(2, ' ');
        scripted::key_at_frame(120, kKeyEscape);
        set_frame_observer([&](uint32_t k, const uint8_t* image, const uint8_t*) {
            Shot shot;
            shot.image.assign(image, image + kImageBytes);
            shot.marks = window_overlay.marks;
            if (k <= r.positions.size()) {
                const recording::Position& p = r.positions[k - 1];
                aim_camera(0);
                const auto seen = project_point(p.x, p.y, p.z);
                shot.in_view = seen.has_value();
                if (seen) {
                    shot.x = seen->column;
                    shot.y = seen->row;
                }
            }
            shots->push_back(std::move(shot));
        });
        Options options;
        options.ghost = ghost;
        options.words = flight_named("origin").words;
        EXPECT_EQ(run_options(options), 0) << scripted::output();
        set_frame_observer(nullptr);
    };
    std::vector<Shot> plain, ghosted;
    fly("", &plain);
    fly(path, &ghosted);
    ASSERT_EQ(plain.size(), ghosted.size());
    ASSERT_GT(plain.size(), 100u);
    int drawn = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        const Shot& g = ghosted[i];
        EXPECT_TRUE(plain[i].marks.empty());
        if (!g.in_view) {
            EXPECT_EQ(g.image, plain[i].image);
            EXPECT_TRUE(g.marks.empty());
            continue;
        }
        ++drawn;
        // The window's marker: a diamond around the ghost's spot.
        ASSERT_FALSE(g.marks.empty());
        float left = 320;
        float right = 0;
        float top = 200;
        float bottom = 0;
        for (const OverlaySegment& m : g.marks) {
            left = std::min({left, m.x1, m.x2});
            right = std::max({right, m.x1, m.x2});
            top = std::min({top, m.y1, m.y2});
            bottom = std::max({bottom, m.y1, m.y2});
        }
        EXPECT_FLOAT_EQ((left + right) / 2, g.x + 0.5f);
        EXPECT_FLOAT_EQ((top + bottom) / 2, g.y + 0.5f);
        EXPECT_FLOAT_EQ(right - left, 12.0f);
        const size_t centre = static_cast<size_t>(g.y) * kScreenWidth + static_cast<size_t>(g.x);
        if (plain[i].image[centre] < 32) {
            EXPECT_GT(g.image[centre], plain[i].image[centre]);
        }
        for (int y = 0; y < kScreenHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                const size_t at = static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x);
                if (g.image[at] != plain[i].image[at]) {
                    // The diamond reaches 6 either way, its glow up to 3 more.
                    ASSERT_LE(std::abs(x - g.x) + std::abs(y - g.y), 9)
                        << "a change at " << x << "," << y << " far from the ghost at " << g.x
                        << "," << g.y;
                }
            }
        }
    }
    EXPECT_GT(drawn, 20);
}

// The marker's shape is the ghost's own: a diamond with a dot, no line of it
// upright or level as the target cross's and the crosshair's are; its
// colour is nowhere in the picture: every palette the program builds (each
// level of the tint) has red and green equal, the marker is far from that.
TEST(Ghost, TheMarkerHasAShapeAndAColourOfItsOwn) {
    const std::vector<OverlaySegment> marker = ghost_marker(100, 50);
    ASSERT_EQ(marker.size(), 8u);
    for (const OverlaySegment& m : marker) {
        EXPECT_FLOAT_EQ(std::abs(m.x2 - m.x1), std::abs(m.y2 - m.y1)) << "not a diagonal";
        EXPECT_GT(std::abs(m.x2 - m.x1), 0.0f);
    }
    reset_session();
    reset_program_state();
    double nearest = 1e9;
    for (int level = 0; level < 64; ++level) {
        build_palette(static_cast<int16_t>(level));
        for (int i = 0; i < 256; ++i) {
            const int r = widen_component(current_palette[3 * i]);
            const int g = widen_component(current_palette[3 * i + 1]);
            const int b = widen_component(current_palette[3 * i + 2]);
            const double d =
                std::sqrt(std::pow(r - kOverlayMark.r, 2) + std::pow(g - kOverlayMark.g, 2) +
                          std::pow(b - kOverlayMark.b, 2));
            nearest = std::min(nearest, d);
        }
    }
    EXPECT_GT(nearest, 140.0) << "a colour of the picture is close to the marker's";
    reset_program_state();
}

// ---------------------------------------------------------------------------
// The headless runner
// ---------------------------------------------------------------------------

#ifdef QUORVELT_RUNNER_PATH

namespace {

int run_runner(const std::vector<std::string>& words, std::string* output) {
    return testing_support::run_built_program(QUORVELT_RUNNER_PATH, words, 120, output);
}

void make_universe_in(const std::string& name) {
    fs::create_directory(name);
    for (const auto& entry : fs::directory_iterator(kUniverse)) {
        fs::copy_file(entry.path(), fs::path(name) / entry.path().filename());
    }
}

} // namespace

// The runner records with a script, replays in another directory (paths
// relative to where it started) and writes every Nth frame as a PNG.
TEST(RecordingRunner, TheRunnerRecordsReplaysAndWritesShots) {
    TempDir dir;
    make_universe_in("u");
    make_universe_in("v");
    write_file("fly.script", "frame 2 key space\nframe 6 key ctrl+up\nframe 8 key ctrl+up\n"
                             "frame 60 key f6\nframe 100 key esc\n");
    std::string output;
    EXPECT_EQ(run_runner({"--record", "f.qrf", "u", "fly.script", "20", "pixels", "30", "objects"},
                         &output),
              0);
    EXPECT_TRUE(matches("*\nRecorded 99 frames into */f.qrf (* bytes, * bytes a frame).\n", output))
        << output;
    ASSERT_TRUE(fs::exists("f.qrf"));
    EXPECT_EQ(run_runner({"--play", "f.qrf", "--shots", "every", "30", "v"}, &output), 0);
    EXPECT_TRUE(matches("*\nReplay of */f.qrf: the same flight, 99 frames, *", output)) << output;
    EXPECT_EQ(read_file("v/SNAP.BMP"), read_file("u/SNAP.BMP"));
    for (const char* shot : {"frame-000030.png", "frame-000060.png", "frame-000090.png"}) {
        EXPECT_TRUE(fs::exists(shot)) << shot;
    }
    EXPECT_FALSE(fs::exists("frame-000120.png"));
    EXPECT_EQ(run_runner({"--play", "f.qrf"}, &output), 2);
    EXPECT_EQ(run_runner({"--play", "f.qrf", "v", "w"}, &output), 2);
    EXPECT_EQ(run_runner({"--help"}, &output), 0);
    EXPECT_TRUE(matches("Usage: quorvelt_runner *--shots every N*", output)) << output;
}

#endif
