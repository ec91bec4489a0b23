// Start-up: everything between the start of the program and the first frame
// of the main loop, in its fixed order.
#include "app/program/startup.h"

#include "app/program/main_loop.h"
#include "app/program/program.h"
#include "base/exit.h"
#include "base/random.h"
#include "base/truncate.h"
#include "deflang/compiler.h"
#include "deflang/reader.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "platform/tap.h"
#include "render/view.h"
#include "world/backdrop.h"
#include "world/generation.h"
#include "world/situation.h"
#include "world/title.h"
#include "world/world.h"

#include <cstdio>
#include <sys/stat.h>
#include <cstring>

StartupState startup;

constexpr int kMaxTypeSections = 250;
constexpr int kMaxModelSections = 400;
constexpr int kBuiltInModels = 3;
constexpr int16_t kMaxCount = 500;

// Ends the program when the platform has too little free memory. The message
// names the program's own size plus what it needs. The display is untouched:
// the program is still in text mode.
static void check_free_memory() {
    if (tap_free_memory() >= kRequiredFreeMemory) {
        return;
    }
    const long length = tap_own_file_length();
    fatal_error(FatalScreen::kAsIs, 1, "\nAt least %d Kb of free MS-DOS memory are required.\n",
                static_cast<int>((length + static_cast<long>(kRequiredFreeMemory)) / 1024));
}

