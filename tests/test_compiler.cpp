// The element compiler: what a section compiles to, the per-slot and
// per-model properties, the fatal errors with their messages and exit codes,
// and the loading of every definition at start.
#include "world/layer_state.h"
#include "base/exit.h"
#include "deflang/compiler.h"
#include "deflang/definition_problems.h"
#include "deflang/reader.h"
#include "platform/platform_scripted.h"
#include "support/test_support.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using testing_support::TempDir;
using testing_support::write_file;

namespace {

// Compiles `slot` from a PIXELS.DEF of `text` (in the current directory);
// returns the exit code, or -1 when the program did not end.
int compile_from(const std::string& text, int16_t slot) {
    // The PIXELS.DEF of an earlier call is replaced here, so a test can compile several texts one
    // after another in the same directory.
    write_file("PIXELS.DEF", text);
    try {
        // The bool result is dropped. Under the recording handler a failed definition ends nothing
        // and would also give -1, so the tests that set that handler call compile_definition
        // themselves.
        compile_definition(slot);
    } catch (const ProgramExit& e) {
        // A program end arrives as a thrown ProgramExit, so the test process survives it and can
        // look at the exit code, the printed text and the state left behind.
        return e.code;
    }
    return -1;
}

std::string section(const std::string& header, const std::string& body) {
    return header + "\r\n" + body + "ENDPIXEL;\r\n";
}

std::string repeated(const std::string& element, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += element;
    }
    return s;
}

// The definitions, the cache count, the recorded problems and the scripted output are shared by
// all tests, so this must run before each case. It also brings back the handler that ends the
// program: FatalErrors sets the recording one at the end of every row and expects an exit code
// again in the next.
void start() {
    reset_world_layer();
    scripted::reset();
}

} // namespace

// The position of a row is the code stored in element_code, so inserting or moving a keyword
// shifts the codes behind it. The second column is how many numbers the keyword must have.
TEST(Compiler, KeywordTableOrderAndCounts) {
    struct Row {
        const char* name;
        int numbers;
    };
    // Code = position.
    static const Row rows[24] = {
        {"ENDPIXEL", 0},  {"DETAIL", 0},         {"DOCK", 5},
        {"COLLISION", 6}, {"SPIRAL", 6},         {"DOT", 3},
        {"LINE", 6},      {"RECTANGLE", 6},      {"BOX", 6},
        {"GRID", 7},      {"DOTTEDELLIPSE", 7},  {"WAVE", 7},
        {"COLUMN", 7},    {"ASTERISK", 5},       {"SPHERE", 6},
        {"TEXT", 7},      {"ASSOCIATEDFILE", 0}, {"FORBIDDEN", 6},
        {"ELLIPSE", 7},   {"DONUT", 7},          {"GRIDSPHERE", 6},
        {"TOTALMASS", 1}, {"COLLISIONHIGH", 6},  {"SOLIDBOX", 6},
    };
    for (int c = 0; c < 24; ++c) {
        SCOPED_TRACE(rows[c].name);
        EXPECT_STREQ(keyword_table[c].name, rows[c].name);
        EXPECT_EQ(keyword_table[c].numbers, rows[c].numbers);
    }
    // The two constants tie the named codes to the table: counted from ENDPIXEL at 0, GRIDSPHERE
    // is row 20 and SOLIDBOX, the last row, is 23. A keyword added to the table without its
    // constant would show up here.
    EXPECT_EQ(kSolidBox, 23);
    EXPECT_EQ(kGridSphere, 20);
}

