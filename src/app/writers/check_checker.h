// What check's three passes share: the checker, which holds the file (read
// through check_file.h, never whole) and the report, and the findings' common wording. The reading
// pass (check_reading.cpp) reads the file's header and sections and what each element was read as;
// the drawing analysis (check_drawing.cpp) draws each definition, counted, at the levels the
// program draws it at; the command (check_command.cpp) runs them and the close-definition scan and
// writes the report.
#pragma once

#include "app/writers/check_codes.h"
#include "app/writers/check_command.h"
#include "app/writers/check_file.h"
#include "deflang/definition_problems.h"
#include "world/docking.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace checker {

constexpr int kMaxTypeSections = 250;
constexpr int kMaxModelSections = 400;
constexpr int kBuiltInModels = 3;
constexpr size_t kTextCell = 39;

// A message on one line of plain ASCII: the bytes of the file it quotes
// that are not printable are written as \xNN.
std::string printable(const std::string& text);
std::string lower(std::string s);
std::string number_text(double v);
std::string section_name(int slot);
// The words of a command line, as the shell would split it.
std::vector<std::string> split_words(const std::string& line);

// How much of a figure a drawing still is: nothing, one point, points on
// one straight line, or more.
enum class Spread { kNothing, kPoint, kLine, kShape };

// What an element drawn alone at one level puts light at.
struct AloneDrawing {
    double reach;  // traced_reach, as the sheet fits a drawing
    double extent; // the diagonal of the box around its points
    Spread spread; // points closer than the tolerance asked for count as one
};

// An element's own numbers and a level: what decides what it draws alone.
struct AloneKey {
    uint8_t code;
    int16_t level;
    double p[7];
    std::string text;
    bool operator<(const AloneKey& o) const {
        if (code != o.code || level != o.level) {
            return code != o.code ? code < o.code : level < o.level;
        }
        for (int i = 0; i < 7; ++i) {
            // Bit for bit, so that no number (not even NaN) breaks the order.
            uint64_t x;
            uint64_t y;
            std::memcpy(&x, &p[i], sizeof x);
            std::memcpy(&y, &o.p[i], sizeof y);
            if (x != y) {
                return x < y;
            }
        }
        return text < o.text;
    }
};

class Checker {
  public:
    Checker(const std::string& path, CheckedFile& file) : file_(file) {
        report_.file = path;
    }

    void add(bool error, long offset, const std::string& message) {
        if (report_.diagnostics.size() >= kMostListedDiagnostics) {
            (error ? report_.errors : report_.warnings) += 1;
            ++report_.unlisted;
            return;
        }
        int line = 0;
        int column = 0;
        file_.locate(offset, &line, &column);
        CheckDiagnostic d{error, line, column, printable(message), "", ""};
        const CheckCode* code = check_code_of(d.message);
        if (code != nullptr) {
            d.code = code->code;
        }
        if (code == nullptr || !code->whole_file) {
            d.source = line_text(std::max(offset, 0L) - (column - 1));
        }
        report_.diagnostics.push_back(std::move(d));
    }

    void header(const std::string& dir);
    void sections();
    void compile_all();
    void crowds(const std::string& words);
    CheckReport finish();

  private:
    // What the program makes of the elements read (those before `until`,
    // a file offset, when it is not -1).
    void compiled(int slot, long until);
    void drawing(int slot);
    std::vector<int16_t> drawn_levels(int slot);
    AloneDrawing alone(int slot, int k, int16_t level, double scale);
    // Says what the problem is; false when it is a section without its
    // ENDPIXEL (what was read behind it belongs to other text).
    bool diagnose(const DefinitionDiagnostic& d);
    // Whether an element "ENDPIXEL;" stands between the slot's header and
    // the next section header found (or the end of the file); `next` gets
    // that header's offset, or -1.
    bool section_has_end(int slot, long* next) const;
    // When a NUL byte before `at` keeps the program's search from finding
    // `text` there: says so (at the NUL) and returns true.
    bool hidden_by_nul(const std::string& text, long at);
    void panorama(const CheckedElement& el, int slot);
    void role(const CheckedElement& el, const std::string& where);
    void text_element(const CheckedElement& el, const std::string& where);
    void properties(int slot, const std::vector<CheckedElement>& elements);
    long section_offset(int slot) const {
        const auto it = section_offsets_.find(slot);
        return it == section_offsets_.end() ? 0 : it->second;
    }
    // The line that begins at `start`, without its line end.
    std::string line_text(long start) const {
        const std::string head = file_.read(start, CheckedFile::kLineHead);
        return head.substr(0, head.find_first_of("\r\n"));
    }
    int line_of(long offset) const {
        return file_.line_of(offset);
    }

    CheckedFile& file_;
    std::string dir_;
    std::map<int, long> section_offsets_;
    bool definition_errors_ = false;
    uint32_t seeded_random_ = 0; // the random state SEED gives, as start-up has it
    double model_range_ = -1;    // how far from the viewer objects are drawn, once known
    // What each element drawn alone drew: the same numbers draw the same
    // (a file repeats elements, often many times).
    std::map<AloneKey, AloneDrawing> alone_;
    CheckReport report_;
};

} // namespace checker