static std::string lower_case(const std::string& word) {
    std::string lower = word;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// A count word: read as a real number, truncated, kept to its low 16 bits as
// a signed number (so 40000 turns negative) and clamped to 1..500.
static int16_t count_from_word(const std::string& word) {
    int16_t count = static_cast<int16_t>(truncate_to_16_bits(parameter_value(word.c_str())));
    if (count < 1) {
        return 1;
    }
    if (count > kMaxCount) {
        return kMaxCount;
    }
    return count;
}

// The count of the word at `index` when the word behind it is `keyword` in
// any case; 0 when either word is missing or the keyword does not match.
static int16_t counted_words(const std::vector<std::string>& words, size_t index,
                             const char* keyword) {
    if (index + 1 >= words.size() || lower_case(words[index + 1]) != keyword) {
        return 0;
    }
    return count_from_word(words[index]);
}

bool read_count_words(const std::vector<std::string>& words, int16_t* pixels, int16_t* objects) {
    *pixels = counted_words(words, 0, "pixels");
    *objects = counted_words(words, 2, "objects");
    return *pixels != 0 && *objects != 0;
}

void read_command_line(const std::vector<std::string>& words) {
    if (words.size() >= 2) {
        int16_t pixels = 0;
        int16_t objects = 0;
        if (!read_count_words(words, &pixels, &objects)) {
            fatal_error(FatalScreen::kTextMode, 1, "%s", kCountSyntax);
        }
        world.pixel_count = pixels;
        world.objects_requested = objects;
        return;
    }
    if (words.size() == 1) {
        startup.situation_letter = words[0].empty() ? '\0' : words[0][0];
    }
    // The situation must exist before anything else is done. A letter that
    // would make the name reach outside the current directory (a path
    // separator, a NUL) counts as a missing file; the name is matched
    // without regard to case, so "s" finds QUORVELT.SIT.
    // Only a regular file counts: anything else under the name is missing,
    // and a line behind the message says what it is.
    std::string name = std::string("QUORVELT.") + startup.situation_letter + "IT";
    const char* not_regular = nullptr;
    const bool safe = is_safe_file_name(name);
    FILE* file = safe ? open_dos_file(name, "rb", &not_regular) : nullptr;
    struct stat there;
    if (!safe && name.find('/') == std::string::npos && name.find('\0') == std::string::npos &&
        lstat(name.c_str(), &there) == 0) {
        // The file is there (QUORVELT..IT, QUORVELT.\IT): not missing, but
        // under a name no situation may have.
        const char letter = startup.situation_letter;
        fatal_error(FatalScreen::kTextMode, 1,
                    "\n%s can't be used: a situation's letter can't be '%c' (a name with "
                    "\"%s\" is never read).\n",
                    name.c_str(), letter, letter == '.' ? ".." : "\\");
    }
    if (file == nullptr) {
        if (not_regular != nullptr) {
            fatal_error(FatalScreen::kTextMode, 1,
                        "\nMissing initial parameters: read the documentation, please.\n"
                        "%s is not a regular file (%s).\n",
                        name.c_str(), not_regular);
        }
        fatal_error(FatalScreen::kTextMode, 1,
                    "\nMissing initial parameters: read the documentation, please.\n");
    }
    std::fclose(file);
    startup.restore_at_start = true;
}

// Counts the sections "<word> 0;", "<word> 1;", ... up to the first one
// missing or up to `limit`; returns the count and whether the limit was hit.
static int count_sections(const char* format, int limit, bool* limit_reached) {
    char header[32];
    int k = 0;
    while (k < limit) {
        std::snprintf(header, sizeof header, format, k);
        if (!find_in_definition_file(header)) {
            break;
        }
        ++k;
    }
    *limit_reached = k == limit;
    return k;
}

void read_definition_header() {
    const char* not_regular = nullptr;
    if (!open_definition_file(&not_regular)) {
        if (not_regular != nullptr) {
            fatal_error(FatalScreen::kTextMode, 1,
                        "Can't find PIXELS.DEF\nPIXELS.DEF is not a regular file (%s).\n",
                        not_regular);
        }
        fatal_error(FatalScreen::kTextMode, 1, "Can't find PIXELS.DEF\n");
    }

    if (!find_in_definition_file("SEED")) {
        close_definition_file();
        fatal_error(FatalScreen::kTextMode, 1,
                    "Missing command in PIXELS.DEF: SEED = n;\n<n> ranges 0 to 65535.\n");
    }
    read_parameter('=', -1);
    reader.end_of_element = false;
    read_parameter(';', -1);
    seed_random(truncate_to_16_bits(parameter_value(reader.parameter_buffer)));

    if (!find_in_definition_file("AUTHOR")) {
        close_definition_file();
        fatal_error(FatalScreen::kTextMode, 1,
                    "Missing command in PIXELS.DEF: AUTHOR = AUTHOR's NAME;\n");
    }
    reader.end_of_element = false;
    read_parameter('=', -1);
    reader.end_of_element = false;
    read_parameter(';', -1);
    // The name field holds 39 characters; a longer name is cut there.
    std::memset(startup.author_name, 0, sizeof startup.author_name);
    std::memcpy(startup.author_name, reader.parameter_buffer,
                strnlen(reader.parameter_buffer, sizeof startup.author_name - 1));

    bool too_many = false;
    world.type_count =
        static_cast<int16_t>(count_sections("TYPE %d;\r\n", kMaxTypeSections, &too_many));
    if (too_many) {
        set_text_mode();
        out_printf("Too many pixel types.");
        out_printf("\n%d pixels will be loaded (0 to %d).\n", kMaxTypeSections,
                   kMaxTypeSections - 1);
        read_key();
    }
    world.model_count = static_cast<int16_t>(
        kBuiltInModels + count_sections("MODEL %d;\r\n", kMaxModelSections, &too_many));
    if (too_many) {
        set_text_mode();
        out_printf("Too many object models.");
        out_printf("\n%d objects will be loaded (0 to %d).\n", kMaxModelSections,
                   kMaxModelSections - 1);
        read_key();
    }

    // Section headers end in CR LF; a file saved with LF alone has its
    // sections but none of them is found.
    const bool lf_line_ends = world.type_count == 0 &&
                              (find_in_definition_file("TYPE 0;\n") ||
                               (find_in_definition_file("\n") && !find_in_definition_file("\r\n")));

    close_definition_file();

    // Every pixel takes its type modulo the number of types, so a file
    // without a first pixel type can't make a universe.
    if (world.type_count == 0) {
        fatal_error(FatalScreen::kTextMode, 1,
                    "No pixel types in PIXELS.DEF: the first section must be TYPE 0;\n%s",
                    lf_line_ends ? "PIXELS.DEF has LF line ends, but its section headers need CR "
                                   "LF: save it with CR LF (DOS) line ends (unix2dos "
                                   "PIXELS.DEF).\n"
                                 : "");
    }
}

void run_startup(const std::vector<std::string>& words) {
    check_free_memory();

    build_row_offsets();
    build_trig_tables();

    startup.situation_letter = 'S';
    startup.restore_at_start = false;
    loop.frame_key = -1;

    // The large tables are static arrays of this program, zeroed by
    // reset_program_state, so nothing is allocated here.

    read_command_line(words);
    read_definition_header();
    // Temporary files of saves that were killed before they ended; a
    // running save keeps its own.
    remove_stale_save_files();

    place_pixels();
    start_keyboard_flags = keyboard_flags();
    compile_all_definitions(world.type_count, world.model_count);

    if (!startup.restore_at_start) {
        // A new universe starts with every shift and lock state off.
        set_keyboard_flags(0);
        lay_out_objects();
    }

    set_graphics_mode();
    build_palette(0);

    // A single word names a situation to return to at once: no title then.
    if (words.size() != 1) {
        run_title_screen(startup.author_name);
    }

    if (startup.restore_at_start) {
        std::string reason = check_situation_file(startup.situation_letter);
        if (!reason.empty()) {
            fatal_error(FatalScreen::kLeaveGraphics, 1, "\nCan't restore %s: %s\n",
                        situation_file_name(startup.situation_letter).c_str(), reason.c_str());
        }
        restore_situation(startup.situation_letter);
    } else {
        set_viewer_position(world.viewer.x, world.viewer.y, kNewUniverseViewerZ);
        fade_until_input();
    }
}

void reset_startup_state() {
    startup = StartupState{};
    startup.situation_letter = 'S';
}
