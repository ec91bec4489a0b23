// The editor files of tools/editors: they know every keyword of the
// compiler, mark section headers as the reader finds them, and the problem
// matcher reads check's own output.
#include "app/writers/check_command.h"
#include "deflang/compiler.h"
#include "harness/scratch_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// The path comes from QUORVELT_SOURCE_DIR and not from the working directory, which the problem
// matcher test changes while it runs.
const std::string kEditors = std::string(QUORVELT_SOURCE_DIR) + "/tools/editors";

// A TextMate pattern as a std::regex: "(?i)" becomes the icase flag (the
// grammar uses no other construct std::regex lacks).
std::regex textmate_regex(std::string pattern) {
    auto flags = std::regex::ECMAScript;
    // Searching backwards from position 0 can only match at index 0, so this is a prefix test.
    // "(?i)^type" becomes "^type" with the icase flag; a "(?i)" further in would reach std::regex,
    // which throws on it.
    if (pattern.rfind("(?i)", 0) == 0) {
        pattern = pattern.substr(4);
        flags |= std::regex::icase;
    }
    return std::regex(pattern, flags);
}

// Each call parses the file anew and returns the document by value. A caller must keep it in a
// variable, because references such as section point into it.
nlohmann::json grammar() {
    return nlohmann::json::parse(
        harness::read_file(kEditors + "/textmate/pixelsdef.tmLanguage.json"));
}

TEST(EditorFiles, TextMateGrammarKnowsEveryKeyword) {
    const nlohmann::json g = grammar();
    const nlohmann::json& section = g["repository"]["section"];
    // The loop runs over the compiler's own table, so a keyword added there fails this test until
    // the grammar has it too.
    for (const Keyword& k : keyword_table) {
        SCOPED_TRACE(k.name);
        const std::string name = k.name;
        // ENDPIXEL closes a section, so it is looked for in the section's end pattern, in both
        // letter cases and with a blank before the semicolon, and it skips the count below.
        if (name == "ENDPIXEL") {
            EXPECT_TRUE(std::regex_search("ENDPIXEL;", textmate_regex(section["end"])));
            EXPECT_TRUE(std::regex_search("endpixel ;", textmate_regex(section["end"])));
            continue;
        }
        // Exactly one pattern must claim each keyword: 0 means the grammar does not know it, 2
        // that two rules compete for the same word.
        int matched = 0;
        for (const nlohmann::json& p : section["patterns"]) {
            const std::regex r = textmate_regex(p["match"]);
            if (std::regex_match(name, r)) {
                ++matched;
                // A pattern as loose as [A-Z]+ would match every keyword; it would also match the
                // keyword with an S added, and fail here.
                EXPECT_TRUE(std::regex_match(std::string(name) + "S", r) == false);
                // The reader folds letters to upper case.
                std::string lower = name;
                for (char& c : lower) {
                    // The cast to unsigned char keeps the argument in the range std::tolower
                    // accepts, since a negative char would be undefined behaviour.
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                EXPECT_TRUE(std::regex_match(lower, r));
            }
        }
        EXPECT_EQ(matched, 1);
    }
}

TEST(EditorFiles, TextMateHeadersAreThoseTheReaderFinds) {
    struct Row {
        const char* line;
        bool header;
        bool bad; // a header problem: marked as an error
    };
    // The bad rows miss the exact form by letter case, a doubled, trailing or leading blank, or a
    // lacking semicolon. The "\r" rows stand for CRLF files, whose lines keep the carriage return.
    // Rows with both flags false must be left alone by both patterns.
    const Row rows[] = {{"TYPE 0;", true, false},
                        {"MODEL 12;\r", true, false},
                        {"type 0;", false, true},
                        {"TYPE  0;", false, true},
                        {"TYPE 0; ", false, true},
                        {" TYPE 0;", false, true},
                        {"TYPE 0", false, true},
                        {"type 3;\r", false, true},
                        {"MODEL x;", false, false},
                        // Notes between sections are free text, not headers.
                        {" type 3: FERRIS WHEEL, turning slowly", false, false},
                        {"model 0 (the crate): a box", false, false},
                        {"TYPE 2; the harbour", false, false}};
    const nlohmann::json g = grammar();
    const std::regex begin = textmate_regex(g["repository"]["section"]["begin"]);
    const std::regex bad = textmate_regex(g["repository"]["bad-header"]["match"]);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        // A search accepts a match anywhere in the line, so the pattern's own anchors are on
        // trial: without one at the end, "TYPE 2; the harbour" would count as a header.
        EXPECT_EQ(std::regex_search(row.line, begin), row.header);
        if (!row.header) {
            // (A header itself is taken by the section's rule first.)
            EXPECT_EQ(std::regex_search(row.line, bad), row.bad);
        }
    }
}