// Each row compiles one slot from a fresh state and looks at the cache entry it made. Slots from
// 250 up read a MODEL section numbered slot - 250, so 250 reads MODEL 0 and 649 reads MODEL 399,
// while 248 still reads a TYPE section.
TEST(Compiler, CompilesSections) {
    struct Row {
        const char* name;
        std::string file;
        int16_t slot;
        int length;         // stored elements
        uint8_t first_code; // code of the first stored element (when length > 0)
    };
    const Row rows[] = {
        {"surplus numbers are dropped", section("TYPE 5;", "LINE, 1, 2, 3, 4, 5, 6, 7, 8;\r\n"), 5,
         1, kLine},
        {"keywords are folded", section("TYPE 5;", "line,1,2,3,4,5,6;\r\nDot,0,0,0;\r\n"), 5, 2,
         kLine},
        {"markers are stored", section("TYPE 5;", "DETAIL;\r\nDOT,0,0,0;\r\nDETAIL;\r\n"), 5, 3,
         kDetail},
        {"119 stored elements fit", section("TYPE 5;", repeated("DOT,1,2,3;\r\n", 119)), 5, 119,
         kDot},
        {"property elements are not stored",
         section("TYPE 5;", "DOCK,1,2,3,4,5;\r\nTOTALMASS,500;\r\nASSOCIATEDFILE,SKY;\r\n"), 5, 0,
         0},
        {"collision volumes are stored",
         section("TYPE 5;", "SOLIDBOX,0,0,0,1,1,1;\r\nFORBIDDEN,0,0,0,1,1,1;\r\n"), 5, 2,
         kSolidBox},
        {"grid count 1000.9 is the finest accepted",
         section("TYPE 5;", "GRID,0,0,0,1,1,1000.9,0;\r\n"), 5, 1, kGrid},
        {"grid count 0 is left to the drawing", section("TYPE 5;", "GRID,0,0,0,1,1,0,0;\r\n"), 5, 1,
         kGrid},
        {"slot 250 reads MODEL 0",
         section("TYPE 250;", "LINE,0,0,0,1,1,1;\r\n") + section("MODEL 0;", "DOT,0,0,0;\r\n"), 250,
         1, kDot},
        {"slot 248 reads TYPE 248",
         section("MODEL 1;", "LINE,0,0,0,1,1,1;\r\n") +
             section("TYPE 248;", "BOX,0,0,0,1,1,1;\r\n"),
         248, 1, kBox},
        {"slot 649 reads MODEL 399", section("MODEL 399;", "SPHERE,0,0,0,5,1,30;\r\n"), 649, 1,
         kSphere},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        TempDir dir;
        ASSERT_EQ(compile_from(row.file, row.slot), -1);
        // A section with only property elements still takes a cache entry, of length 0.
        EXPECT_EQ(defs.cache_count, 1);
        EXPECT_EQ(defs.cache_slot[0], row.slot);
        EXPECT_EQ(defs.cache_length[0], row.length);
        // With length 0 nothing was stored at position 0, so its code would say nothing about this
        // compile.
        if (row.length > 0) {
            EXPECT_EQ(defs.element_code[0], row.first_code);
        }
        EXPECT_EQ(reader.definition_file, nullptr) << "the file stays open";
    }
}

