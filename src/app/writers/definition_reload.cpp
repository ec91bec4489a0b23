// Compiling definitions again, keeping the last good ones.
#include "app/writers/definition_reload.h"

#include "deflang/definition_check.h"
#include "deflang/reader.h"

bool recompile_definition(int16_t slot, int entry, const DefinitionTables& before) {
    defs.cache_count = static_cast<uint8_t>(entry);
    bool good = false;
    try {
        compile_definition(slot);
        // Without the file the compiler leaves the entry unfilled.
        good = defs.cache_count == entry + 1;
    } catch (const DefinitionAbandoned&) {
        close_definition_file();
    }
    for (int i = 0; good && i < defs.cache_length[entry]; ++i) {
        const int q = entry * kEntryElements + i;
        good = !element_step_refused(defs.element_code[q], q);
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
