// The definition file reader: the windowed search, the parameter reader with
// its folding and length rule, the decimal reading, and the one error the
// reader reports itself.
#include "app/program/program.h"
#include "app/program/startup.h"
#include "base/exit.h"
#include "deflang/compiler.h"
#include "deflang/reader.h"
#include "platform/platform.h"
#include "platform/platform_scripted.h"
#include "platform/session.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testing_support::TempDir;
using testing_support::write_file;

namespace {

// Writes PIXELS.DEF into the (temporary) current directory and opens it.
void open_with(const std::string& bytes) {
    write_file("PIXELS.DEF", bytes);
    // A fatal assertion needs a function returning void, and it leaves only this helper, not the
    // test that called it.
    ASSERT_TRUE(open_definition_file());
}

// Asks the reader's own stream, so the result is the offset at which the next read_parameter would
// start.
long read_position() {
    return std::ftell(reader.definition_file);
}

// Dots cannot form part of a header or keyword, so the padding only shifts the offset:
// padding(1020) puts the first header byte at offset 1020.
std::string padding(size_t n) {
    return std::string(n, '.');
}

} // namespace

TEST(Reader, FindsHeadersByTheirExactBytes) {
    struct Row {
        const char* name;
        std::string file;
        const char* text;
        bool found;
        long position; // read position afterwards; -1: the end of the file
    };
    const std::string body = "DOT,0,0,0;\r\nENDPIXEL;\r\n";
    const std::string header = "TYPE 1;\r\n";
    // Windows are 1024 bytes long and overlap by 128, so they start at 0, 896, 1792 and so on. A
    // 9-byte header at 1020 crosses the first window's end at 1024 but lies whole in the second;
    // one at 1915 crosses the second's end at 1920 and is found in the third. In the last two
    // zero-byte rows the header starts at 502, before the second window, and at 902, inside it.
    const Row rows[] = {
        {"plain header", "SEED=1;\r\n" + header + body, "TYPE 1;\r\n", true, 18},
        {"line feed alone", "TYPE 1;\n" + body, "TYPE 1;\r\n", false, -1},
        {"space before CR LF", "TYPE 1; \r\n" + body, "TYPE 1;\r\n", false, -1},
        {"leading zero", "TYPE 01;\r\n" + body, "TYPE 1;\r\n", false, -1},
        {"lower case", "type 1;\r\n" + body, "TYPE 1;\r\n", false, -1},
        {"TYPE 11 is not TYPE 1", "TYPE 11;\r\n" + body, "TYPE 1;\r\n", false, -1},
        {"first occurrence in free text wins", "Notes: TYPE 1;\r\n is a cube.\r\n" + header + body,
         "TYPE 1;\r\n", true, 16},
        {"straddles the first window's end", padding(1020) + header + body, "TYPE 1;\r\n", true,
         1029},
        {"straddles the second window's end", padding(1915) + header + body, "TYPE 1;\r\n", true,
         1924},
        {"deep in a long file", padding(5000) + header + body, "TYPE 1;\r\n", true, 5009},
        // The last byte of every window is replaced by zero, so a text that
        // ends on the file's very last byte is never seen.
        {"ends on the last byte of a 1024-byte file", padding(1015) + header, "TYPE 1;\r\n", false,
         -1},
        {"one byte before the end of a 1024-byte file", padding(1014) + header + ".", "TYPE 1;\r\n",
         true, 1023},
        {"ends on the last byte of a short file", "SEED=1;\r\n" + header, "TYPE 1;\r\n", false, -1},
        // A zero byte of the file ends its window's string early; the next
        // window starts 128 bytes before the end of the previous one.
        {"zero byte hides the rest of a short file", std::string("AUTHOR=X;\0", 10) + header + body,
         "TYPE 1;\r\n", false, -1},
        {"zero byte hides up to the next window",
         std::string("X\0", 2) + padding(500) + header + padding(2000), "TYPE 1;\r\n", false, -1},
        {"next window sees past the zero byte",
         std::string("X\0", 2) + padding(900) + header + padding(2000), "TYPE 1;\r\n", true, 911},
        {"empty file", "", "SEED", false, -1},
        {"keyword", "AUTHOR = A;\r\nSEED = 7;\r\n", "SEED", true, 17},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_session();
        reset_program_state();
        TempDir dir;
        open_with(row.file);
        EXPECT_EQ(find_in_definition_file(row.text), row.found);
        // A successful search stops just behind the text, ready for reading what follows it; a
        // failed one leaves the stream at the end of the file.
        long expected = row.position >= 0 ? row.position : static_cast<long>(row.file.size());
        EXPECT_EQ(read_position(), expected);
        close_definition_file();
    }
}

