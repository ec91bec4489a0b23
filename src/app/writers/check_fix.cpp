// check --fix: the corrections with only one way to make them.
#include "app/writers/check_fix.h"

#include "platform/files.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The lines of `bytes` split at CR LF, LF alone or CR alone; `lone` counts
// the line ends that were not CR LF.
std::vector<std::string> split_lines(const std::string& bytes, int* lone, bool* ends_in_break) {
    std::vector<std::string> lines;
    std::string line;
    *lone = 0;
    *ends_in_break = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            ++i;
        } else {
            *lone += 1;
        }
        lines.push_back(line);
        line.clear();
    }
    *ends_in_break = line.empty() && !lines.empty();
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// "TYPE n;" or "MODEL n;" for a line that is such a header but for its
// case, blanks, leading zeros or ';'; empty for any other line.
std::string meant_header(const std::string& line) {
    static const std::regex header("[ \\t]*(type|model)[ \\t]*0*([0-9]{1,6})[ \\t]*;?[ \\t]*",
                                   std::regex::ECMAScript | std::regex::icase);
    std::smatch m;
    if (!std::regex_match(line, m, header)) {
        return "";
    }
    std::string word = m[1].str();
    for (char& c : word) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return word + " " + std::to_string(std::stoi(m[2].str())) + ";";
}

// Runs `write` in the folder of `path` (write_file_atomic writes in the
// current directory), and comes back.
template <typename Write> bool in_folder_of(const std::string& path, Write write) {
    const fs::path folder = fs::path(path).parent_path();
    if (folder.empty()) {
        return write(fs::path(path).filename().string());
    }
    const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0 || chdir(folder.c_str()) != 0) {
        if (here >= 0) {
            close(here);
        }
        return false;
    }
    const bool ok = write(fs::path(path).filename().string());
    const bool back = fchdir(here) == 0;
    close(here);
    return ok && back;
}

} // namespace

DefinitionFixes fix_definition_text(const std::string& bytes) {
    DefinitionFixes fixes;
    bool ends_in_break = false;
    std::vector<std::string> lines = split_lines(bytes, &fixes.line_ends, &ends_in_break);
    std::set<std::string> present;
    for (const std::string& line : lines) {
        present.insert(line);
    }
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string exact = meant_header(lines[n]);
        if (exact.empty() || exact == lines[n] || present.count(exact) != 0) {
            continue; // not a header, already right, or there already: left alone
        }
        fixes.headers.push_back("line " + std::to_string(n + 1) + ": \"" + lines[n] + "\" is \"" +
                                exact + "\"");
        lines[n] = exact;
        present.insert(exact);
    }
    for (size_t n = 0; n < lines.size(); ++n) {
        fixes.bytes += lines[n];
        if (n + 1 < lines.size() || ends_in_break) {
            fixes.bytes += "\r\n";
        }
    }
    return fixes;
}

bool fix_definition_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || fs::is_directory(path)) {
        return true; // nothing to correct: the report says the file can't be read
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const DefinitionFixes fixes = fix_definition_text(bytes);
    if (!fixes.any()) {
        std::fprintf(stderr, "%s: nothing to fix\n", path.c_str());
        return true;
    }
    const std::string backup = path + ".bak";
    const bool backed_up = in_folder_of(backup, [&](const std::string& name) {
        return write_file_atomic(name, bytes.data(), bytes.size());
    });
    if (!backed_up) {
        std::fprintf(stderr, "%s: not fixed: %s can't be written\n", path.c_str(), backup.c_str());
        return false;
    }
    const bool written = in_folder_of(path, [&](const std::string& name) {
        return write_file_atomic(name, fixes.bytes.data(), fixes.bytes.size());
    });
    if (!written) {
        std::fprintf(stderr, "%s: not fixed: the file can't be replaced (it is as it was)\n",
                     path.c_str());
        return false;
    }
    std::string said;
    if (fixes.line_ends > 0) {
        said += "\n  " + std::to_string(fixes.line_ends) +
                (fixes.line_ends == 1 ? " line end" : " line ends") + " made CR LF";
    }
    for (const std::string& h : fixes.headers) {
        said += "\n  section header at " + h;
    }
    std::fprintf(stderr, "%s: fixed (the file as it was is %s):%s\n", path.c_str(), backup.c_str(),
                 said.c_str());
    return true;
}
