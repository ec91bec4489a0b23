// check's reading pass: the file's header, its sections, and each element
// as the program's own compiler read it (the recording definition handler
// keeps them), with what the program makes of what it read.
#include "app/writers/check_checker.h"

#include "base/random.h"
#include "base/truncate.h"
#include "deflang/compiler.h"
#include "deflang/reader.h"
#include "platform/system.h"
#include "world/backdrop.h"
#include "world/model_roles.h"
#include "world/world.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace checker {

std::string printable(const std::string& text) {
    return printable_text(text);
}

namespace {

// A number as written by someone who means it: sign, digits, point,
// exponent, nothing else (the reader reads the longest such start and drops
// the rest; an empty text is 0).
bool whole_number_text(const std::string& t) {
    // Digits before and after the point count together, so "5.", ".5" and "-2.5E+3" pass, while
    // "", "+" and "." fail for want of a digit.
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        ++i;
    }
    size_t digits = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
        ++i;
        ++digits;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    // Only a capital E opens an exponent, and it needs at least one digit: "1.5E" fails here, and
    // "1e3" fails at the last test because the 'e' is left over.
    if (i < t.size() && t[i] == 'E') {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
            ++i;
        }
        size_t exponent = 0;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
            ++i;
            ++exponent;
        }
        if (exponent == 0) {
            return false;
        }
    }
    // Whatever the scan did not consume makes the text doubtful: "12abc" stops at index 2 of 5 and
    // is reported by compiled() with the value the reader takes from it.
    return i == t.size();
}

// The longest keyword inside `text`, or "".
std::string keyword_in(const std::string& text) {
    // Only a strictly longer match replaces the one found, so a keyword that contains another
    // keyword wins whatever their order in the table, and of two equally long ones the earlier in
    // the table stays.
    std::string found;
    for (int k = 0; k < kKeywordCount; ++k) {
        const std::string kw = keyword_table[k].name;
        if (text.find(kw) != std::string::npos && kw.size() > found.size()) {
            found = kw;
        }
    }
    return found;
}

} // namespace

std::string section_name(int slot) {
    return definition_section_name(slot);
}

// The text keeps its length, which sections() relies on: an index found in the lowered copy is
// used in the original line as well. The cast to unsigned char is needed because tolower is
// undefined for negative values, which bytes beyond ASCII may be in a plain char.
std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// The stream's default format keeps six significant digits, so 10000 stays "10000" and 0.5 stays
// "0.5", but 1234567 becomes "1.23457e+06". That is fit for messages, not for writing a value
// back.
std::string number_text(double v) {
    std::ostringstream text;
    text << v;
    return text.str();
}

// A true result means the error has already been added, at the NUL byte itself, so the caller must
// leave out its own "missing" message. A negative `at` stands for a text that is nowhere in the
// file, and then nothing can be hidden.
bool Checker::hidden_by_nul(const std::string& text, long at) {
    if (at < 0) {
        return false;
    }
    // The program searches the file in windows of kSearchWindow bytes,
    // each as a zero-terminated string: a NUL byte ends its window there.
    const long nul = file_.nul_before(at, kSearchWindow);
    if (nul < 0) {
        return false;
    }
    add(true, nul,
        "a NUL byte hides \"" + text + "\" (line " + std::to_string(line_of(at)) +
            ") from the program: it searches the file as text, and a zero byte ends the text "
            "before it (remove the NUL byte)");
    return true;
}