// One section with four elements shows how numbers and texts are kept. The number fields are
// checked for their type as well as their value, and the texts for folding, cutting and the case
// where no text follows the numbers.
TEST(Compiler, StoresNumbersAndTexts) {
    start();
    TempDir dir;
    defs.cache_count = 2; // compiles into entry 2, positions 240..
    const std::string body = "LINE, 1.5, -2, 3e2, 0.1, 5, 6, 7, 8;\r\n"
                             "TEXT, 1, 2, 3, 4, 5, 6, 7, Hello,_world_%d;\r\n"
                             "TEXT, 0, 0, 0, 1, 1, 0, 9;\r\n"
                             "TEXT, 0, 0, 0, 1, 1, 0, 0, " +
                             std::string(50, 'X') + ";\r\n";
    ASSERT_EQ(compile_from(section("TYPE 7;", body), 7), -1);
    EXPECT_EQ(defs.cache_count, 3);
    ASSERT_EQ(defs.cache_length[2], 4);
    // Every cache entry has 120 element positions, so entry 2 starts at 2 * 120 = 240, and the
    // four elements lie at 240 to 243.
    const int q = 240;
    EXPECT_EQ(defs.element_code[q], kLine);
    EXPECT_EQ(defs.element_p1[q], 1.5);
    EXPECT_EQ(defs.element_p2[q], -2.0);
    EXPECT_EQ(defs.element_p3[q], 300.0);
    // Numbers 4 to 7 are floats.
    EXPECT_EQ(defs.element_p4[q], 0.1f);
    // 0.1 has no exact binary form, so the float and the double differ, and this fails if the
    // field is widened to double. Values such as 1.5 or 300 are exact in both types and could not
    // tell them apart.
    EXPECT_NE(static_cast<double>(defs.element_p4[q]), 0.1);
    EXPECT_EQ(defs.element_p6[q], 6.0f);
    EXPECT_EQ(defs.element_code[q + 1], kText);
    EXPECT_EQ(defs.element_p7[q + 1], 7.0f);
    // Letters are folded to capitals and underscores become spaces, but the comma belongs to the
    // text and the d after the % keeps its case.
    EXPECT_STREQ(defs.element_text[q + 1], "HELLO, WORLD %d");
    // A TEXT ending after its seventh number shows that number.
    EXPECT_STREQ(defs.element_text[q + 2], "9");
    // A long text is cut to 39 characters.
    EXPECT_EQ(std::string(defs.element_text[q + 3]), std::string(39, 'X'));
}

