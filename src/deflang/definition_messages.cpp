// A definition problem in check's words.
#include "deflang/definition_messages.h"

#include "deflang/elements.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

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
    std::string out;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 32 || c > 126) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out;
}

KeywordMiss keyword_miss(const std::string& t, bool only_skipped_bytes_follow) {
    if (t.empty() && only_skipped_bytes_follow) {
        return KeywordMiss::kRunsToTheEnd;
    }
    const auto header = [&t](const char* word) {
        const size_t n = std::strlen(word);
        return t.rfind(word, 0) == 0 && t.size() > n &&
               std::isdigit(static_cast<unsigned char>(t[n]));
    };
    return header("TYPE") || header("MODEL") ? KeywordMiss::kRunsIntoAHeader
                                             : KeywordMiss::kUnknown;
}

std::string definition_problem_message(const DefinitionDiagnostic& d, KeywordMiss miss) {
    if (d.slot < 0 && d.problem == DefinitionProblem::kMissingParameter) {
        return "';' too early: SEED = n; and AUTHOR = name; need their '='";
    }
    const std::string where =
        "element " + std::to_string(d.element) + " of " + definition_section_name(d.slot);
    switch (d.problem) {
    case DefinitionProblem::kUnknownKeyword:
        if (miss == KeywordMiss::kRunsToTheEnd) {
            return "ENDPIXEL missing: " + definition_section_name(d.slot) +
                   " runs to the end of the file";
        }
        if (miss == KeywordMiss::kRunsIntoAHeader) {
            return "ENDPIXEL missing: " + definition_section_name(d.slot) +
                   " runs into the next section header";
        }
        return "unknown keyword \"" + d.text + "\": " + where;
    case DefinitionProblem::kMissingParameter: {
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

std::string zero_step_message(const char* keyword, int step, int element, int slot) {
    return std::string("zero step: number ") + std::to_string(step) + " of " + keyword +
           " must be above 0, the program stops when it draws it: element " +
           std::to_string(element) + " of " + definition_section_name(slot);
}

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
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[n][m];
}

const char* nearest_keyword(const std::string& word) {
    if (word.empty()) {
        return nullptr;
    }
    // One slip in a short word, two from eight letters on: more would make
    // any short word a near miss of some keyword.
    const int allowed = word.size() >= 8 ? 2 : 1;
    const char* best = nullptr;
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