// Each entry is searched for separately, so a missing SEED does not keep AUTHOR from being
// checked. An exception from the reader does: it leaves the try block, and only the problem it
// carries is added.
void Checker::header(const std::string& dir) {
    dir_ = dir;
    if (!open_definition_file()) {
        add(true, 0, "the file can't be read");
        return;
    }
    try {
        if (!find_in_definition_file("SEED")) {
            if (!hidden_by_nul("SEED", file_.find_text(0, "SEED"))) {
                add(true, 0, "SEED missing: the file needs SEED = n; with n from 0 to 65535");
            }
        } else {
            // The first read goes past the '=', the second leaves the text up to ';' in
            // reader.parameter_buffer. The flag is cleared between the two so that what the first
            // read left in it does not carry over into the second.
            read_parameter('=', -1);
            reader.end_of_element = false;
            read_parameter(';', -1);
            const std::string text = reader.parameter_buffer;
            const double value = parameter_value(text.c_str());
            const long at = reader.parameter_start;
            // At most five digits are let through, which still admits 65536 to 99999; the
            // comparison with 65535 below catches those. "00042" passes both tests.
            const bool digits_only =
                !text.empty() && text.size() <= 5 &&
                std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
            // The program keeps the low 16 bits of the truncated number.
            seed_random(truncate_to_16_bits(value));
            // Taken right after seeding, before anything else can draw a number and move the
            // generator on.
            seeded_random_ = random_state();
            // For 70000 the text has only digits, but the value is too large: the message names
            // 70000 - 65536 = 4464 as the seed in use. The cast to uint16_t makes the number print
            // without a sign.
            if (!digits_only || value > 65535) {
                add(false, at,
                    "SEED \"" + text +
                        "\" is not a whole number from 0 to 65535: the program uses " +
                        std::to_string(static_cast<uint16_t>(truncate_to_16_bits(value))));
            }
        }
        if (!find_in_definition_file("AUTHOR")) {
            if (!hidden_by_nul("AUTHOR", file_.find_text(0, "AUTHOR"))) {
                add(true, 0, "AUTHOR missing: the file needs AUTHOR = name;");
            }
        } else {
            reader.end_of_element = false;
            read_parameter('=', -1);
            reader.end_of_element = false;
            read_parameter(';', -1);
            const std::string name = reader.parameter_buffer;
            if (name.empty()) {
                add(false, reader.parameter_start, "AUTHOR is empty");
            } else if (name.size() > kTextCell) {
                add(false, reader.parameter_start,
                    "AUTHOR is " + std::to_string(name.size()) +
                        " characters long: the title shows the first 39");
            }
        }
    } catch (const DefinitionAbandoned& a) {
        // The problem becomes an ordinary error at the offset where reading stopped. As the
        // exception ends here, the file is closed below on this path too.
        add(true, a.diagnostic.offset, definition_problem_message(a.diagnostic));
    }
    close_definition_file();
}