TEST(EditorFiles, VimSyntaxKnowsEveryKeyword) {
    std::istringstream vim(harness::read_file(kEditors + "/vim/syntax/pixelsdef.vim"));
    std::set<std::string> words;
    for (std::string line; std::getline(vim, line);) {
        std::istringstream in(line);
        std::string syn, keyword, group, word;
        in >> syn >> keyword >> group;
        // Only lines of the form "syn keyword group word ..." are used. A blank line leaves the
        // strings empty and is skipped here as well.
        if (syn != "syn" || keyword != "keyword") {
            continue;
        }
        while (in >> word) {
            // "contained" is an option of Vim's syntax command, not a word to highlight.
            if (word != "contained") {
                words.insert(word);
            }
        }
    }
    std::set<std::string> expected;
    for (const Keyword& k : keyword_table) {
        if (std::string(k.name) != "ENDPIXEL") {
            expected.insert(k.name);
        }
    }
    // Comparing whole sets fails both for a keyword Vim lacks and for a word the compiler does not
    // have.
    EXPECT_EQ(words, expected);
}

// Vim itself, when installed: the group under each cursor position.
TEST(EditorFiles, VimHighlightsAFile) {
    if (std::system("vim --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no vim";
    }
    harness::ScratchDir dir("editors");
    ASSERT_TRUE(harness::write_file("PIXELS.DEF", "Free text here.\r\nSEED = 5;\r\nTYPE 0;\r\n"
                                                  "DOT, 1, 2, 3;\r\n"
                                                  "TEXT, 0, 0, 0, 4, 4, 0, 0, PAD_%d;\r\n"
                                                  "ENDPIXEL;\r\ntype 1;\r\nDOT, 1, 2, 3;\r\n"
                                                  " type 3: FERRIS WHEEL, ...\r\n"));
    // The runtime path is set before filetype and syntax are switched on, because these look along
    // it for their scripts.
    ASSERT_TRUE(
        harness::write_file("init.vim", "set nocompatible\nlet &runtimepath = '" + kEditors +
                                            "/vim,' . &runtimepath\nfiletype on\nsyntax on\n"));
    struct Row {
        int line;
        int column;
        const char* group;
    };
    const Row rows[] = {{1, 1, "pixelsdefComment"}, {2, 1, "pixelsdefSettingWord"},
                        {3, 1, "pixelsdefHeader"},  {4, 1, "pixelsdefKeyword"},
                        {4, 6, "pixelsdefNumber"},  {5, 32, "pixelsdefFormat"},
                        {6, 1, "pixelsdefEnd"},     {7, 1, "pixelsdefBadHeader"},
                        {8, 1, "pixelsdefComment"}, {9, 2, "pixelsdefComment"}};
    std::string probes;
    for (const Row& row : rows) {
        probes += "[" + std::to_string(row.line) + "," + std::to_string(row.column) + "],";
    }
    // Vim runs in silent Ex mode with init.vim in place of the user's settings, and echoes one
    // group name per position and then the file type into groups.txt. Input from /dev/null keeps
    // it from waiting for a key.
    const std::string command =
        "vim -N -u init.vim -es -c 'redir! > groups.txt' -c 'for [l, c] in [" + probes +
        "] | echo synIDattr(synID(l, c, 1), \"name\") | endfor' -c 'echo &filetype' -c 'redir "
        "END' -c 'qa!' PIXELS.DEF </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::istringstream out(harness::read_file("groups.txt"));
    std::vector<std::string> groups;
    for (std::string line; std::getline(out, line);) {
        // Redirected echo output can hold empty lines. A position without a group also echoes an
        // empty name, so dropping it here leaves the list too short for the size check below.
        if (!line.empty()) {
            groups.push_back(line);
        }
    }
    ASSERT_EQ(groups.size(), std::size(rows) + 1);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(std::to_string(rows[i].line) + ":" + std::to_string(rows[i].column));
        EXPECT_EQ(groups[i], rows[i].group);
    }
    EXPECT_EQ(groups.back(), "pixelsdef");
}

