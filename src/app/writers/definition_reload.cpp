// Compiling definitions again, keeping the last good ones.
#include "app/writers/definition_reload.h"

bool recompile_definition(int16_t slot, int entry, const DefinitionTables& before) {
    defs.cache_count = static_cast<uint8_t>(entry);
    // A problem, or no file, leaves the entry unfilled.
    bool good = compile_definition(slot);
    for (int i = 0; good && i < defs.cache_length[entry]; ++i) {
        good = !stored_step_refused(entry * kEntryElements + i);
    }
    if (!good) {
        copy_slot_properties(defs, before, slot);
    }
    return good;
}

DefinitionProblemText definition_problem(const CheckReport& report, int slot) {
    const std::string name = definition_section_name(slot);
    const CheckDiagnostic* chosen = nullptr;
    for (const CheckDiagnostic& d : report.diagnostics) {
        // Check names the definition as "TYPE n" followed by a space or at
        // the end of the message.
        const bool ours =
            d.message.find(name + " ") != std::string::npos ||
            (d.message.size() >= name.size() &&
             d.message.compare(d.message.size() - name.size(), name.size(), name) == 0);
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
    for (size_t i = 0; i < text.size(); i += chars) {
        lines.push_back(text.substr(i, chars));
    }
    return lines;
}