// The sections the program finds (each header exactly "TYPE n;" or
// "MODEL n;" and CR LF, numbered from 0 without a gap), and every line that
// looks like a header but will not be found.
void Checker::sections() {
    // Stores the offset of each section found under its slot: types from slot 0, models from slot
    // 250, so MODEL 3 is slot 253. section_offset() and section_has_end() depend on these entries,
    // so both counts must run before the lines are examined.
    auto count = [&](const char* word, int limit, int base) {
        std::vector<long> offsets;
        const int k = count_definition_sections(word, limit, &offsets);
        for (int i = 0; i < k; ++i) {
            section_offsets_[base + i] = offsets[i];
        }
        return k;
    };
    const int types = count("TYPE", kMaxTypeSections, 0);
    const int models = count("MODEL", kMaxModelSections, 250);
    world.type_count = static_cast<int16_t>(types);
    // The built-in models come on top of those of the file, whereas the types are the file's
    // alone.
    world.model_count = static_cast<int16_t>(kBuiltInModels + models);

    const bool lf_only = file_.lf_only();
    if (lf_only) {
        add(true, 0,
            "the file has LF line ends: no section header is found, they need CR LF "
            "(save with DOS line ends, or unix2dos)");
    }
    bool first_type_hidden = false;
    // Lines that look like a header.
    file_.for_each_line([&](const FileLine& read) {
        const long start = read.start;
        const std::string& line = read.head;
        const bool has_lf = read.has_lf;
        const bool has_cr = read.has_cr;
        size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        // Lower case is used only to recognise a line that resembles a header. What the program
        // would accept is judged further down on `line`, which has its original letters.
        const std::string l = lower(line.substr(i));
        std::string word;
        if (l.rfind("type", 0) == 0) {
            word = "TYPE";
        } else if (l.rfind("model", 0) == 0) {
            word = "MODEL";
        } else {
            return;
        }
        size_t j = word.size();
        while (j < l.size() && (l[j] == ' ' || l[j] == '\t')) {
            ++j;
        }
        const size_t digits_at = j;
        while (j < l.size() && std::isdigit(static_cast<unsigned char>(l[j]))) {
            ++j;
        }
        // At most six digits are taken, so std::stoi below can't overflow an int. A word that
        // merely begins with "type" or "model", such as "types", has no digit here and is passed
        // over.
        if (j == digits_at || j - digits_at > 6) {
            return;
        }
        // Standing alone: behind the number only blanks and one ';'. Any
        // other text makes the line a note between sections, which the
        // program skips ("type 3: the ferris wheel").
        size_t k = j;
        while (k < l.size() && (l[k] == ' ' || l[k] == '\t')) {
            ++k;
        }
        if (k < l.size() && l[k] == ';') {
            ++k;
        }
        while (k < l.size() && (l[k] == ' ' || l[k] == '\t')) {
            ++k;
        }
        // A line whose head was cut can't be shown to stand alone, so it is treated like one with
        // other text behind the number.
        if (k != l.size() || read.cut) {
            return;
        }
        const int number = std::stoi(l.substr(digits_at, j - digits_at));
        const std::string exact = word + " " + std::to_string(number) + ";";
        const int limit = word == "TYPE" ? types : models;
        const int max = word == "TYPE" ? kMaxTypeSections : kMaxModelSections;
        std::string why;
        // The order of these tests matters. Once the word and the leading blanks are right, i is
        // 0, and the later tests can use word.size(), digits_at and j as indices into `line`
        // itself. Only the first difference is explained, but the message also gives the whole
        // header as it must be written.
        if (line.substr(i, word.size()) != word) {
            why = "the word must be upper case";
        } else if (i > 0) {
            why = "no blank may stand before it";
        } else if (line.substr(word.size(), digits_at - word.size()) != " ") {
            why = "exactly one blank must stand between the word and the number";
        } else if (line.substr(j) != ";") {
            why = line.find(';', i + j) == std::string::npos
                      ? "the ';' is missing"
                      : "no blank may stand between the number and ';', nor behind the ';'";
        } else if (line.substr(digits_at, j - digits_at) != std::to_string(number)) {
            // "TYPE 007;" gives number 7, whose text "7" differs from "007".
            why = "the number must be written without leading zeros";
        } else if (!has_cr || !has_lf) {
            if (lf_only) {
                return; // said once for the whole file
            }
            why = "the line must end in CR LF";
        }
        const std::string name = word + " " + std::to_string(number);
        if (!why.empty()) {
            add(true, start + static_cast<long>(i),
                "section header \"" + line.substr(i) + "\" will not be found: " + why +
                    " (write \"" + exact + "\" and end the line in CR LF)");
            return;
        }
        // From here on the header is written exactly right, and what remains is whether its number
        // is reached. With TYPE 0, 1 and 3 in the file, `limit` is 2: TYPE 3 is reported as never
        // read because TYPE 2 is missing.
        const int slot = word == "TYPE" ? number : 250 + number;
        if (number >= max) {
            // Tested before `limit`, which can't exceed `max`: otherwise a number that is simply
            // too high would be put down to a gap in the numbering.
            add(false, start,
                name + " is beyond the last " + word + " the program reads (" +
                    std::to_string(max - 1) + ")");
        } else if (number == limit && hidden_by_nul(name + ";", start)) {
            // Said where the NUL byte is.
            first_type_hidden = first_type_hidden || (word == "TYPE" && number == 0);
        } else if (number >= limit) {
            add(true, start,
                name + " is never read: " + word + " " + std::to_string(limit) +
                    " is missing, and sections are read from 0 up to the first missing number");
        } else if (section_offset(slot) != start) {
            // The search kept one offset for this slot, so a correct header at another offset is a
            // repetition. With two "TYPE 1;" lines the second gets this warning, which gives the
            // line of the first.
            add(false, start,
                name + " appears again: only the first, at line " +
                    std::to_string(line_of(section_offset(slot))) + ", is read");
        }
    });
    const bool cr_only = file_.cr_only();
    if (types == 0 && cr_only) {
        add(true, 0,
            "no pixel types: the file has CR line ends alone, and section headers need CR LF "
            "(save with DOS line ends)");
    } else if (types == 0 && !lf_only && !first_type_hidden) {
        // Left out when TYPE 0 stands in the file behind a NUL byte, or when the line ends were
        // already blamed, so that one cause does not give two errors.
        add(true, 0, "no pixel types: the first section must be \"TYPE 0;\"");
    }
    // The program reads 250 types and 400 models; only a section beyond
    // them is lost.
    std::vector<long> beyond;
    // The first count stops at the limit and can't tell a full file from an overfull one. Counting
    // again with room for one more settles it, and the last offset is then that of the first
    // section lost.
    if (types == kMaxTypeSections &&
        count_definition_sections("TYPE", kMaxTypeSections + 1, &beyond) > kMaxTypeSections) {
        add(false, beyond.back(),
            "more than 250 pixel types: TYPE 250 and those after it are not read");
    }
    beyond.clear();
    if (models == kMaxModelSections &&
        count_definition_sections("MODEL", kMaxModelSections + 1, &beyond) > kMaxModelSections) {
        add(false, beyond.back(),
            "more than 400 object models: MODEL 400 and those after it are not read");
    }
}

