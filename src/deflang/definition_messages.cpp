// A definition problem in check's words.
#include "deflang/definition_messages.h"

#include "deflang/elements.h"
#include "platform/system.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

// Slots up to 249 are types and carry their own number. From 250 on, the number written in the
// file is the slot minus 250, the same offset compile_definition uses to build its header. It
// differs from kFirstModelSlot, which counts the three built-in models: slot 253 is "MODEL 3" in
// the file but model 6 in the tables.
std::string definition_section_name(int slot) {
    if (slot < 0) {
        return "the file's header";
    }
    if (slot <= 249) {
        return "TYPE " + std::to_string(slot);
    }
    return "MODEL " + std::to_string(slot - 250);
}

std::string printable_text(const std::string& text) {
    return escaped_text(text, true);
}

std::string definition_problem_message(const DefinitionDiagnostic& d) {
    // The header belongs to no section and has no element number, so it is answered before `where`
    // is built.
    if (d.slot < 0 && d.problem == DefinitionProblem::kMissingParameter) {
        return "';' too early: SEED = n; and AUTHOR = name; need their '='";
    }
    const std::string where =
        "element " + std::to_string(d.element) + " of " + definition_section_name(d.slot);
    switch (d.problem) {
    case DefinitionProblem::kUnknownKeyword:
        return "unknown keyword \"" + d.text + "\": " + where;
    case DefinitionProblem::kMissingParameter: {
        // Tested ahead of the row's number count, because what is missing here is a name.
        if (d.keyword == kAssociatedFile) {
            return "ASSOCIATEDFILE needs a name before its ';': " + where;
        }
        const Keyword* row = keyword_row(d.keyword);
        if (row == nullptr || row->numbers == 0) {
            return "missing parameter: the ';' comes too early: " + where;
        }
        return std::string("missing parameter: ") + row->name + " takes " +
               std::to_string(row->numbers) + " numbers, the ';' comes after " +
               std::to_string(d.numbers_read) + ": " + where;
    }
    // compile_elements tests for a full entry before it reads the next keyword. With 120 elements
    // stored, even a following ENDPIXEL is never reached, so 119 is the most a section can hold.
    case DefinitionProblem::kTooLong:
        return "definition too long: " + definition_section_name(d.slot) +
               " reaches 120 elements, at most 119 are kept (DETAIL, COLLISION and FORBIDDEN "
               "count too; DOCK, TOTALMASS and ASSOCIATEDFILE do not)";
    case DefinitionProblem::kGridTooFine:
    default:
        return "GRID too fine: at most " +
               std::to_string(static_cast<int>(keyword_table[kGrid].count_limit)) +
               " cells a side: " + where;
    }
}

// Gives the offsets of the types in number order, then those of the models, so the result need not
// ascend. Each kind stops at its first absent number: with TYPE 0, 1 and 3 in the file, only 0 and
// 1 are found. A header must match to the byte, including one space and the CR LF.
std::vector<long> found_section_headers(const std::string& bytes) {
    std::vector<long> found;
    for (const auto& [word, limit] : {std::pair<const char*, int>{"TYPE", 250}, {"MODEL", 400}}) {
        for (int k = 0; k < limit; ++k) {
            const size_t at = bytes.find(std::string(word) + " " + std::to_string(k) + ";\r\n");
            if (at == std::string::npos) {
                break;
            }
            found.push_back(static_cast<long>(at));
        }
    }
    return found;
}

// Takes one character at a time and is true only at the ';' that closes an ENDPIXEL. Blanks and
// control characters are skipped and letters raised to capitals, so "end pixel;" counts too. After
// a comma the characters are parameters and are ignored until the next ';' resets the state.
bool EndpixelScan::ends_section(unsigned char c) {
    if (c < 33 || c > 127) {
        return false;
    }
    if (c == ';') {
        const bool end = !in_numbers && keyword == "ENDPIXEL";
        keyword.clear();
        in_numbers = false;
        return end;
    }
    if (c == ',') {
        // A ninth character is still stored, which is what makes "ENDPIXELS" differ from ENDPIXEL.
        in_numbers = true;
    } else if (!in_numbers && keyword.size() <= 8) {
        // Longer than ENDPIXEL: never it, whatever follows.
        keyword += static_cast<char>(std::toupper(c));
    }
    return false;
}

// Scans from the line after the header up to `next`, or to the end of the bytes when `next` is
// negative. A header without a line end leaves nothing to scan and gives false.
bool section_has_endpixel(const std::string& bytes, long begun, long next) {
    const size_t end = next < 0 ? bytes.size() : static_cast<size_t>(next);
    const size_t header_end = bytes.find('\n', static_cast<size_t>(std::max(begun, 0L)));
    EndpixelScan scan;
    for (size_t i = header_end == std::string::npos ? end : header_end + 1; i < end; ++i) {
        if (scan.ends_section(static_cast<unsigned char>(bytes[i]))) {
            return true;
        }
    }
    return false;
}