// The problem matcher of tasks.json (and the same one the extension
// contributes) against check's output as the command writes it: it takes
// every diagnostic line whole, with its file, line, column, severity,
// message and code, and none of the source, caret and summary lines; and it
// reads the plain lines --live prints, which carry no code.
TEST(EditorFiles, ProblemMatcherReadsChecksOutput) {
    const nlohmann::json tasks =
        nlohmann::json::parse(harness::read_file(kEditors + "/tasks.json"));
    const nlohmann::json& matcher = tasks["tasks"][0]["problemMatcher"];
    const nlohmann::json& pattern = matcher["pattern"];
    const nlohmann::json extension =
        nlohmann::json::parse(harness::read_file(kEditors + "/textmate/package.json"));
    const nlohmann::json& contributed = extension["contributes"]["problemPatterns"][0];
    // The extension carries its own copy of the pattern, so a change to one file must be made in
    // the other as well.
    for (const char* key : {"regexp", "file", "line", "column", "severity", "message", "code"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(contributed[key], pattern[key]) << "the extension's matcher differs";
    }
    EXPECT_EQ(extension["contributes"]["problemMatchers"][0]["fileLocation"],
              matcher["fileLocation"]);
    const std::regex line_form(pattern["regexp"].get<std::string>(), std::regex::ECMAScript);
    // The matcher's JSON gives capture group numbers, not text: pattern["line"] says which group
    // holds the line. A group that took no part in the match yields an empty string.
    const auto group = [&pattern](const std::smatch& m, const char* key) {
        return m[pattern[key].get<int>()].str();
    };

    const std::filesystem::path previous = std::filesystem::current_path();
    // The files are checked by bare name from their own directory, so the file group can be
    // compared with that same name.
    std::filesystem::current_path(std::string(QUORVELT_SOURCE_DIR) + "/tests/data/check");
    int diagnostics = 0;
    for (const char* file : {"headers.DEF", "semicolon.DEF", "missing_parameter.DEF",
                             "seed_author.DEF", "lf_only.DEF", "planes.DEF", "clean.DEF"}) {
        SCOPED_TRACE(file);
        const CheckReport report = check_definition_file(file, "");
        if (std::string(file) != "clean.DEF") {
            ASSERT_FALSE(report.diagnostics.empty());
        }
        for (bool with_source : {true, false}) {
            std::istringstream text(with_source ? format_check_report_with_source(report)
                                                : format_check_report(report));
            // k is the next diagnostic expected. It restarts for each output form, and matching
            // lines must come in the order of the report.
            size_t k = 0;
            for (std::string line; std::getline(text, line);) {
                std::smatch m;
                // Source, caret and summary lines fall out here; a diagnostic line lost the same
                // way shows in the final count of k.
                if (!std::regex_match(line, m, line_form)) {
                    continue;
                }
                SCOPED_TRACE(line);
                ASSERT_LT(k, report.diagnostics.size()) << "a line that is no diagnostic matched";
                const CheckDiagnostic& d = report.diagnostics[k++];
                EXPECT_EQ(group(m, "file"), file);
                EXPECT_EQ(group(m, "line"), std::to_string(d.line));
                EXPECT_EQ(group(m, "column"), std::to_string(d.column));
                EXPECT_EQ(group(m, "severity"), d.error ? "error" : "warning");
                EXPECT_EQ(group(m, "message"), d.message);
                EXPECT_EQ(group(m, "code"), with_source ? d.code : "");
                // The report itself must hold a code, so the empty group in the plain form shows
                // that the line omits it, not that there was none.
                EXPECT_FALSE(d.code.empty());
            }
            EXPECT_EQ(k, report.diagnostics.size()) << "a diagnostic line the matcher missed";
        }
        diagnostics += static_cast<int>(report.diagnostics.size());
    }
    std::filesystem::current_path(previous);
    // Each file's diagnostics are added once, not once per form. The lower bound keeps the test
    // from passing with hardly anything compared.
    EXPECT_GT(diagnostics, 15);
}

} // namespace