bool Checker::section_has_end(int slot, long* next) const {
    // The section ends at the nearest header with a larger offset, whatever its number or kind,
    // since sections may stand in any order in the file. *next stays -1 for the last one, which
    // runs to the end of the file. The caller gets *next whether or not an end is found.
    const long begun = section_offset(slot);
    *next = -1;
    for (const auto& [other, at] : section_offsets_) {
        if (at > begun && (*next < 0 || at < *next)) {
            *next = at;
        }
    }
    const long end = *next < 0 ? static_cast<long>(file_.size()) : *next;
    // The scan starts behind the header's line feed. When there is none, `at` starts at `end`,
    // nothing is read and the answer is false.
    const long header_end = file_.find_byte(begun, [](unsigned char c) { return c == '\n'; });
    EndpixelScan scan;
    constexpr size_t kPart = 65536;
    // The file is read in parts of 64 KiB, and `scan` lives outside the loop so that its state
    // carries over a boundary: an end mark split between two parts is still seen. The last part is
    // shortened to stop at the next header.
    for (long at = header_end < 0 ? end : header_end + 1; at < end;
         at += static_cast<long>(kPart)) {
        const std::string part = file_.read(at, std::min<size_t>(kPart, end - at));
        if (part.empty()) {
            break;
        }
        for (const char ch : part) {
            if (scan.ends_section(static_cast<unsigned char>(ch))) {
                return true;
            }
        }
    }
    return false;
}

// Turns one problem of the recording handler into an error. The result is false only when the
// section lacks its ENDPIXEL, because what was read from there on may belong to the next section.
bool Checker::diagnose(const DefinitionDiagnostic& d) {
    const std::string where =
        "element " + std::to_string(d.element) + " of " + section_name(d.slot);
    switch (d.problem) {
    case DefinitionProblem::kUnknownKeyword: {
        const long begun = section_offset(d.slot);
        long next = -1;
        // section_has_end() must run before the report is built, as it also fills `next`. A last
        // section has no next header, and 0 is passed as its line.
        const bool has_end = section_has_end(d.slot, &next);
        const UnknownKeywordReport r = unknown_keyword_report(
            d, begun, next, has_end, line_of(begun), next >= 0 ? line_of(next) : 0);
        add(true, r.offset, r.message);
        if (r.endpixel_missing) {
            return false;
        }
        break;
    }
    case DefinitionProblem::kMissingParameter:
    case DefinitionProblem::kTooLong:
    case DefinitionProblem::kGridTooFine:
        add(true, definition_problem_offset(d), definition_problem_message(d));
        break;
    }
    return true;
}

