// Writes the seed corpora of the fuzz targets into <out>/<target>/, made by
// our own code: the definition fixtures of the tests and the sample
// universe, situations saved by the program in several states, note files
// the editor writes, a panorama slice, and input streams that fly, dock,
// walk and type, and the checked-in flight recordings (as files, and as
// their records for the framed kind of input).
//
// Usage: fuzz_make_seeds <out directory>
#include "fuzz_support.h"

#include "harness/scratch_dir.h"
#include "harness/soak_pilot.h"
#include "harness/universe.h"
#include "platform/platform_scripted.h"
#include "platform/settings.h"
#include "world/situation.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

static void put(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    fuzz_support::write_text((dir / name).string(), bytes);
}

static void definition_seeds(const fs::path& out, const char* target) {
    const fs::path dir = out / target;
    int n = 0;
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(QUORVELT_SOURCE_DIR) / "tests" / "data")) {
        if (entry.is_regular_file() && entry.path().extension() == ".DEF") {
            put(dir, "fixture-" + std::to_string(n++), harness::read_file(entry.path().string()));
        }
    }
    put(dir, "universe",
        harness::read_file(std::string(QUORVELT_SOURCE_DIR) + "/universe/PIXELS.DEF"));
    // Small ones that reach every family of elements quickly.
    put(dir, "small-curves",
        "SEED = 3;\r\nAUTHOR = Seed;\r\nTYPE 0;\r\nTOTALMASS, 30000;\r\n"
        "SPIRAL, 0, 0, 0, 1, 0, 10;\r\nWAVE, 0, 0, 0, 5, 10, 0, 10;\r\n"
        "ELLIPSE, 0, 0, 0, 50, 20, 1, 15;\r\nDOTTEDELLIPSE, 0, 0, 0, 50, 20, 2, 30;\r\n"
        "DETAIL;\r\nGRID, 0, 0, 0, 4, 10, 10, 1;\r\nENDPIXEL;\r\n"
        "MODEL 0;\r\nDOCK, 2, 2, 2, 1, -3;\r\nTEXT, 0, 0, 0, 1, 1, 0, 0, P%d;\r\nENDPIXEL;\r\n");
    put(dir, "small-solids",
        "SEED = 4;\r\nAUTHOR = Seed;\r\nTYPE 0;\r\nDOCK, 0, -50, 0, 200, -1;\r\n"
        "COLUMN, 0, 0, 0, 0, 10, 20, 90;\r\nASTERISK, 0, 0, 0, 30, 90;\r\n"
        "SPHERE, 0, 0, 0, 40, 1, 30;\r\nGRIDSPHERE, 0, 0, 0, 40, 1, 45;\r\n"
        "DONUT, 0, 0, 0, 40, 10, 1, 100;\r\nSOLIDBOX, 0, 0, 0, 5, 5, 5;\r\n"
        "COLLISION, 0, 0, 0, 20, 20, 20;\r\nCOLLISIONHIGH, 0, -60, 0, 20, 20, 20;\r\n"
        "FORBIDDEN, 50, 0, 50, 10, 10, 10;\r\nASSOCIATEDFILE, nebula;\r\nENDPIXEL;\r\n"
        "TYPE 1;\r\nDOT, 0, 0, 0;\r\nLINE, 0, 0, 0, 10, 10, 10;\r\n"
        "RECTANGLE, 0, 0, 0, 10, 10, 2;\r\nBOX, 0, 0, 0, 5, 5, 5;\r\nENDPIXEL;\r\n");
}

// Settings files: the defaults the first run writes, one with every
// section changed, one with CR LF line ends and comments behind values.
static void settings_seeds(const fs::path& out) {
    const fs::path dir = out / "settings";
    put(dir, "defaults", default_settings_text());
    put(dir, "changed",
        "[window]\nwidth = 1280\nheight = 960\nx = 10\ny = centered\nfullscreen = yes\n"
        "aspect = square\n[mouse]\nsensitivity = 2.5\nswap_buttons = yes\n"
        "[controller]\ndead_zone = 9000\nsensitivity = 0.5\n"
        "[display]\nconfirmations = no\nattract = 0\n[keys]\ndock = D\nspin = F9\n");
    put(dir, "crlf", "; settings\r\n[window]\r\nwidth: 800 ; a comment\r\n"
                     "[keys]\r\nmouse_look = Space\r\n");
}

