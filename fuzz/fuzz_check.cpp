// Any bytes as a definition file, through all of check: the reading pass,
// the compile and drawing analysis of every definition, the close-crowd scan
// of a small universe, and both reports. The JSON report is parsed back.
// Findings: a sanitizer report, JSON that does not parse or does not hold
// what the text report holds, a count that does not match its diagnostics,
// a place before the first line or column, a message that is not one line
// of printable ASCII.
#include "fuzz_support.h"

#include "app/writers/check_command.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::enter_work_dir("check");
    return 0;
}

namespace {

std::string consistent(const CheckReport& report) {
    int errors = 0;
    int warnings = 0;
    for (const CheckDiagnostic& d : report.diagnostics) {
        (d.error ? errors : warnings) += 1;
        if (d.line < 1 || d.column < 1) {
            return "a diagnostic at " + std::to_string(d.line) + ":" + std::to_string(d.column);
        }
        for (const char ch : d.message) {
            const unsigned char c = static_cast<unsigned char>(ch);
            if (c < 32 || c > 126) {
                return "a message with byte " + std::to_string(c) + ": " + d.message;
            }
        }
    }
    if (errors != report.errors || warnings != report.warnings) {
        return "counts that are not the diagnostics'";
    }
    const std::string text = format_check_report(report);
    size_t lines = 0;
    for (const char c : text) {
        lines += c == '\n';
    }
    if (lines != report.diagnostics.size() + 1 + (report.unlisted > 0 ? 1 : 0)) {
        return "a text report of " + std::to_string(lines) + " lines";
    }
    const nlohmann::json doc = nlohmann::json::parse(format_check_report_json(report), nullptr,
                                                     false);
    if (doc.is_discarded()) {
        return "JSON that does not parse";
    }
    if (doc.value("file", "") != report.file || doc.value("errors", -1) != report.errors ||
        doc.value("warnings", -1) != report.warnings || !doc["diagnostics"].is_array() ||
        doc["diagnostics"].size() != report.diagnostics.size() ||
        doc.value("unlisted", 0) != report.unlisted ||
        report.diagnostics.size() > kMostListedDiagnostics) {
        return "JSON that does not hold the report";
    }
    for (size_t i = 0; i < report.diagnostics.size(); ++i) {
        const nlohmann::json& d = doc["diagnostics"][i];
        const CheckDiagnostic& r = report.diagnostics[i];
        if (d.value("line", -1) != r.line || d.value("column", -1) != r.column ||
            d.value("severity", "") != (r.error ? "error" : "warning") ||
            d.value("message", "") != r.message) {
            return "JSON diagnostic " + std::to_string(i) + " differs from the report";
        }
    }
    return "";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::write_bytes("PIXELS.DEF", data, size);
    const CheckReport report = check_definition_file("PIXELS.DEF", "12 pixels 30 objects");
    fuzz_support::require(consistent(report), "check's report");
    return 0;
}
