// What the program silently loses or gets wrong in a definition file, each
// said by check at its line and column; and check reads on behind an
// error, so that every problem of a section is said at once.
#include "app/writers/check_command.h"

#include "app/program/main_loop.h"
#include "base/exit.h"
#include "deflang/compiler.h"
#include "harness/scratch_dir.h"
#include "harness/universe.h"
#include "platform/keycodes.h"
#include "platform/platform_scripted.h"
#include "render/view.h"
#include "world/docking.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

const char kHeader[] = "SEED = 5;\r\nAUTHOR = Check_Fixture;\r\n\r\n";

// Lines joined with CR LF, behind the header (lines 1 to 3).
std::string file_of(const std::vector<std::string>& lines) {
    std::string s = kHeader;
    for (const std::string& l : lines) {
        s += l + "\r\n";
    }
    return s;
}

// Writes the bytes to a scratch folder, checks them there and hands back the formatted report. The
// text is returned by value, so it outlives the folder object. The write is tested with
// EXPECT_TRUE because gtest's ASSERT macros return without a value and can't be used in a function
// that returns a string.
std::string report_of(const std::string& bytes) {
    harness::ScratchDir dir("losses");
    EXPECT_TRUE(harness::write_file("PIXELS.DEF", bytes));
    return format_check_report(check_definition_file("PIXELS.DEF", "20 pixels 1 objects"));
}

// One definition file and what its report must and must not hold. The bytes are the whole file,
// not just the lines behind the header, so that a row can bring its own header and line ends, as
// the CR row does.
struct Row {
    const char* name;
    std::string bytes;
    // Only the start of a line is compared: "PIXELS.DEF: 3 errors" matches whatever number of
    // warnings follows it. The order of the lines isn't tested.
    std::vector<std::string> said;     // lines of the report, each from its start
    std::vector<std::string> not_said; // texts no line holds
};