// The searches run against the file's order, and one follows a failed search that left the stream
// at the end. A search continuing from the current position would miss both SEED and AUTHOR.
TEST(Reader, EverySearchStartsAtTheBeginning) {
    reset_session();
    reset_program_state();
    TempDir dir;
    open_with("SEED = 5;\r\nAUTHOR = ME;\r\nTYPE 0;\r\nDOT,0,0,0;\r\n");
    ASSERT_TRUE(find_in_definition_file("TYPE 0;\r\n"));
    ASSERT_TRUE(find_in_definition_file("SEED"));
    EXPECT_EQ(read_position(), 4);
    // Reading up to '=' consumes the blank and the sign behind the keyword, so that the next read
    // yields the value alone.
    read_parameter('=', -1);
    read_parameter(';', -1);
    EXPECT_STREQ(reader.parameter_buffer, "5");
    ASSERT_FALSE(find_in_definition_file("MODEL 0;\r\n"));
    ASSERT_TRUE(find_in_definition_file("AUTHOR"));
    // The ';' behind the SEED value set this flag, and reading on while it is set is the fatal
    // error, so it is cleared before the next value.
    reader.end_of_element = false;
    read_parameter('=', -1);
    reader.end_of_element = false;
    read_parameter(';', -1);
    EXPECT_STREQ(reader.parameter_buffer, "ME");
    close_definition_file();
}