// The associated name and the total mass are kept per slot, not per cache entry. A compile first
// puts them back to an empty name and 10000, and the section's own elements then replace them.
TEST(Compiler, SetsProperties) {
    struct Row {
        const char* name;
        std::string file;
        int16_t slot;
        const char* associated_name;
        float total_mass;
    };
    const Row rows[] = {
        {"defaults", section("TYPE 3;", "DOT,0,0,0;\r\n"), 3, "", 10000.0f},
        {"name folded and cut to 8", section("TYPE 3;", "ASSOCIATEDFILE, panorama1;\r\n"), 3,
         "PANORAMA", 10000.0f},
        {"short name", section("TYPE 3;", "ASSOCIATEDFILE, BOMB;\r\n"), 3, "BOMB", 10000.0f},
        {"name with a comma", section("TYPE 3;", "ASSOCIATEDFILE, A,B;\r\n"), 3, "A,B", 10000.0f},
        {"mass with exponent", section("TYPE 3;", "TOTALMASS, 2.5E4;\r\n"), 3, "", 25000.0f},
        {"properties only",
         section("MODEL 0;", "DOCK,1,2,3,4,5;\r\nTOTALMASS,50;\r\nASSOCIATEDFILE,TEXT-V;\r\n"), 250,
         "TEXT-V", 50.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        TempDir dir;
        // Leftovers of an earlier compile of the slot are cleared.
        std::strcpy(defs.associated_name[row.slot], "OLDNAME!");
        // Neither 1 nor the old name is a default, so a compile that skipped the reset would fail
        // the "defaults" row.
        defs.total_mass[row.slot] = 1.0f;
        ASSERT_EQ(compile_from(row.file, row.slot), -1);
        // The length + 1 takes in the ending zero, so a name that is too long fails here as well
        // as one with wrong letters.
        EXPECT_EQ(std::memcmp(defs.associated_name[row.slot], row.associated_name,
                              std::strlen(row.associated_name) + 1),
                  0)
            << defs.associated_name[row.slot];
        // The name is zero-filled to its ninth byte.
        for (size_t i = std::strlen(row.associated_name); i < 9; ++i) {
            // The old name filled eight bytes. After BOMB, bytes 4 to 7 would still hold "AME!" if
            // only the new letters and one zero were written.
            EXPECT_EQ(defs.associated_name[row.slot][i], 0);
        }
        EXPECT_EQ(defs.total_mass[row.slot], row.total_mass);
    }
}

// DOCK writes its five numbers to the slot's dock tables and, for a model, also fills model_box_y
// and model_lift at index slot - 247. Slot 250 is therefore model 3 and slot 649 model 402.
TEST(Compiler, DockSetsSlotAndModelTables) {
    start();
    TempDir dir;
    // Before any compile the first three models have a lift of 0.01 and the later ones 0, so a
    // value found at index 3 or above afterwards came from a DOCK.
    EXPECT_EQ(defs.model_lift[0], 0.01);
    EXPECT_EQ(defs.model_lift[2], 0.01);
    EXPECT_EQ(defs.model_lift[3], 0.0);
    const std::string file = section("TYPE 4;", "DOCK, 1, -20, 3, 150, -1;\r\n") +
                             section("MODEL 0;", "DOCK, 10, 11, 12, 3, -2;\r\n") +
                             section("MODEL 399;", "DOCK, 1, 1, 1, 0.1, 0.1;\r\n");
    ASSERT_EQ(compile_from(file, 4), -1);
    EXPECT_EQ(defs.dock_x[4], 1.0f);
    EXPECT_EQ(defs.dock_y[4], -20.0f);
    EXPECT_EQ(defs.dock_z[4], 3.0f);
    EXPECT_EQ(defs.dock_span_x[4], 150.0f);
    EXPECT_EQ(defs.dock_span_z[4], -1.0f);
    // A pixel type does not touch the model tables (model 4 - 247 < 0).
    for (int m = 3; m < kModels; ++m) {
        ASSERT_EQ(defs.model_lift[m], 0.0);
    }
    defs.cache_count = 0;
    ASSERT_EQ(compile_from(file, 250), -1);
    EXPECT_EQ(defs.dock_x[250], 10.0f);
    EXPECT_EQ(defs.dock_z[250], 12.0f);
    EXPECT_EQ(defs.model_box_y[3], 3.0);
    // The lift is the size of the fifth number without its sign, plus 0.001: -2 gives 2.001. The
    // box height above is the fourth number, 3.
    EXPECT_EQ(defs.model_lift[3], 2.001);
    // The last model, beyond the first 203 entries, has its place too; the
    // values come from the stored floats.
    defs.cache_count = 0;
    ASSERT_EQ(compile_from(file, 649), -1);
    // The number passes through a float on its way into the double table, so the expected value is
    // 0.1f widened; a plain 0.1 would not be equal.
    EXPECT_EQ(defs.model_box_y[402], static_cast<double>(0.1f));
    EXPECT_EQ(defs.model_lift[402], static_cast<double>(0.1f) + 0.001);
}

// Each row runs twice: once with the handler that ends the program, where exit code and full
// output are compared, and once with the recording handler. The element number in the messages is
// the count of stored elements plus one, so after DOT, TOTALMASS, DOT the bad keyword is element
// 3. The position after the file name is line and column: in "LINE, 1, 2, 3;" the ';' stands at
// column 14.
TEST(Compiler, FatalErrors) {
    struct Row {
        const char* name;
        std::string file;
        int16_t slot;
        int exit_code;
        const char* output;
    };
    const Row rows[] = {
        {"too few numbers", section("TYPE 5;", "LINE, 1, 2, 3;\r\n"), 5, 1,
         "Parameter not found.\nElement 1 of pixel type 5.\n"
         "PIXELS.DEF:2:14: error: missing parameter: LINE takes 6 numbers, the ';' comes after 3: "
         "element 1 of TYPE 5 (quorvelt check lists every problem)\n"},
        {"too few numbers in a model, after stored elements",
         section("MODEL 2;", "DOT,0,0,0;\r\nDOCK,1,1,1,1,1;\r\nSPHERE,0,0,0,1;\r\n"), 252, 1,
         "Parameter not found.\nElement 2 of pixel type 252.\n"
         "PIXELS.DEF:4:15: error: missing parameter: SPHERE takes 6 numbers, the ';' comes "
         "after 4: element 2 of MODEL 2 (quorvelt check lists every problem)\n"},
        {"no comma after the keyword", section("TYPE 5;", "LINE 1, 2, 3, 4, 5, 6;\r\n"), 5, 1,
         "Unknown primitive.\nElement 1 of shape nr. 5.\n"
         "PIXELS.DEF:2:1: error: unknown keyword \"LINE1\": element 1 of TYPE 5 (did you mean "
         "LINE?) (quorvelt check lists every problem)\n"},
        {"property elements are not counted",
         section("TYPE 5;", "DOT,0,0,0;\r\nTOTALMASS,1;\r\nDOT,0,0,0;\r\nCIRCLE,1;\r\n"), 5, 1,
         "Unknown primitive.\nElement 3 of shape nr. 5.\n"
         "PIXELS.DEF:5:1: error: unknown keyword \"CIRCLE\": element 3 of TYPE 5 (quorvelt check "
         "lists every problem)\n"},
        {"missing section", section("TYPE 4;", "DOT,0,0,0;\r\n"), 6, 1,
         "Unknown primitive.\nElement 1 of shape nr. 6.\n"
         "PIXELS.DEF:4:1: error: TYPE 6 is not in the file (quorvelt check lists every problem)\n"},
        {"underscore makes a different keyword", section("TYPE 5;", "DOTTED_ELLIPSE,1;\r\n"), 5, 1,
         "Unknown primitive.\nElement 1 of shape nr. 5.\n"
         "PIXELS.DEF:2:1: error: unknown keyword \"DOTTED ELLIPSE\": element 1 of TYPE 5 "
         "(did you mean DOTTEDELLIPSE?) (quorvelt check lists every problem)\n"},
        // A GRID draws 2 (count + 1) lines a frame; a count no world needs
        // would stall every frame that draws it.
        {"grid count 1001",
         section("TYPE 5;", "DOT,0,0,0;\r\nTOTALMASS,1;\r\nGRID,0,0,0,1,1,1001,0;\r\n"), 5, 1,
         "Grid too fine: a GRID may have at most 1000 cells a side.\n"
         "Element 2 of shape nr. 5.\n"
         "PIXELS.DEF:4:1: error: GRID too fine: at most 1000 cells a side: element 2 of TYPE 5 "
         "(quorvelt check lists every problem)\n"},
        {"grid count 2147483647 in a model",
         section("MODEL 4;", "GRID,0,0,0,1,1,2147483647,1;\r\n"), 254, 1,
         "Grid too fine: a GRID may have at most 1000 cells a side.\n"
         "Element 1 of shape nr. 254.\n"
         "PIXELS.DEF:2:1: error: GRID too fine: at most 1000 cells a side: element 1 of MODEL 4 "
         "(quorvelt check lists every problem)\n"},
        {"infinite grid count", section("TYPE 5;", "GRID,0,0,0,1,1,1e99,1;\r\n"), 5, 1,
         "Grid too fine: a GRID may have at most 1000 cells a side.\n"
         "Element 1 of shape nr. 5.\n"
         "PIXELS.DEF:2:1: error: GRID too fine: at most 1000 cells a side: element 1 of TYPE 5 "
         "(quorvelt check lists every problem)\n"},
        {"120 stored elements", section("TYPE 9;", repeated("DOT,1,2,3;\r\n", 120)), 9, 1,
         "Definition too long.\nShape nr. 9.\n"
         "PIXELS.DEF:121:1: error: definition too long: TYPE 9 reaches 120 elements, at most 119 "
         "are kept (DETAIL, COLLISION and FORBIDDEN count too; DOCK, TOTALMASS and "
         "ASSOCIATEDFILE do not) (quorvelt check lists every problem)\n"},
        {"120 stored elements without ENDPIXEL",
         "TYPE 9;\r\n" + repeated("DOT,1,2,3;\r\n", 120) + "GARBAGE", 9, 1,
         "Definition too long.\nShape nr. 9.\n"
         "PIXELS.DEF:121:1: error: definition too long: TYPE 9 reaches 120 elements, at most 119 "
         "are kept (DETAIL, COLLISION and FORBIDDEN count too; DOCK, TOTALMASS and "
         "ASSOCIATEDFILE do not) (quorvelt check lists every problem)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        TempDir dir;
        EXPECT_EQ(compile_from(row.file, row.slot), row.exit_code);
        EXPECT_EQ(scripted::output(), row.output);
        EXPECT_EQ(reader.definition_file, nullptr) << "the file stays open";
        EXPECT_EQ(defs.cache_count, 0) << "a failed definition is counted";

        // The same problem through the recording handler: nothing ends and
        // nothing is printed; the one problem is kept, naming the element
        // the message names, and the definition is abandoned.
        start();
        // This must follow start(), which would put the ending handler back.
        set_definition_handler(recording_definition_handler());
        write_file("PIXELS.DEF", row.file);
        EXPECT_FALSE(compile_definition(row.slot));
        EXPECT_EQ(scripted::output(), "");
        // The assertion stops the test here when nothing was recorded, since the next line takes a
        // reference to the first problem.
        ASSERT_EQ(definition_problems.record.problems.size(), 1u);
        const DefinitionDiagnostic& d = definition_problems.record.problems[0];
        const std::string message = row.output;
        // The expected kind is read from the first word of the row's message, so a missing section
        // counts as kUnknownKeyword too. Anything unmatched falls through to kTooLong; a row with
        // a new kind of message needs its own branch.
        const DefinitionProblem problem =
            message.rfind("Parameter", 0) == 0 ? DefinitionProblem::kMissingParameter
            : message.rfind("Unknown", 0) == 0 ? DefinitionProblem::kUnknownKeyword
            : message.rfind("Grid", 0) == 0    ? DefinitionProblem::kGridTooFine
                                               : DefinitionProblem::kTooLong;
        EXPECT_EQ(d.problem, problem);
        EXPECT_EQ(d.slot, row.slot);
        const size_t at = message.find("Element ");
        if (at != std::string::npos) {
            // "Element " is 8 characters long, and atoi stops at the space after the number. The
            // search minds the capital, so it finds the short message and not the "element" in the
            // longer one. The too-long messages have no such word and skip this check.
            EXPECT_EQ(d.element, std::atoi(message.c_str() + at + 8));
        }
        EXPECT_EQ(reader.definition_file, nullptr) << "the file stays open";
        EXPECT_EQ(defs.cache_count, 0) << "a failed definition is counted";
    }
}

// A full cache with the recording handler: the slot is noted as refused
// (once, however often it asks) and nothing is compiled or ended.
TEST(Compiler, AFullCacheRefusesTheSlotWithTheRecordingHandler) {
    start();
    TempDir dir;
    set_definition_handler(recording_definition_handler());
    write_file("PIXELS.DEF", section("TYPE 0;", "DOT,0,0,0;\r\n"));
    // Compiling the same slot again takes a new entry each time, so one small section is enough to
    // fill all 13.
    for (int i = 0; i < 13; ++i) {
        ASSERT_TRUE(compile_definition(0));
    }
    EXPECT_FALSE(compile_definition(0));
    EXPECT_FALSE(compile_definition(0));
    EXPECT_EQ(defs.cache_count, 13);
    EXPECT_EQ(definition_problems.record.refused, std::vector<int16_t>{0});
    EXPECT_TRUE(definition_problems.record.problems.empty());
    EXPECT_EQ(scripted::output(), "");
}

// With the ending handler a full cache stops the program with code 255, where the errors in a
// definition give 1. The count stays at 13, so the refused compile has not claimed an entry.
TEST(Compiler, FourteenthCompileOverflowsTheCache) {
    start();
    TempDir dir;
    const std::string file = section("TYPE 0;", "DOT,0,0,0;\r\n");
    for (int i = 0; i < 13; ++i) {
        ASSERT_EQ(compile_from(file, 0), -1);
    }
    EXPECT_EQ(defs.cache_count, 13);
    EXPECT_EQ(compile_from(file, 0), 255);
    EXPECT_EQ(scripted::output(), "Too many close zandovir!!!\nBuffers couldn't take it.");
    EXPECT_EQ(defs.cache_count, 13);
}

// No PIXELS.DEF is written here. The call is made directly, so a program end would escape as an
// exception and fail the test: a missing file is not fatal to the compile.
TEST(Compiler, MissingFileLeavesResetPropertiesAndNoEntry) {
    start();
    TempDir dir;
    std::strcpy(defs.associated_name[3], "SKY");
    defs.total_mass[3] = 5.0f;
    compile_definition(3);
    EXPECT_EQ(defs.cache_count, 0);
    // The slot number is written to the next entry even though the count is not raised, so
    // cache_slot means something only below cache_count.
    EXPECT_EQ(defs.cache_slot[0], 3);
    EXPECT_EQ(defs.total_mass[3], 10000.0f);
    EXPECT_EQ(defs.associated_name[3][0], 0);
}

// The whole start-up load: pixel types from slot 0, then models from slot 250. Types and models go
// through the same compile, and what lasts from each is its per-slot and per-model properties, not
// its elements.
TEST(Compiler, CompilesEveryDefinitionAtStart) {
    start();
    TempDir dir;
    write_file("PIXELS.DEF", section("TYPE 0;", "TOTALMASS,20000;\r\nDOT,0,0,0;\r\n") +
                                 section("TYPE 1;", "ASSOCIATEDFILE,SKY;\r\n") +
                                 section("MODEL 0;", "TOTALMASS,50;\r\n") +
                                 section("MODEL 1;", "DOCK,1,1,1,0,-4;\r\nLINE,0,0,0,1,1,1;\r\n"));
    // The model count includes models 0 to 2, which have no section in the file. With 5 models
    // only numbers 3 and 4 are loaded, from MODEL 0 and MODEL 1.
    world.type_count = 2;
    world.model_count = 5;
    compile_all_definitions(world.type_count, world.model_count);
    // Each percentage is index * 100 / count, printed before the item is done, so 100 never
    // appears. Two types give 0 and 50; models 3 and 4 of 5 give 60 and 80.
    EXPECT_EQ(scripted::output(), "\nLoading pixel types...\n"
                                  "Percentage completed: 0 \r"
                                  "Percentage completed: 50 \r"
                                  "\n\nLoading objects...\n"
                                  "Percentage completed: 60 \r"
                                  "Percentage completed: 80 \r"
                                  "\n\n");
    EXPECT_EQ(defs.total_mass[0], 20000.0f);
    EXPECT_STREQ(defs.associated_name[1], "SKY");
    EXPECT_EQ(defs.total_mass[250], 50.0f);
    // MODEL 1 is slot 251, hence model 251 - 247 = 4, and its fifth DOCK number -4 gives 4 +
    // 0.001.
    EXPECT_EQ(defs.model_lift[4], 4.001);
    for (int slot = 247; slot <= 249; ++slot) {
        // These are models 0 to 2. A compile would have left them at the default of 10000, so 100
        // shows that the load passes them by.
        EXPECT_EQ(defs.total_mass[slot], 100.0f);
    }
    // The cache is emptied before every compile: the last one is entry 0.
    EXPECT_EQ(defs.cache_count, 1);
    // Slot 251 is MODEL 1. Its length is 1 because the LINE is stored and the DOCK is not.
    EXPECT_EQ(defs.cache_slot[0], 251);
    EXPECT_EQ(defs.cache_length[0], 1);
}
