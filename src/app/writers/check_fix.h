// `quorvelt check --fix`: the mechanical corrections of a definition file,
// those with only one way to make them. Line ends become CR LF (a file
// saved with LF or CR alone, or a line of it), and a section header the
// program would not find only for its case, its blanks, its leading zeros
// or its ';' is written as the program finds it, when it stands alone on
// its line and that header is nowhere else in the file. Nothing else is
// touched.
#pragma once

#include <string>
#include <vector>

struct DefinitionFixes {
    std::string bytes;                // the file corrected
    int line_ends = 0;                // LF or CR alone made CR LF
    std::vector<std::string> headers; // `line 7: "type 1;" is "TYPE 1;"`, one per header
    bool any() const {
        return line_ends > 0 || !headers.empty();
    }
};

DefinitionFixes fix_definition_text(const std::string& bytes);

// Corrects the file at `path` in place: the old bytes are kept as
// `path`.bak first, then the corrected file replaces the old one in one
// rename (write_file_atomic), so that a failure leaves it as it was. Says
// on standard error what was corrected, or why it was not. False when a
// write failed.
bool fix_definition_file(const std::string& path);
