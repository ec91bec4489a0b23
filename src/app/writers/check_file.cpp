// check's view of its file: a line index and bounded reads.
#include "app/writers/check_file.h"

#include "platform/files.h"

#include <algorithm>

namespace checker {

// Reads a file through one 64 KiB buffer, so its lines, positions and bytes can be asked for
// without holding it whole. open has to succeed first: its single pass fills the per-block index
// and size_ that the other methods rely on. After that, locate, read, for_each_line and find_byte
// get their bytes through block, which reloads the shared buffer when another block is wanted,
// while find_text and nul_before go through read. A reference from block therefore holds its bytes
// only until a call asks for a different block.
CheckedFile::~CheckedFile() {
    // file_ stays open after a successful open, and also when the indexing pass fails, so it is
    // closed here; it is null if open never ran or got no file.
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

std::string CheckedFile::open(const std::string& path) {
    const char* not_regular = nullptr;
    file_ = open_regular_file(path, &not_regular);
    if (file_ == nullptr) {
        if (not_regular != nullptr) {
            return std::string("the file can't be read: it is ") + not_regular;
        }
        return "the file can't be read";
    }
    // One pass: the index and the kinds of line end.
    std::vector<uint8_t> chunk(kBlock);
    uint64_t lines = 0;
    long line_start = 0;
    // Declared outside the loop so that a CR as the last byte of one chunk and an LF as the first
    // of the next still count as one CR LF.
    bool after_cr = false;
    size_t at = 0;
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, kBlock, file_);
        if (got == 0) {
            break;
        }
        // Pushed before the chunk is scanned, so the entry describes the state at the block's
        // first byte. Entry k belongs to offset k * kBlock, and an empty file gets no entry.
        blocks_.push_back(BlockStart{lines, line_start});
        for (size_t i = 0; i < got; ++i) {
            if (chunk[i] == '\n') {
                ++lines;
                line_start = static_cast<long>(at + i + 1);
                if (after_cr) {
                    crlf_ = true;
                } else {
                    lf_ = true;
                }
            }
            after_cr = chunk[i] == '\r';
            cr_ = cr_ || after_cr;
        }
        at += got;
        if (got < kBlock) {
            break;
        }
    }
    // fread comes back short both at the end of the file and on an error; only ferror tells them
    // apart. size_ is set after this test, so it stays 0 when the pass fails.
    if (std::ferror(file_) != 0) {
        return "the file can't be read";
    }
    size_ = at;
    return "";
}

// Short for the last block, and empty if the seek or read fails. A failed load is remembered under
// its index too, so it isn't tried again until another block has been loaded.
const std::vector<uint8_t>& CheckedFile::block(size_t index) {
    if (index != cached_index_) {
        cached_.resize(kBlock);
        size_t got = 0;
        if (std::fseek(file_, static_cast<long>(index * kBlock), SEEK_SET) == 0) {
            got = std::fread(cached_.data(), 1, kBlock, file_);
        }
        cached_.resize(got);
        cached_index_ = index;
    }
    return cached_;
}

void CheckedFile::locate(long offset, int* line, int* column) {
    if (offset < 0) {
        offset = 0;
    }
    const size_t index = static_cast<size_t>(offset) / kBlock;
    if (index >= blocks_.size()) {
        // At (or past) the end of the file: after its last byte.
        if (blocks_.empty()) {
            *line = 1;
            *column = static_cast<int>(offset + 1);
            return;
        }
        int l = 0;
        int c = 0;
        locate(static_cast<long>(size_ - 1), &l, &c);
        const std::vector<uint8_t>& last = block((size_ - 1) / kBlock);
        const bool newline = !last.empty() && last.back() == '\n';
        *line = newline ? l + 1 : l;
        *column = newline ? static_cast<int>(offset - static_cast<long>(size_)) + 1
                          : c + static_cast<int>(offset - static_cast<long>(size_) + 1);
        return;
    }
    uint64_t lines = blocks_[index].lines_before;
    long line_start = blocks_[index].line_start;
    const std::vector<uint8_t>& bytes = block(index);
    const size_t until = static_cast<size_t>(offset) - index * kBlock;
    for (size_t i = 0; i < until && i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ++lines;
            line_start = static_cast<long>(index * kBlock + i + 1);
        }
    }
    *line = static_cast<int>(lines + 1);
    *column = static_cast<int>(offset - line_start + 1);
}