void Checker::panorama(const CheckedElement& el, int slot) {
    // Eight characters at most of the name count; the rest is ignored here and in the messages.
    const std::string name = el.rest.substr(0, 8);
    if (name.empty()) {
        return;
    }
    // The largest read: a view's 64000 bytes from the farthest offset.
    uint32_t farthest = 0;
    // Each whole degree of pitch and yaw is tried, 360 x 360 = 129600 offsets, and the largest
    // plus one view gives the size the file must have. This follows panorama_offset() itself, so
    // it stays right if that function changes.
    for (int pitch = 0; pitch < 360; ++pitch) {
        for (int yaw = 0; yaw < 360; ++yaw) {
            farthest = std::max(
                farthest, panorama_offset(static_cast<int16_t>(pitch), static_cast<int16_t>(yaw)));
        }
    }
    const uintmax_t needed = farthest + 64000u;
    const std::string wanted = lower(name + ".atm");
    std::error_code ec;
    // Names are compared in lower case, so "SKY.ATM" serves for "sky" on a file system that tells
    // case apart. A directory that can't be opened gives an empty loop through `ec`, and the
    // panorama is then reported as missing.
    for (const auto& entry : fs::directory_iterator(dir_.empty() ? "." : dir_, ec)) {
        if (lower(entry.path().filename().string()) != wanted) {
            continue;
        }
        // Something other than a regular file, such as a directory of that name, counts as 0 bytes
        // and is reported as too short.
        const uintmax_t size = entry.is_regular_file(ec) ? entry.file_size(ec) : 0;
        if (size < needed) {
            add(true, el.rest_start,
                "panorama " + entry.path().filename().string() + " has " + std::to_string(size) +
                    " bytes, the program reads up to " + std::to_string(needed) + ": " +
                    section_name(slot));
        }
        return;
    }
    add(true, el.rest_start,
        "panorama " + name + ".atm is missing (looked for beside the file): " + section_name(slot));
}