TEST(Reader, ReadsParameters) {
    struct Row {
        const char* name;
        std::string file;
        char delimiter;
        std::vector<std::string> parameters; // successive reads
        bool end_of_element;                 // after the last read
    };
    // The delimiter or a ';' ends a parameter, but only the ';' sets end_of_element. With ';' as
    // the delimiter a comma is ordinary text. Blanks, control bytes and bytes from 128 up are
    // dropped, an underscore becomes a blank, and letters are raised to upper case except the one
    // right after a per-cent sign. The end of the file also ends a parameter, without setting the
    // flag, and a further read gives an empty string.
    const Row rows[] = {
        {"blank skipped, folded, underscore", " dotted_ellipse ,", ',', {"DOTTED ELLIPSE"}, false},
        {"blanks inside vanish", "Dotted Ellipse,", ',', {"DOTTEDELLIPSE"}, false},
        {"digits joined", "1 2 3,", ',', {"123"}, false},
        {"per-cent keeps the next letter", "%d,%D,a%db,", ',', {"%d", "%D", "A%dB"}, false},
        {"semicolon ends any parameter", "12;", ',', {"12"}, true},
        {"commas inside a text", " Hello, world ;", ';', {"HELLO,WORLD"}, true},
        {"header value", " = 1234 ;", '=', {"", "1234"}, true},
        {"control and high bytes skipped, 127 kept",
         "\x80"
         "A\x01\tB\xff\x7f"
         "C,",
         ',',
         {"AB\x7f"
          "C"},
         false},
        {"file ends inside a parameter", "ABC", ',', {"ABC", ""}, false},
        {"79 characters fit", std::string(79, 'Q') + ";", ';', {std::string(79, 'Q')}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_session();
        reset_program_state();
        TempDir dir;
        open_with(row.file);
        for (const std::string& expected : row.parameters) {
            // Cleared before each read so that the value checked after the loop comes from the
            // last read alone.
            reader.end_of_element = false;
            read_parameter(row.delimiter, 3);
            EXPECT_EQ(std::string(reader.parameter_buffer), expected);
        }
        EXPECT_EQ(reader.end_of_element, row.end_of_element);
        close_definition_file();
    }
}

// Line breaks, tabs and blanks may stand anywhere around names, numbers and delimiters; both
// layouts must give the same seven parameters.
TEST(Reader, ElementReadsTheSameSpreadOverLines) {
    const std::string one_line = "LINE,1,2,3,4,5,6;";
    const std::string spread = "\r\n\tline\r\n,\t1,\r\n2 ,\r\n\t3,\r\n4,\r\n 5\t,\r\n6\r\n;";
    std::vector<std::string> reads[2];
    const std::string* files[2] = {&one_line, &spread};
    for (int f = 0; f < 2; ++f) {
        reset_session();
        reset_program_state();
        TempDir dir;
        open_with(*files[f]);
        read_parameter(',', 0);
        reads[f].push_back(reader.parameter_buffer);
        // The flag needs no clearing here: five of these reads end at a comma, and only the sixth
        // meets the ';'.
        for (int k = 0; k < 6; ++k) {
            read_parameter(',', 0);
            reads[f].push_back(reader.parameter_buffer);
        }
        EXPECT_TRUE(reader.end_of_element);
        close_definition_file();
    }
    const std::vector<std::string> expected = {"LINE", "1", "2", "3", "4", "5", "6"};
    EXPECT_EQ(reads[0], expected);
    EXPECT_EQ(reads[1], expected);
}

TEST(Reader, LongParameterIsCutAndItsEightiethCharacterLost) {
    reset_session();
    reset_program_state();
    TempDir dir;
    // 100 significant characters: 0123456789 repeated, the tenth block in
    // letters so that the next read shows where it starts.
    std::string text;
    // The 80 digits fill the buffer and supply the lost character, a '9' at index 79; the 20
    // letters after them are what the second read must return.
    for (int i = 0; i < 80; ++i) {
        text += static_cast<char>('0' + i % 10);
    }
    text += "ABCDEFGHIJKLMNOPQRST";
    open_with(text + ";");
    read_parameter(';', 0);
    EXPECT_EQ(std::string(reader.parameter_buffer), text.substr(0, 79));
    // The first read stopped because of the length, not at the ';', so the element still counts as
    // open and the second read is allowed.
    EXPECT_FALSE(reader.end_of_element);
    read_parameter(';', 0);
    EXPECT_EQ(std::string(reader.parameter_buffer), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_TRUE(reader.end_of_element);
    close_definition_file();
}

TEST(Reader, ParameterAfterTheElementsEndIsFatal) {
    struct Row {
        const char* name;
        uint8_t cache_count;
        uint8_t cache_length;
        int16_t slot;
        const char* output;
    };
    // The element number is one more than the length of the current cache entry, so 4 gives
    // element 5; with the cache full it is 1. The slot selects the wording: 17 is named as TYPE
    // 17, 650 as MODEL 400, and -1 stands for a header value.
    const Row rows[] = {
        {"element of a type", 2, 4, 17,
         "Parameter not found.\nElement 5 of pixel type 17.\n"
         "PIXELS.DEF:1:7: error: missing parameter: the ';' comes too early: element 5 of TYPE 17 "
         "(quorvelt check lists every problem)\n"},
        {"header value", 0, 0, -1,
         "Parameter not found.\nElement 1 of pixel type -1.\n"
         "PIXELS.DEF:1:7: error: ';' too early: SEED = n; and AUTHOR = name; need their '=' "
         "(quorvelt check lists every problem)\n"},
        {"cache full", 13, 0, 650,
         "Parameter not found.\nElement 1 of pixel type 650.\n"
         "PIXELS.DEF:1:7: error: missing parameter: the ';' comes too early: element 1 of MODEL "
         "400 (quorvelt check lists every problem)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset_session();
        reset_program_state();
        scripted::reset();
        TempDir dir;
        open_with("DOT, 1;\r\nMORE,");
        // A full cache has no current entry whose length could be set, so that row must not index
        // the array.
        if (row.cache_count < kCacheEntries) {
            defs.cache_length[row.cache_count] = row.cache_length;
        }
        defs.cache_count = row.cache_count;
        read_parameter(',', row.slot);
        read_parameter(',', row.slot);
        ASSERT_TRUE(reader.end_of_element);
        // The message goes to a text screen, without the keyboard-byte
        // restore of leaving graphics at the end.
        set_graphics_mode();
        // The two keyboard values differ on purpose: if the error path restored the flags saved at
        // the start, the last check would see Caps Lock instead of Scroll Lock.
        start_keyboard_flags = kCapsLock;
        set_keyboard_flags(kScrollLock);
        // Stays -1 if the read returns without throwing, so a missing error fails the check on the
        // code.
        int code = -1;
        try {
            read_parameter(',', row.slot);
        } catch (const ProgramExit& e) {
            code = e.code;
        }
        EXPECT_EQ(code, 1);
        EXPECT_EQ(scripted::output(), row.output);
        EXPECT_EQ(reader.definition_file, nullptr);
        EXPECT_FALSE(graphics_mode_on);
        EXPECT_EQ(keyboard_flags(), kScrollLock);
    }
}

TEST(Reader, ParameterValueIsThePlainDecimalReading) {
    struct Row {
        const char* text;
        double value;
    };
    // The longest leading part that forms a decimal number counts and the rest is ignored: 1.5.5
    // gives 1.5, and an exponent without digits is dropped, so 2E+X gives 2. Hexadecimal, INF and
    // NAN are not recognised, unlike in strtod. Overflow gives a signed infinity. 0.0001E-320 is
    // 1E-324, less than half the smallest double, and so rounds to 0.
    const Row rows[] = {
        {"12", 12.0},
        {"-3.5", -3.5},
        {"+2", 2.0},
        {"1E3", 1000.0},
        {"1e-2", 0.01},
        {"2.5E+1", 25.0},
        {"3.14159", 3.14159},
        {".5", 0.5},
        {"5.", 5.0},
        {"007", 7.0},
        {"12ABC", 12.0},
        {"1.5.5", 1.5},
        {"1E", 1.0},
        {"1E+", 1.0},
        {"2E+X", 2.0},
        {"ABC", 0.0},
        {"", 0.0},
        {"-", 0.0},
        {".", 0.0},
        {"--1", 0.0},
        {"0X10", 0.0},
        {"INF", 0.0},
        {"NAN", 0.0},
        {"70000", 70000.0},
        {"1E400", HUGE_VAL},
        {"-1E400", -HUGE_VAL},
        {"1E-400", 0.0},
        {"0.0001E-320", 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Compared without a tolerance, so the reading must produce the very same double as the
        // compiler does for the literal.
        EXPECT_EQ(parameter_value(row.text), row.value);
    }
}

namespace {

// Runs `step` in a child process; returns its exit code and, in `peak_kb`,
// the most memory it held at any time (its peak resident size).
int in_child(const std::function<int()>& step, long* peak_kb) {
    // Empties the output buffers before the fork; otherwise the child would hold a copy of pending
    // text that could be written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit skips the exit handlers and stream flushing inherited from the test program, which
        // must run in the parent only.
        _exit(step());
    }
    int status = 0;
    rusage usage = {};
    // wait4 reports the usage of this one child, so memory used by earlier children does not enter
    // the figure.
    if (wait4(pid, &status, 0, &usage) != pid) {
        return -1;
    }
    *peak_kb = usage.ru_maxrss;
    // A child ended by a signal has no exit code and gives -1, which no step here returns.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Searches PIXELS.DEF for a section it does not have, so that every byte of
// it is searched; 0 when the search ends at the end of the file, as it must.
int search_all_of_it(long long size) {
    // Code 1 means the file did not open or the absent section was found; code 2, below, means a
    // search stopped somewhere other than the file's end.
    if (!open_definition_file() || find_in_definition_file("MODEL 0;\r\n")) {
        return 1;
    }
    const bool at_end = std::ftell(reader.definition_file) == size;
    // A second opening, as compiling every definition makes them.
    close_definition_file();
    if (!open_definition_file() || find_in_definition_file("MODEL 0;\r\n")) {
        return 1;
    }
    // The second search must also end at the full size, so an outcome remembered from the first
    // opening cannot leave the stream elsewhere.
    const bool again = std::ftell(reader.definition_file) == size;
    close_definition_file();
    return at_end && again ? 0 : 2;
}

} // namespace

// The reader's memory stays the same whatever the size of PIXELS.DEF: a
// file of 512 MB (sparse, it takes no room on the disk) costs no more than
// one of a few bytes.
TEST(Reader, MemoryStaysBoundedWhateverTheFileSize) {
    reset_session();
    reset_program_state();
    TempDir dir;
    const std::string start = "SEED = 1;\r\nAUTHOR = X;\r\nTYPE 0;\r\nENDPIXEL;\r\n";
    write_file("PIXELS.DEF", start);
    long small_kb = 0;
    ASSERT_EQ(
        in_child([&] { return search_all_of_it(static_cast<long long>(start.size())); }, &small_kb),
        0);
    // 512 * 2^20 = 536870912 bytes; the long long literal keeps the shift and the later size
    // comparison in 64 bits.
    const long long big = 512LL << 20;
    // Growing the file by truncate keeps its first bytes and makes the rest read as zeros, so both
    // runs begin with the same text.
    ASSERT_EQ(truncate("PIXELS.DEF", big), 0);
    long big_kb = 0;
    ASSERT_EQ(in_child([&] { return search_all_of_it(big); }, &big_kb), 0);
    // ru_maxrss counts kilobytes on Linux, so the limit is 16 MB. Taking the difference removes
    // what the test program itself occupies in both children; a reader holding the whole file
    // would exceed the limit many times over.
    EXPECT_LT(big_kb - small_kb, 16 * 1024) << "kB more for a file of 512 MB";
}