// Only an LF ends a line here, so a file with CR alone comes out as a single line.
void CheckedFile::for_each_line(const std::function<void(const FileLine&)>& each) {
    FileLine line;
    bool open_line = false;
    bool last_cr = false;
    bool cr_beyond = false; // a CR that did not fit the head, the line's end or not
    auto end_line = [&](bool lf) {
        line.has_lf = lf;
        line.has_cr = last_cr;
        if (cr_beyond && !last_cr) {
            line.cut = true;
        }
        // With 4095 plain bytes before CR LF, the CR took the last place in the head and is
        // dropped here. In a cut head a trailing CR is content and stays.
        if (line.has_cr && !line.cut && !line.head.empty() && line.head.back() == '\r') {
            line.head.pop_back();
        }
        each(line);
        line = FileLine{};
        open_line = false;
        last_cr = false;
        cr_beyond = false;
    };
    // A block of its own: what `each` asks of the file (a line's place)
    // moves the shared one.
    std::vector<uint8_t> bytes;
    for (size_t index = 0; index < blocks_.size(); ++index) {
        bytes = block(index);
        for (size_t i = 0; i < bytes.size(); ++i) {
            const char c = static_cast<char>(bytes[i]);
            if (!open_line) {
                line.start = static_cast<long>(index * kBlock + i);
                open_line = true;
            }
            ++line.length;
            if (c == '\n') {
                end_line(true);
                continue;
            }
            // A CR is kept in the head until the line ends: only one
            // right before the LF (or the file's end) is a line end.
            if (line.head.size() < kLineHead && !cr_beyond && !line.cut) {
                line.head += c;
            } else if (c == '\r' && !cr_beyond && !line.cut) {
                cr_beyond = true;
            } else {
                // A byte after a CR that didn't fit also lands here: it shows that the CR was
                // content, so the head is incomplete.
                line.cut = true;
                if (c == ';') {
                    line.semicolon_beyond = true;
                }
            }
            last_cr = c == '\r';
        }
    }
    // Hands over a last line without an LF; a file ending in LF gets no extra empty line.
    if (open_line) {
        end_line(false);
    }
}

std::string CheckedFile::read(long offset, size_t count) {
    std::string out;
    while (count > 0 && offset >= 0 && static_cast<size_t>(offset) < size_) {
        const size_t index = static_cast<size_t>(offset) / kBlock;
        const std::vector<uint8_t>& bytes = block(index);
        const size_t from = static_cast<size_t>(offset) - index * kBlock;
        // Stops when a block now yields fewer bytes than were indexed; otherwise the subtraction
        // below could wrap, or n be 0 and the loop never end.
        if (from >= bytes.size()) {
            break;
        }
        const size_t n = std::min(count, bytes.size() - from);
        out.append(reinterpret_cast<const char*>(bytes.data()) + from, n);
        offset += static_cast<long>(n);
        count -= n;
    }
    return out;
}

// `wanted` must not call back into this object in a way that loads another block, because the loop
// walks the shared buffer.
long CheckedFile::find_byte(long offset, const std::function<bool(unsigned char)>& wanted) {
    if (offset < 0) {
        offset = 0;
    }
    for (size_t index = static_cast<size_t>(offset) / kBlock; index < blocks_.size(); ++index) {
        const std::vector<uint8_t>& bytes = block(index);
        size_t i = index == static_cast<size_t>(offset) / kBlock
                       ? static_cast<size_t>(offset) - index * kBlock
                       : 0;
        for (; i < bytes.size(); ++i) {
            if (wanted(bytes[i])) {
                return static_cast<long>(index * kBlock + i);
            }
        }
    }
    return -1;
}

long CheckedFile::find_text(long offset, const std::string& text) {
    if (text.empty() || offset < 0) {
        return -1;
    }
    // A block at a time, each read with the text's length less one byte of
    // the next, so that a text across two blocks is found.
    const size_t step = kBlock;
    for (long at = offset; static_cast<size_t>(at) < size_; at += static_cast<long>(step)) {
        // For a 5-byte text this reads 65540 bytes and then steps 65536, so a match starting at
        // the window's byte 65535 is still whole.
        const std::string part = read(at, step + text.size() - 1);
        const size_t p = part.find(text);
        if (p != std::string::npos) {
            return at + static_cast<long>(p);
        }
    }
    return -1;
}

long CheckedFile::nul_before(long offset, size_t within) {
    // The window ends just before `offset` and is clamped at the file's start: offset 10 with 4
    // covers bytes 6 to 9, offset 3 with 10 covers 0 to 2.
    const long from = std::max(0L, offset - static_cast<long>(within));
    const std::string part = read(from, static_cast<size_t>(offset - from));
    const size_t p = part.rfind('\0');
    return p == std::string::npos ? -1 : from + static_cast<long>(p);
}

} // namespace checker