// Goes through the recorded elements in file order. A non-negative `until` is an offset at which
// to stop, for a section whose reading ran on into the next; the properties are then not judged,
// since they may come from elements that are not this section's.
void Checker::compiled(int slot, long until) {
    const std::vector<CheckedElement> elements = definition_problems.record.elements;
    int details = 0;
    bool past_levels_said = false;
    for (const CheckedElement& el : elements) {
        if (until >= 0 && el.start >= until) {
            break;
        }
        // A DETAIL only counts. Of the other elements, the first one stored after the fourth
        // DETAIL gets the warning, and past_levels_said keeps those behind it silent.
        if (el.keyword == kDetail) {
            ++details;
        } else if (details >= 4 && el.position >= 0 && !past_levels_said) {
            // The levels 3, 2, 1 and 0 each end at one DETAIL, in that order.
            past_levels_said = true;
            add(false, el.start,
                std::string(keyword_table[el.keyword].name) + " comes after the fourth DETAIL: " +
                    "it is drawn at no level of detail, nor is anything after it (each of the "
                    "levels 3, 2, 1 and 0 ends at one DETAIL): element " +
                    std::to_string(el.element) + " of " + section_name(slot));
        }
        const std::string where =
            "element " + std::to_string(el.element) + " of " + section_name(slot);
        const char* name = keyword_table[el.keyword].name;
        // For ASSOCIATEDFILE and TEXT the text in `rest` is the name or the words themselves, so
        // both leave the loop step before the tests that treat `rest` as surplus.
        if (el.keyword == kAssociatedFile) {
            // A type's name is its panorama; a model's names its role.
            if (slot <= 249) {
                panorama(el, slot);
            } else {
                role(el, where);
            }
            continue;
        }
        if (el.keyword == kText) {
            text_element(el, where);
            continue;
        }
        bool swallowed_in_number = false;
        for (size_t n = 0; n < el.numbers.size(); ++n) {
            const std::string& text = el.numbers[n];
            if (whole_number_text(text)) {
                continue;
            }
            // A keyword inside a number means that a ';' was left out and the next element was
            // read into this one. Without a keyword the number is only badly written, and the
            // message shows the value it was read as.
            std::string swallowed = keyword_in(text);
            std::ostringstream value;
            value << parameter_value(text.c_str());
            if (!swallowed.empty()) {
                swallowed_in_number = true;
                add(false, el.number_starts[n],
                    std::string("';' missing? number ") + std::to_string(n + 1) + " of " + name +
                        " is \"" + text + "\": the " + swallowed +
                        " behind it is read as part of this element and dropped: " + where);
            } else {
                add(false, el.number_starts[n],
                    std::string("number ") + std::to_string(n + 1) + " of " + name + " is \"" +
                        text + "\", read as " + value.str() + ": " + where);
            }
        }
        // Skipped when a number already held a swallowed keyword: the surplus then comes from the
        // same missing ';', and a second warning would say the same again.
        if (!el.rest.empty() && !swallowed_in_number) {
            // A keyword in the surplus: the ';' of this element is missing and
            // the next element was read as part of it.
            const std::string swallowed = keyword_in(el.rest);
            if (!swallowed.empty()) {
                add(false, el.rest_start,
                    std::string("';' missing? \"") + el.rest + "\" after the numbers of " + name +
                        " is dropped, and the " + swallowed + " in it with it: " + where);
            } else {
                add(false, el.rest_start,
                    std::string("\"") + el.rest + "\" after the " +
                        std::to_string(keyword_table[el.keyword].numbers) + " numbers of " + name +
                        " is ignored: " + where);
            }
        }
        const Keyword& row = keyword_table[el.keyword];
        // row.plane counts the element's numbers from 1, hence the - 1 for number_starts. When the
        // element has fewer numbers than that, there is no place to point at and the warning goes
        // to the start of the element.
        if (el.position >= 0 && !stored_plane_chosen(el.position)) {
            add(false,
                el.number_starts.size() >= static_cast<size_t>(row.plane)
                    ? el.number_starts[row.plane - 1]
                    : el.start,
                std::string("plane ") + number_text(element_number(el.position, row.plane)) +
                    " of " + name + " is not " + (row.plane_exact ? "exactly " : "") +
                    "0, 1 or 2: " +
                    (row.plane_miss == PlaneMiss::kOtherPlane ? "it is drawn in another plane"
                                                              : "nothing is drawn") +
                    ": " + where);
        }
        // This is an error where the plane is a warning, because the interpreter stops at such a
        // step instead of drawing something else.
        if (el.position >= 0 && stored_step_refused(el.position)) {
            add(true, el.start, zero_step_message(name, row.step, el.element, slot));
        }
    }
    if (until < 0) {
        properties(slot, elements);
    }
}

