// The file check reads, held as the program's own reader holds it: open,
// read through a bounded buffer when asked, never whole. What check says
// about lines (where a finding is, which lines look like section headers,
// the line ends) comes from here, in memory that does not grow with the
// file: one index entry for every 64 KiB of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace checker {

// One line of the file as for_each_line hands it over.
struct FileLine {
    long start = 0;      // the offset of its first byte
    size_t length = 0;   // its length, line end included
    std::string head;    // its first bytes (all of it up to kLineHead), line end left out
    bool cut = false;    // head holds less than the line without its line end
    bool has_cr = false; // it ends in CR LF (or in CR at the file's end)
    bool has_lf = false;
    bool semicolon_beyond = false; // a ';' stands behind what head holds
};

class CheckedFile {
  public:
    // What of a line for_each_line keeps.
    static constexpr size_t kLineHead = 4096;

    CheckedFile() = default;
    ~CheckedFile();
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    // Opens the regular file at `path` (a named pipe, device or directory
    // is refused at once) and indexes its lines in one pass. Returns "" or
    // check's finding: "the file can't be read", with ": it is a named
    // pipe" (a directory, a device, ...) when it is not a regular file.
    std::string open(const std::string& path);

    size_t size() const {
        return size_;
    }
    bool has_crlf() const {
        return crlf_;
    }
    bool lf_only() const {
        return !crlf_ && lf_;
    }
    // CR bytes and no LF at all: lines ended as old Macintosh files end them.
    bool cr_only() const {
        return cr_ && !crlf_ && !lf_;
    }
    // The line (from 1) and column (from 1) of the byte at `offset`.
    void locate(long offset, int* line, int* column);
    // The line (from 1) of the byte at `offset`.
    int line_of(long offset) {
        int line = 0;
        int column = 0;
        locate(offset, &line, &column);
        return line;
    }
    // Every line from the start, in order.
    void for_each_line(const std::function<void(const FileLine&)>& each);
    // Up to `count` bytes from `offset` (fewer at the end of the file).
    std::string read(long offset, size_t count);
    // The offset of the first byte at or after `offset` for which `wanted`
    // holds, or -1.
    long find_byte(long offset, const std::function<bool(unsigned char)>& wanted);

    // The offset of the first `text` at or after `offset`, or -1.
    long find_text(long offset, const std::string& text);
    // The offset of the last NUL byte among the `within` bytes before
    // `offset`, or -1.
    long nul_before(long offset, size_t within);

  private:
    static constexpr size_t kBlock = 65536;
    // For each block of kBlock bytes: the lines that start before it, and
    // the offset where the line that runs into it starts.
    struct BlockStart {
        uint64_t lines_before;
        long line_start;
    };
    const std::vector<uint8_t>& block(size_t index);

    FILE* file_ = nullptr;
    size_t size_ = 0;
    bool crlf_ = false; // an LF right after a CR
    bool lf_ = false;   // an LF alone
    bool cr_ = false;   // a CR
    std::vector<BlockStart> blocks_;
    std::vector<uint8_t> cached_;
    size_t cached_index_ = static_cast<size_t>(-1);
};

} // namespace checker