// Situations saved by the program: a new universe, after a flight, and
// every so many frames of the soak pilot (docked, walking, carrying ...).
static bool situation_seeds(const fs::path& out) {
    const fs::path dir = out / "situation";
    harness::ScratchDir work("seeds");
    harness::copy_universe();
    int n = 0;
    auto keep = [&](const char* what) {
        if (save_situation('Z')) {
            put(dir, std::string(what) + "-" + std::to_string(n++),
                harness::read_file(situation_file_name('Z')));
        }
    };
    for (int pixels : {1, 30, 120}) {
        harness::start_new_universe(pixels, pixels * 2);
        keep("new");
    }
    if (harness::start_new_universe(30, 60) >= 0) {
        std::fprintf(stderr, "the sample universe did not start\n");
        return false;
    }
    harness::SoakPilot pilot(2026);
    for (int frame = 0; frame < 6000; ++frame) {
        if (!pilot.step()) {
            std::fprintf(stderr, "the pilot stopped: %s\n", pilot.failure().c_str());
            break;
        }
        if (frame % 500 == 499) {
            keep("pilot");
        }
    }
    return true;
}

static void note_seeds(const fs::path& out) {
    const fs::path dir = out / "notes";
    put(dir, "blank", std::string(512, ' '));
    std::string text(512, ' ');
    const std::string line = "NOTES OF THE QUORVELT REACH: 42!";
    text.replace(0, line.size(), line);
    text.replace(480, 5, "`@[_]");
    put(dir, "written", text);
    put(dir, "short", "HELLO");
    const std::string pano = harness::read_file(harness::sample_universe_dir() + "/NEBULA.atm");
    put(dir, "panorama-slice", pano.substr(0, 4096));
}

// Input streams in the layout of fuzz_input: a pixel, then (wait, kind)
// and value byte pairs. Kinds: 0 a key of the table, 14 mouse motion, 18
// buttons, 22 shift and lock states, 26 a raw character.
static void input_seeds(const fs::path& out) {
    const fs::path dir = out / "input";
    auto key = [](int wait, int index) { return std::string{char(wait), char(index)}; };
    const std::string f3 = key(2, 2), f4 = key(2, 3), forward = key(1, 12), pgup = key(2, 10),
                      pgdn = key(2, 11), left = key(1, 8);
    std::string dock_walk = std::string(1, 3) + f4;
    for (int i = 0; i < 26; ++i) {
        dock_walk += key(1, 30); // spaces while the craft docks
    }
    dock_walk += f3 + forward + forward + left + forward + pgup + forward + pgdn + f3;
    put(dir, "dock-walk", dock_walk);
    std::string flight = std::string(1, 7);
    for (int i = 0; i < 5; ++i) {
        flight += forward + key(3, 6) + std::string{char(14 << 3 | 2), char(40)};
    }
    flight += std::string{char(18 << 3 | 1), char(1)} + std::string{char(18 << 3 | 4), char(0)};
    flight += key(1, 0) + key(4, 1) + key(4, 4) + key(4, 5);
    put(dir, "flight", flight);
    std::string letters = std::string(1, 1);
    letters += std::string{char(22 << 3), char(0x02)} + key(1, 19) +
               std::string{char(22 << 3), char(0x01)} + key(1, 19) +
               std::string{char(22 << 3), char(0x50)} + key(1, 25) + key(1, 31);
    put(dir, "letters", letters);
}

// The recordings of tests/data/recordings, in both kinds of input of
// fuzz_recording: 0 and the file, 1 and the records of its chunks.
static void recording_seeds(const fs::path& out) {
    const fs::path dir = out / "recording";
    for (const auto& entry :
         fs::directory_iterator(fs::path(QUORVELT_SOURCE_DIR) / "tests" / "data" / "recordings")) {
        const std::string file = harness::read_file((entry.path() / "flight.qrf").string());
        if (file.size() < 8) {
            continue;
        }
        const std::string name = entry.path().filename().string();
        put(dir, "file-" + name, std::string(1, '\0') + file);
        std::string records(1, '\1');
        size_t pos = 8;
        while (pos < file.size()) {
            uint64_t length = 0;
            int shift = 0;
            while (pos < file.size()) {
                const uint8_t b = static_cast<uint8_t>(file[pos++]);
                length |= static_cast<uint64_t>(b & 0x7F) << shift;
                shift += 7;
                if ((b & 0x80) == 0) {
                    break;
                }
            }
            if (pos + length + 4 > file.size()) {
                break;
            }
            records += file.substr(pos, length);
            pos += length + 4;
        }
        put(dir, "records-" + name, records);
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <out directory>\n", argv[0]);
        return 2;
    }
    const fs::path out = fs::absolute(argv[1]);
    definition_seeds(out, "definitions");
    definition_seeds(out, "check");
    settings_seeds(out);
    note_seeds(out);
    input_seeds(out);
    recording_seeds(out);
    if (!situation_seeds(out)) {
        return 1;
    }
    for (const char* target :
         {"definitions", "situation", "notes", "input", "recording", "settings", "check"}) {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(out / target)) {
            n += entry.is_regular_file();
        }
        std::printf("%s: %d seeds\n", target, n);
    }
    return 0;
}