// What the slot's properties make of it, once its elements are read.
void Checker::properties(int slot, const std::vector<CheckedElement>& elements) {
    if (slot > 249) {
        return;
    }
    // Both places start at the section's header, for a property the section leaves out. Each later
    // element of the same kind overwrites the place, so a message points at the last one.
    long mass_at = section_offset(slot);
    long dock_at = mass_at;
    for (const CheckedElement& el : elements) {
        if (el.keyword == kTotalMass && !el.number_starts.empty()) {
            mass_at = el.number_starts[0];
        } else if (el.keyword == kDock) {
            dock_at = el.start;
        }
    }
    // Drawn in full only nearer than the total mass; farther, a point as
    // bright as the mass in thousands.
    if (!(defs.total_mass[slot] > 0)) {
        // The test is written as "not above 0" so that a NaN is caught along with 0 and negative
        // masses.
        add(false, mass_at,
            "TOTALMASS " + number_text(defs.total_mass[slot]) + " makes " + section_name(slot) +
                " invisible: it is drawn in full only nearer than its total mass, and its far "
                "point is as bright as the mass in thousands (give it the distance it is seen "
                "from, 10000 when left out)");
    }
    // The pilot climbs out at the docking point; a box there that he can't
    // step onto (more than 70 up or down) or may not enter keeps him from
    // taking a step.
    const double x = defs.dock_x[slot];
    const double feet = defs.dock_y[slot];
    const double z = defs.dock_z[slot];
    for (const CheckedElement& el : elements) {
        const Keyword& row = keyword_table[el.keyword];
        if (row.collision == 0 || el.position < 0) {
            continue;
        }
        // Numbers 1 to 3 are the centre of the box and 4 to 6 its half sizes, whose sign is
        // dropped. A box from x = 10 with half size -5 therefore covers 5 to 15.
        double c[3];
        double h[3];
        for (int i = 0; i < 3; ++i) {
            c[i] = element_number(el.position, i + 1);
            h[i] = std::fabs(element_number(el.position, i + 4));
        }
        // Only x and z decide whether the point is within the box, and a point exactly on an edge
        // is outside. Height is judged separately below.
        if (!(x > c[0] - h[0] && x < c[0] + h[0] && z > c[2] - h[2] && z < c[2] + h[2])) {
            continue;
        }
        // y grows downwards, so the top is the centre minus the half height. With the floor at y
        // 0, a box at y -50 with half height 50 has its top at -100, which is 100 away and more
        // than a step of 70; at y -20 with half height 20 it is 40 away and can be climbed.
        const double top = c[1] - h[1];
        std::string why;
        if (el.keyword == kForbidden) {
            // Height plays no part for this kind: standing within its x and z is enough.
            why = "walkers are kept out of it";
        } else if (el.keyword == kCollisionHigh && c[1] + h[1] < feet) {
            // The lower side, c[1] + h[1], is above the floor: at y -100 with half height 10 it
            // lies at -90, over a floor at 0. Only this kind of box can be passed beneath.
            continue; // walked under
        } else if (std::fabs(top - feet) > kMaxWalkerStep) {
            why = "its top (y " + number_text(top) + ") is more than " +
                  number_text(kMaxWalkerStep) + " from the floor at the docking point (y " +
                  number_text(feet) + "), more than a step";
        } else {
            continue;
        }
        add(false, dock_at,
            "the docking point (" + number_text(x) + ", " + number_text(feet) + ", " +
                number_text(z) + ") is inside the " + row.name + " box of element " +
                std::to_string(el.element) + ": " + why +
                ", so the pilot who climbs out can't take a step: " + section_name(slot));
    }
}