// The order of the cases matters: an absent section first, then a missing ENDPIXEL, and only then
// a keyword that is really unknown. The last field is false for that final case alone.
UnknownKeywordReport unknown_keyword_report(const DefinitionDiagnostic& d, long begun, long next,
                                            bool has_endpixel, int begun_line, int next_line) {
    const std::string name = definition_section_name(d.slot);
    const std::string& t = d.text;
    if (begun < 0) {
        return {d.offset, name + " is not in the file", true};
    }
    if (!has_endpixel) {
        // No ENDPIXEL before the next header: the section's elements end
        // where the reader met something that is no keyword.
        const std::string begun_at =
            " (the section begins at line " + std::to_string(begun_line) + ")";
        // An empty keyword means the reader met the end of the file; the report points back to the
        // section's header instead of there.
        if (t.empty()) {
            return {begun, "ENDPIXEL missing: " + name + " runs to the end of the file" + begun_at,
                    true};
        }
        if (next >= 0 && d.offset >= next) {
            return {d.offset,
                    "ENDPIXEL missing: " + name + " runs into the next section header" + begun_at,
                    true};
        }
        const std::string cut = t.size() > 24 ? t.substr(0, 24) + "..." : t;
        return {d.offset,
                "ENDPIXEL missing: " + name + " has no ENDPIXEL; before " +
                    (next >= 0 ? "the next section header, at line " + std::to_string(next_line)
                               : std::string("the end of the file")) +
                    ", and the text here (read as \"" + cut +
                    "\") is not a keyword: end the section with ENDPIXEL; before it" + begun_at,
                true};
    }
    // A near miss first: "DOTTED ELLIPSE" is a DOTTEDELLIPSE, not a comment
    // run into an ELLIPSE.
    std::string hint = keyword_suggestion(t);
    if (hint.empty()) {
        // Looks for a keyword that the text ends with and is longer than. The loop does not break,
        // so when several fit, the last in the table gives the hint.
        for (int k = 1; k < kKeywordCount; ++k) {
            const std::string kw = keyword_table[k].name;
            if (t.size() > kw.size() && t.compare(t.size() - kw.size(), kw.size(), kw) == 0) {
                hint = " (the text after the last ';' runs into " + kw +
                       ": a comment may stand only outside the sections)";
            }
        }
    }
    return {d.offset, definition_problem_message(d) + hint, false};
}

std::string zero_step_message(const char* keyword, int step, int element, int slot) {
    return std::string("zero step: number ") + std::to_string(step) + " of " + keyword +
           " must be above 0, the program stops when it draws it: element " +
           std::to_string(element) + " of " + definition_section_name(slot);
}

// The first two problems lie at one parameter or keyword; the others concern the element as a
// whole and point to its keyword.
long definition_problem_offset(const DefinitionDiagnostic& d) {
    switch (d.problem) {
    case DefinitionProblem::kUnknownKeyword:
    case DefinitionProblem::kMissingParameter:
        return d.offset;
    case DefinitionProblem::kTooLong:
    case DefinitionProblem::kGridTooFine:
    default:
        return d.element_start;
    }
}

// The optimal string alignment distance: insertions, deletions, changes and
// swaps of two neighbours, each one step.
static int edit_distance(const std::string& a, const std::string& b) {
    const size_t n = a.size();
    const size_t m = b.size();
    // d[i][j] is the distance between the first i characters of a and the first j of b; the
    // borders are plain deletions and insertions.
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    for (size_t i = 0; i <= n; ++i) {
        d[i][0] = static_cast<int>(i);
    }
    for (size_t j = 0; j <= m; ++j) {
        d[0][j] = static_cast<int>(j);
    }
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            const int change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // For "WAEV" against "WAVE" the last two letters cross, so the cost is d[2][2] + 1 = 1
            // where two changes would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[n][m];
}

// Gives the single closest keyword within the allowance, or nullptr when there is none or two are
// equally close. The comparison respects case.
const char* nearest_keyword(const std::string& word) {
    if (word.empty()) {
        return nullptr;
    }
    // One slip in a short word, two from eight letters on: more would make
    // any short word a near miss of some keyword.
    const int allowed = word.size() >= 8 ? 2 : 1;
    const char* best = nullptr;
    // Starting one above the allowance keeps farther keywords from becoming `best`. One at exactly
    // that distance sets `tie`, which does no harm: `best` is still null, and a closer keyword
    // clears it.
    int best_distance = allowed + 1;
    bool tie = false;
    for (const Keyword& k : keyword_table) {
        if (k.name[0] == '\0') {
            continue;
        }
        const int distance = edit_distance(word, k.name);
        if (distance == 0) {
            return nullptr; // the keyword itself: nothing to suggest
        }
        if (distance < best_distance) {
            best = k.name;
            best_distance = distance;
            tie = false;
        } else if (distance == best_distance) {
            tie = true;
        }
    }
    return tie ? nullptr : best;
}

std::string keyword_suggestion(const std::string& word) {
    const char* near = nearest_keyword(word);
    return near != nullptr ? std::string(" (did you mean ") + near + "?)" : std::string();
}
