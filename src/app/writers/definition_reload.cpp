// Compiling definitions again, keeping the last good ones.
#include "app/writers/definition_reload.h"

#include "platform/files.h"
#include "render/font.h"

#include <algorithm>
#include <sys/stat.h>

bool recompile_definition(int16_t slot, int entry, const DefinitionTables& before) {
    // compile_definition fills the entry at cache_count, so setting the count to `entry` directs
    // the result there.
    defs.cache_count = static_cast<uint8_t>(entry);
    // A problem, or no file, leaves the entry unfilled.
    bool good = compile_definition(slot);
    for (int i = 0; good && i < defs.cache_length[entry]; ++i) {
        // Elements of an entry lie together from entry * kEntryElements on. One refused step is
        // enough to reject the definition, and the loop ends there.
        good = !stored_step_refused(entry * kEntryElements + i);
    }
    if (!good) {
        // Compiling may already have changed the slot's properties before it failed.
        copy_slot_properties(defs, before, slot);
    }
    return good;
}

bool names_definition(const std::string& message, int slot) {
    // Check names the definition as "TYPE n" followed by a space or at the
    // end of the message.
    const std::string name = definition_section_name(slot);
    // The character behind the name matters: "TYPE 1" must not match in "element 3 of TYPE 12".
    // The size test keeps the subtraction from wrapping on a message shorter than the name.
    return message.find(name + " ") != std::string::npos ||
           (message.size() >= name.size() &&
            message.compare(message.size() - name.size(), name.size(), name) == 0);
}

DefinitionProblemText definition_problem(const CheckReport& report, int slot) {
    const std::string name = definition_section_name(slot);
    const CheckDiagnostic* chosen = nullptr;
    for (const CheckDiagnostic& d : report.diagnostics) {
        const bool ours = names_definition(d.message, slot);
        // The first error is kept as a fallback; the first one naming the slot replaces it and
        // ends the search. Warnings are passed over.
        if (d.error && (ours || chosen == nullptr)) {
            chosen = &d;
            if (ours) {
                break;
            }
        }
    }
    if (chosen == nullptr) {
        return DefinitionProblemText{0, 0, name + " is not in the file"};
    }
    return DefinitionProblemText{chosen->line, chosen->column, chosen->message};
}

std::vector<std::string> text_lines(const std::string& text, size_t chars) {
    std::vector<std::string> lines;
    // `chars` must be above 0, or the loop would not advance. 85 characters cut at 38 give lines
    // of 38, 38 and 9; an empty text gives none.
    for (size_t i = 0; i < text.size(); i += chars) {
        lines.push_back(text.substr(i, chars));
    }
    return lines;
}

std::string watched_file_problem(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        return "";
    }
    if (!S_ISREG(st.st_mode)) {
        return path + " is " + kind_of_file(st.st_mode) + ", not a file";
    }
    if (static_cast<unsigned long long>(st.st_size) > kLargestWatchedFile) {
        return path + " is larger than " + size_in_words(kLargestWatchedFile);
    }
    return "";
}

std::vector<std::string> message_lines(const std::string& text, size_t more) {
    std::vector<std::string> lines = text_lines(text, kMessageChars);
    const size_t room = more > 0 ? kMessageLines - 1 : kMessageLines;
    // The minimum keeps resize from adding empty lines. A text of 200 characters makes 6 lines,
    // cut to 5, or to 4 and "(3 more)" when `more` is 3.
    lines.resize(std::min(lines.size(), room));
    if (more > 0) {
        lines.push_back("(" + std::to_string(more) + " more)");
    }
    return lines;
}

std::vector<OverlaySegment> message_segments(const std::vector<std::string>& lines) {
    std::vector<OverlaySegment> segments;
    for (size_t i = 0; i < lines.size(); ++i) {
        append_flat_text_segments(kMessageColumn,
                                  kMessageRow + static_cast<int>(i) * kMessageSpacing, lines[i],
                                  kMessageChars, segments);
    }
    return segments;
}