// A TEXT's words as the file has them and as they are drawn.
void Checker::text_element(const CheckedElement& el, const std::string& where) {
    // The words are what stands behind the last number's ',' up to the ';'
    // (looked for within kTextSpan bytes: a TEXT's words are short).
    constexpr size_t kTextSpan = 65536;
    // The raw bytes are read again from the file because el.rest holds only what the reader kept,
    // and the characters it dropped are the ones to be reported.
    const long first = el.number_starts.empty() ? el.start : el.number_starts.back();
    const std::string span = file_.read(first, kTextSpan);
    const size_t from = span.find_first_of(",;");
    // The search starts at the last number, so the first ',' or ';' shows whether words follow it.
    // A ';' means that the element ends there.
    if (from == std::string::npos || span[from] == ';' || el.rest.empty()) {
        const std::string last = el.numbers.empty() ? "" : el.numbers.back();
        add(false, el.start,
            "TEXT has no words: it draws its last number (\"" + last +
                "\") instead; put the words after the seventh number: " + where);
        return;
    }
    // When no ';' lies within the span, find gives npos and the minimum makes the end of the span
    // the limit.
    const size_t to = std::min(span.find(';', from + 1), span.size());
    // Bytes the reader skips between the words: blanks and line ends
    // (write _ for a blank), and every byte beyond ASCII (accented letters).
    size_t last_of_all = std::string::npos; // the last byte the reader keeps
    // The last kept byte has to be known beforehand: the second pass can only then tell a blank
    // between words from one after the last word.
    for (size_t i = from + 1; i < to; ++i) {
        const unsigned char c = static_cast<unsigned char>(span[i]);
        if (c >= 33 && c <= 127) {
            last_of_all = i;
        }
    }
    long first_skipped = -1;
    std::string skipped;
    size_t last_kept = std::string::npos;
    for (size_t i = from + 1; i < to; ++i) {
        const unsigned char c = static_cast<unsigned char>(span[i]);
        if (c >= 33 && c <= 127) {
            last_kept = i;
            continue;
        }
        const bool inside = last_kept != std::string::npos;
        const bool kept_later = last_of_all != std::string::npos && last_of_all > i;
        // Bytes beyond ASCII are a loss wherever they stand. Blanks, line ends and control bytes
        // count only with a kept byte on both sides, so " AB " loses nothing while "A B" does.
        if (c > 127 || (inside && kept_later)) {
            if (first_skipped < 0) {
                first_skipped = first + static_cast<long>(i);
            }
            if (c > 127) {
                skipped += span[i];
            } else if (skipped.find(' ') == std::string::npos) {
                // One ' ' stands for all the blanks skipped, however many and of whatever kind,
                // which the size test below relies on.
                skipped += ' ';
            }
        }
    }
    if (first_skipped >= 0) {
        const bool blanks = skipped.find(' ') != std::string::npos;
        // Tells whether anything but that one ' ' was collected. "A B" gives size 1 with blanks,
        // so only blanks are named; an accented letter of two bytes gives size 2 without blanks,
        // so only the bytes beyond ASCII are.
        const bool beyond = skipped.size() > (blanks ? 1u : 0u);
        add(false, first_skipped,
            std::string("TEXT loses characters: the reader skips ") +
                (beyond ? "bytes beyond ASCII (accented letters: the font has A to Z, digits "
                          "and signs only)"
                        : "") +
                (beyond && blanks ? " and " : "") +
                (blanks ? "blanks between the words (write _ for a blank)" : "") + ", so \"" +
                el.rest + "\" is drawn: " + where);
    }
    std::string lacking;
    bool literal_d = false;
    for (size_t i = 0; i < el.rest.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(el.rest[i]);
        // "%d" and "%%" are stepped over as pairs. Otherwise the 'd', which is 100 and so above
        // 96, would be listed among the characters the font lacks.
        if (c == '%' && i + 1 < el.rest.size() &&
            (el.rest[i + 1] == 'd' || el.rest[i + 1] == '%')) {
            ++i;
            continue;
        }
        if (c == '%' && i + 1 < el.rest.size() && el.rest[i + 1] == 'D') {
            literal_d = true;
        }
        // The font covers codes 32 to 96, so lower-case letters are lacking too. Each character is
        // listed once: "hello" gives "helo".
        if ((c < 32 || c > 96) && lacking.find(static_cast<char>(c)) == std::string::npos) {
            lacking += static_cast<char>(c);
        }
    }
    if (literal_d) {
        add(false, el.rest_start + static_cast<long>(el.rest.find("%D")),
            "TEXT has %D, drawn as it stands: the pixel's number is %d, with a lower-case d: " +
                where);
    }
    if (!lacking.empty()) {
        add(false, el.rest_start,
            "TEXT has characters the font lacks, drawn as blanks: \"" + lacking + "\": " + where);
    }
    if (el.rest.size() > kTextCell) {
        add(false, el.rest_start,
            "TEXT is " + std::to_string(el.rest.size()) +
                " characters long, only the first 39 are kept: " + where);
    }
}

// A model's ASSOCIATEDFILE: the role it gives, by the start of its name.
void Checker::role(const CheckedElement& el, const std::string& where) {
    // As with a panorama, no more than the first eight characters are looked at, and the message
    // shows the name in that shortened form.
    const std::string name = el.rest.substr(0, 8);
    if (name_gives_a_role(name.c_str())) {
        return;
    }
    add(false, el.rest_start,
        "ASSOCIATEDFILE \"" + name +
            "\" is no role: a model's name gives it one when it begins with " + kMagnifierRole +
            ", " + kBombRole + ", " + kNoteRole + kUprightNote + " or " + kNoteRole + kFlatNote +
            ", and this model has none: " + where);
}

} // namespace checker