// A finding that no row expects goes unnoticed unless the row also gives the totals line or names
// the text in not_said. Keep the totals in rows that hold a harmless case beside a faulty one,
// such as the TEXT whose blanks come only before the ';'.
TEST(CheckLosses, EachLossIsSaidAtItsPlace) {
    // Columns count from 1: in "LINE, 0, 0, 0, 1, 1;" the ';' is the 20th character, hence 5:20.
    // Heights grow towards negative y, and a box reaches its size to either side of its centre:
    // COLLISION at y -100 with size 100 has its top at -200, more than 70 from the floor, while
    // the one at -20 with size 20 ends at -40 and is not reported.
    const Row rows[] = {
        {"every problem of a section, read on behind each error",
         file_of({"TYPE 0;", "LINE, 0, 0, 0, 1, 1;", "CUBE, 1, 2;", "SPHERE, 0, 0, 0, 50, 50, 0;",
                  "ENDPIXEL;"}),
         {"PIXELS.DEF:5:20: error: missing parameter: LINE takes 6 numbers, the ';' comes after 5",
          "PIXELS.DEF:6:1: error: unknown keyword \"CUBE\": element 2 of TYPE 0",
          "PIXELS.DEF:7:1: error: zero step: number 6 of SPHERE must be above 0, the program stops "
          "when it draws it: element 3 of TYPE 0",
          "PIXELS.DEF: 3 errors"},
         {}},
        {"elements after the fourth DETAIL",
         file_of({"TYPE 0;", "DOT, 0, 0, 0;", "DETAIL;", "DETAIL;", "DETAIL;", "DETAIL;",
                  "DOT, 1, 0, 0;", "DOT, 2, 0, 0;", "ENDPIXEL;"}),
         {"PIXELS.DEF:10:1: warning: DOT comes after the fourth DETAIL: it is drawn at no level",
          "PIXELS.DEF: 0 errors, 1 warning"},
         {}},
        {"TOTALMASS 0 draws a type nowhere",
         file_of({"TYPE 0;", "TOTALMASS, 0;", "DOT, 0, 0, 0;", "ENDPIXEL;", "TYPE 1;",
                  "TOTALMASS, -5;", "DOT, 0, 0, 0;", "ENDPIXEL;"}),
         {"PIXELS.DEF:5:12: warning: TOTALMASS 0 makes TYPE 0 invisible",
          "PIXELS.DEF:9:12: warning: TOTALMASS -5 makes TYPE 1 invisible"},
         {}},
        {"a docking point inside its own box",
         file_of({"TYPE 0;", "DOCK, 0, 0, 0, 90, 90;", "COLLISION, 0, -100, 0, 40, 100, 40;",
                  "ENDPIXEL;", "TYPE 1;", "DOCK, 0, 0, 0, 90, 90;",
                  "FORBIDDEN, 10, 0, 0, 20, 20, 20;", "ENDPIXEL;", "TYPE 2;",
                  "DOCK, 0, 0, 0, 90, 90;", "COLLISION, 0, -20, 0, 40, 20, 40;",
                  "COLLISIONHIGH, 0, -300, 0, 40, 100, 40;", "ENDPIXEL;"}),
         {"PIXELS.DEF:5:1: warning: the docking point (0, 0, 0) is inside the COLLISION box of "
          "element 1: its top (y -200) is more than 70 from the floor",
          "PIXELS.DEF:9:1: warning: the docking point (0, 0, 0) is inside the FORBIDDEN box of "
          "element 1: walkers are kept out of it",
          "PIXELS.DEF: 0 errors, 2 warnings"},
         {"TYPE 2"}},
        {"accented letters and blanks in a TEXT",
         file_of({"TYPE 0;", "TEXT, 0, 0, 0, 4, 4, 0, 0, SERRE_\xC3\x89T\xC3\x89;",
                  "TEXT, 0, 0, 0, 4, 4, 0, 0, OLD MILL;", "TEXT, 0, 0, 0, 4, 4, 0, 0, MILL  ;",
                  "ENDPIXEL;"}),
         {"PIXELS.DEF:5:34: warning: TEXT loses characters: the reader skips bytes beyond ASCII "
          "(accented letters: the font has A to Z, digits and signs only), so \"SERRE T\" is "
          "drawn: element 1 of TYPE 0",
          "PIXELS.DEF:6:31: warning: TEXT loses characters: the reader skips blanks between the "
          "words (write _ for a blank), so \"OLDMILL\" is drawn: element 2 of TYPE 0",
          "PIXELS.DEF: 0 errors, 2 warnings"},
         {}},
        {"%D is drawn as it stands",
         file_of({"TYPE 0;", "TEXT, 0, 0, 0, 4, 4, 0, 0, PAD_%D;",
                  "TEXT, 0, 0, 0, 4, 4, 0, 0, PAD_%d;", "ENDPIXEL;"}),
         {"PIXELS.DEF:5:32: warning: TEXT has %D, drawn as it stands: the pixel's number is %d",
          "PIXELS.DEF: 0 errors, 1 warning"},
         {}},
        {"a TEXT without words",
         file_of({"TYPE 0;", "TEXT, 0, 0, 0, 4, 4, 0, 7;", "ENDPIXEL;"}),
         {"PIXELS.DEF:5:1: warning: TEXT has no words: it draws its last number (\"7\") instead"},
         {}},
        {"a misspelt role word",
         file_of({"TYPE 0;", "DOT, 0, 0, 0;", "ENDPIXEL;", "MODEL 0;", "ASSOCIATEDFILE, MAGNIFI;",
                  "DOT, 0, 0, 0;", "ENDPIXEL;", "MODEL 1;", "ASSOCIATEDFILE, TEXT-V;", "ENDPIXEL;",
                  "MODEL 2;", "ASSOCIATEDFILE, BOMB;", "ENDPIXEL;"}),
         {"PIXELS.DEF:8:17: warning: ASSOCIATEDFILE \"MAGNIFI\" is no role",
          "PIXELS.DEF: 0 errors, 1 warning"},
         {}},
        {"a missing ENDPIXEL with notes behind it",
         file_of({"TYPE 0;", "DOT, 0, 0, 0;", "",
                  " the harbour, with its cranes and its long quay "
                  "where the ferries come in;",
                  "TYPE 1;", "DOT, 0, 0, 0;", "ENDPIXEL;"}),
         {"PIXELS.DEF:7:2: error: ENDPIXEL missing: TYPE 0 has no ENDPIXEL; before the next "
          "section header, at line 8, and the text here (read as \"THEHARBOUR\") is not a "
          "keyword",
          "PIXELS.DEF: 1 error, 0 warnings"},
         {"unknown keyword"}},
        {"CR line ends alone",
         "SEED = 5;\rAUTHOR = A;\rTYPE 0;\rDOT, 0, 0, 0;\rENDPIXEL;\r",
         {"PIXELS.DEF:1:1: error: no pixel types: the file has CR line ends alone, and section "
          "headers need CR LF"},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string report = report_of(row.bytes);
        SCOPED_TRACE(report);
        for (const std::string& line : row.said) {
            // rfind with position 0 can match only at the very start of the report; a later line
            // must follow a line feed. Without this, a text in the middle of another message would
            // pass.
            EXPECT_TRUE(report.rfind(line, 0) == 0 || report.find("\n" + line) != std::string::npos)
                << line;
        }
        // Searched anywhere in the report, so "TYPE 2" rules out a message that names that type at
        // any place.
        for (const std::string& text : row.not_said) {
            EXPECT_EQ(report.find(text), std::string::npos) << text;
        }
    }
}

// The type limit: 250 types are all read, and only a section beyond them
// is lost.
TEST(CheckLosses, OnlyTypesBeyondTheLimitAreSaidLost) {
    // One below the limit, the limit itself and one above it, so that a limit that is off by one
    // in either direction fails.
    for (int types : {249, 250, 251}) {
        SCOPED_TRACE(types);
        std::vector<std::string> lines;
        // Numbers start at 0: with 251 types the last header is TYPE 250.
        for (int t = 0; t < types; ++t) {
            lines.push_back("TYPE " + std::to_string(t) + ";");
            lines.push_back("DOT, 0, 0, 0;");
            lines.push_back("ENDPIXEL;");
        }
        const std::string report = report_of(file_of(lines));
        // Compared as two truth values, so the message must be there for 251 types and must be
        // absent for 249 and 250.
        EXPECT_EQ(report.find("more than 250 pixel types") != std::string::npos, types > 250)
            << report;
    }
}

// Where check says the docking point is inside the definition's own box,
// the pilot who climbs out does not get a step away; where it does not, he
// walks. Every pixel is of the one type; docked on pixel 0 as dock_at does.
TEST(CheckLosses, ADockingPointInItsOwnBoxKeepsTheWalkerThere) {
    // The flag trapped is used twice: check must warn exactly when it is set, and the walker must
    // stay put exactly when it is set.
    struct Case {
        const char* name;
        const char* box; // the element behind DOCK, or ""
        bool trapped;
    };
    // The step up has its top at -25 - 25 = -50, within the 70 that check allows, where the tall
    // box reaches -200. The high box spans -400 to -200 and leaves the space below it free.
    const Case cases[] = {
        {"a tall box", "COLLISION, 0, -100, 0, 40, 100, 40;", true},
        {"a forbidden box", "FORBIDDEN, 10, 0, 0, 40, 20, 40;", true},
        {"a step up", "COLLISION, 0, -25, 0, 40, 25, 40;", false},
        {"a box above the head", "COLLISIONHIGH, 0, -300, 0, 40, 100, 40;", false},
        {"no box", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness::ScratchDir dir("losses");
        // An empty box leaves a blank line between DOCK and RECTANGLE, so the sections differ in
        // that one line only.
        const std::string bytes =
            file_of({"TYPE 0;", "TOTALMASS, 1000;", "DOCK, 0, 0, 0, 200, 200;", c.box,
                     "RECTANGLE, 0, 0, 0, 200, 200, 1;", "ENDPIXEL;"});
        ASSERT_TRUE(harness::write_file("PIXELS.DEF", bytes));
        const std::string report =
            format_check_report(check_definition_file("PIXELS.DEF", "20 pixels 1 objects"));
        // An EXPECT, so that the walk below is still tried when check's answer is wrong, and a
        // failure shows which of the two disagrees with the table.
        EXPECT_EQ(report.find("the docking point") != std::string::npos, c.trapped) << report;

        harness::StartOptions options;
        options.frame_limit = scripted::kDefaultFrameLimit;
        ASSERT_EQ(harness::start_universe({"20", "pixels", "1", "objects"}, options), -1);
        FlightState& f = world.flight;
        run_frame();
        set_viewer_angles(0, 0);
        // Index 0 serves for both the pixel and its type, which holds because the file defines
        // TYPE 0 alone. The viewer is put 76 above the docking point and 80 short of it in z.
        set_viewer_position(world.pixel_x[0] + defs.dock_x[0],
                            world.pixel_y[0] + defs.dock_y[0] - 76,
                            world.pixel_z[0] + defs.dock_z[0] - 80);
        for (int i = 0; i < 4; ++i) {
            run_frame();
        }
        dock_command();
        // Bounded at 60 frames: a docking that never completes ends in the failed assertion below
        // instead of an endless loop.
        for (int i = 0; i < 60 && f.dock_progress != kDocked; ++i) {
            run_frame();
        }
        ASSERT_EQ(f.dock_progress, kDocked);
        // Clears the first angle but keeps the yaw that docking left, before the pilot climbs out.
        set_viewer_angles(0, world.viewer.yaw);
        exit_command();
        for (int i = 0; i < 3; ++i) {
            run_frame();
        }
        // Needed for the trapped cases: a pilot who never got out would not move either, and they
        // would pass for the wrong reason.
        ASSERT_NE(f.walking, 0);
        // Forward (Ctrl+Up), one step a frame.
        const int now = scripted::frames_presented();
        // Keys are set for frames counted from those already presented, since the docking loop
        // above may take a different number of frames in each case.
        for (int i = 1; i <= 40; ++i) {
            scripted::key_at_frame(now + i, 0, kScanCtrlUp);
        }
        // Five frames more than there are keys, so that the last key press is past before the
        // distance is measured.
        for (int i = 0; i < 45; ++i) {
            run_frame();
        }
        // Distance over the ground from (0, 0), height left out: x 3 and z 4 would give 5. It
        // stands for the way walked only as long as the walker's coordinates start at about zero.
        const double moved = std::sqrt(f.walker_x * f.walker_x + f.walker_z * f.walker_z);
        // Less than one unit counts as not having moved. The comparison works both ways: a free
        // walker who stays below 1 fails as well.
        EXPECT_EQ(moved < 1.0, c.trapped) << "moved " << moved;
    }
}

} // namespace
