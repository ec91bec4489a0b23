// The definition file reader. A header is found with a windowed search from
// the start of the file, and parameters are then read one byte at a time from
// the read position behind it.
#include "deflang/reader.h"

#include "deflang/compiler.h"
#include "deflang/definition_problems.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/system.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

ReaderState reader;
uint8_t search_buffer[1057];

// What a search found, and what its outcome rests on: the file's first
// `depends_on` bytes and, when `at_end`, the file ending right there.
struct SearchResult {
    bool found;
    size_t position; // the read position it leaves
    size_t depends_on;
    bool at_end;
};

// The first bytes of PIXELS.DEF as the searches last read them, kept from
// one opening of the file to the next, with the outcome of every search made
// on them. Each opening confirms the bytes it uses against the file before
// they count (a changed file is read afresh and its old outcomes are
// dropped), so a search gives what a read of every window would give.
// Parameters are still read from the file itself, at the read position the
// search leaves.
//
// At most kDefinitionImageBytes of the file are kept. A search that goes
// beyond them reads the rest of the file through a buffer of its own, a
// chunk at a time, and its outcome is not kept: memory stays the same
// whatever the size of the file.
struct FileImage {
    std::vector<uint8_t> bytes; // bytes[0 .. loaded): the file as last read
    size_t loaded = 0;
    size_t confirmed = 0;  // bytes[0 .. confirmed) are those of the open file
    bool complete = false; // the open file is known to end at `loaded`
    std::vector<uint8_t> scratch;
    std::unordered_map<std::string, SearchResult> results;
    // Bytes of the file beyond the image: stream[0 .. streamed) are those
    // from stream_start, read in this search.
    std::vector<uint8_t> stream;
    size_t stream_start = 0;
    size_t streamed = 0;
    bool stream_complete = false; // the file ends at stream_start + streamed
};
static FileImage file_image;

// Bytes read from the file at a time; outcomes kept at most.
static constexpr size_t kImageChunk = 65536;
static constexpr size_t kMaxResults = 4096;
static_assert(kDefinitionImageBytes % kImageChunk == 0, "the image grows by whole chunks");

static void forget_file_image() {
    file_image = FileImage{};
}

bool open_definition_file(const char** not_regular) {
    close_definition_file();
    if (reader.path.empty()) {
        reader.definition_file = open_dos_file("PIXELS.DEF", "rb", not_regular);
    } else {
        reader.definition_file = open_regular_file(reader.path, not_regular);
    }
    reader.position = 0;
    // Nothing of the image is known to be this opening's file yet.
    file_image.confirmed = 0;
    file_image.complete = false;
    return reader.definition_file != nullptr;
}

void close_definition_file() {
    if (reader.definition_file != nullptr) {
        std::fclose(reader.definition_file);
        reader.definition_file = nullptr;
    }
}

// Reads up to `count` bytes of the file from `offset`; returns how many came.
static size_t read_at(FILE* file, size_t offset, uint8_t* into, size_t count) {
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) {
        return 0;
    }
    return std::fread(into, 1, count, file);
}

// Makes sure the open file's first `end` bytes (or all of it, when shorter)
// are in the image and confirmed; returns how many of those `end` bytes the
// file has. The image ends at kDefinitionImageBytes: no more are made sure
// of. Moves the file's read position.
static size_t bytes_available(FILE* file, size_t end) {
    FileImage& im = file_image;
    if (end > kDefinitionImageBytes) {
        end = kDefinitionImageBytes;
    }
    while (im.confirmed < end && !(im.complete && im.confirmed == im.loaded)) {
        if (im.confirmed < im.loaded) {
            // Compare the next part of the image with the file.
            size_t want = im.loaded - im.confirmed;
            if (want > kImageChunk) {
                want = kImageChunk;
            }
            if (im.scratch.size() < want) {
                im.scratch.resize(want);
            }
            const size_t got = read_at(file, im.confirmed, im.scratch.data(), want);
            const uint8_t* old = im.bytes.data() + im.confirmed;
            if (got == want && std::memcmp(im.scratch.data(), old, want) == 0) {
                im.confirmed += want;
                continue;
            }
            // The file differs from here on (or ends earlier): the image
            // takes what was just read, and the old outcomes no longer hold.
            std::memcpy(im.bytes.data() + im.confirmed, im.scratch.data(), got);
            im.loaded = im.confirmed + got;
            im.confirmed = im.loaded;
            im.complete = got < want;
            im.results.clear();
            continue;
        }
        // Beyond the image: read more of the file, never past the limit.
        size_t want = end - im.loaded;
        if (want < kImageChunk) {
            want = kImageChunk;
        }
        if (want > kDefinitionImageBytes - im.loaded) {
            want = kDefinitionImageBytes - im.loaded;
        }
        if (im.bytes.size() < im.loaded + want) {
            im.bytes.resize(im.loaded + want);
        }
        const size_t got = read_at(file, im.loaded, im.bytes.data() + im.loaded, want);
        im.loaded += got;
        im.confirmed = im.loaded;
        im.complete = got < want;
    }
    return end < im.confirmed ? end : im.confirmed;
}

// Up to `count` bytes of the file from `start` (count at most a window and
// a byte): from the image when they lie within it, else from the stream
// buffer, refilled from the file as the search moves on. Sets `*data` and
// returns how many there are.
static size_t bytes_at(FILE* file, size_t start, size_t count, const uint8_t** data) {
    FileImage& im = file_image;
    if (start + count <= kDefinitionImageBytes) {
        const size_t end = bytes_available(file, start + count);
        *data = im.bytes.data() + start;
        return end > start ? end - start : 0;
    }
    const bool inside = start >= im.stream_start && start + count <= im.stream_start + im.streamed;
    const bool at_file_end =
        im.stream_complete && start >= im.stream_start && start <= im.stream_start + im.streamed;
    if (!inside && !at_file_end) {
        if (im.stream.size() < kImageChunk) {
            im.stream.resize(kImageChunk);
        }
        im.stream_start = start;
        im.streamed = read_at(file, start, im.stream.data(), kImageChunk);
        im.stream_complete = im.streamed < kImageChunk;
    }
    const size_t have = im.stream_start + im.streamed - start;
    *data = im.stream.data() + (start - im.stream_start);
    return have < count ? have : count;
}

// The windowed search itself.
static SearchResult search_windows(FILE* file, std::string_view wanted) {
    file_image.streamed = 0;
    file_image.stream_complete = false;
    size_t window_start = 0;
    for (;;) {
        // The next window, up to 1024 bytes from window_start, and the byte
        // behind it, which decides whether there is more to search.
        const uint8_t* bytes = nullptr;
        const size_t got = bytes_at(file, window_start, kSearchWindow + 1, &bytes);
        const size_t n = got < static_cast<size_t>(kSearchWindow) ? got : kSearchWindow;
        if (n == 0) {
            return SearchResult{false, window_start, window_start, true};
        }
        // The window is searched as a zero-terminated string: its last byte
        // counts as replaced by zero, and a zero byte of the file itself
        // ends it earlier.
        const char* window = reinterpret_cast<const char*>(bytes);
        size_t length = n - 1;
        if (const void* zero = std::memchr(window, 0, length)) {
            length = static_cast<size_t>(static_cast<const char*>(zero) - window);
        }
        const size_t p = std::string_view(window, length).find(wanted);
        if (p != std::string_view::npos) {
            // A window shorter than 1024 bytes is one the file's end cut.
            return SearchResult{true, window_start + p + wanted.size(), window_start + n,
                                n < static_cast<size_t>(kSearchWindow)};
        }
        if (got == n) {
            return SearchResult{false, window_start + n, window_start + n, true};
        }
        // The next window starts 128 bytes before the end of this one, so
        // that a text of up to 128 bytes cut by the window's end is found
        // whole.
        window_start += n - kSearchOverlap;
    }
}

// The outcome of an earlier search for `key`, when every byte it rests on is
// still the open file's.
static const SearchResult* earlier_result(FILE* file, const std::string& key) {
    auto it = file_image.results.find(key);
    if (it == file_image.results.end()) {
        return nullptr;
    }
    const SearchResult r = it->second;
    const size_t need = r.depends_on + (r.at_end ? 1 : 0);
    const size_t have = bytes_available(file, need);
    // Confirming may have found a changed file and dropped the outcomes.
    it = file_image.results.find(key);
    if (it == file_image.results.end() || have < r.depends_on) {
        return nullptr;
    }
    if (r.at_end && have != r.depends_on) {
        return nullptr;
    }
    return &it->second;
}

bool find_in_definition_file(const char* text) {
    FILE* file = reader.definition_file;
    if (file == nullptr) {
        return false;
    }
    const std::string key(text);
    SearchResult result;
    if (const SearchResult* earlier = earlier_result(file, key)) {
        result = *earlier;
    } else {
        result = search_windows(file, key);
        // Kept only when the image holds every byte it rests on, so that
        // the next opening can confirm them.
        if (result.depends_on + (result.at_end ? 1 : 0) <= kDefinitionImageBytes) {
            if (file_image.results.size() >= kMaxResults) {
                file_image.results.clear();
            }
            file_image.results[key] = result;
        }
    }
    std::fseek(file, static_cast<long>(result.position), SEEK_SET);
    reader.position = static_cast<long>(result.position);
    return result.found;
}

[[noreturn]] static void parameter_not_found(int16_t slot) {
    int element = 1;
    if (defs.cache_count < kCacheEntries) {
        element = defs.cache_length[defs.cache_count] + 1;
    }
    const ElementReading& r = definition_problems.reading;
    const long here = reader.definition_file != nullptr ? reader.position : 0;
    abandon_definition(DefinitionDiagnostic{DefinitionProblem::kMissingParameter, slot, element,
                                            r.keyword, r.numbers_read, "", here - 1, r.start});
}

bool skip_to_element_end() {
    for (;;) {
        const int c = reader.definition_file != nullptr ? std::fgetc(reader.definition_file) : EOF;
        if (c == EOF) {
            return false;
        }
        reader.position += 1;
        if (c == ';') {
            reader.end_of_element = true;
            return true;
        }
    }
}

void read_parameter(char delimiter, int16_t slot) {
    if (reader.end_of_element) {
        parameter_not_found(slot);
    }
    char* buffer = reader.parameter_buffer;
    buffer[0] = 0;
    int i = 0;
    reader.parameter_start = reader.position;
    while (i < 80) {
        int c = reader.definition_file != nullptr ? std::fgetc(reader.definition_file) : EOF;
        if (c == EOF) {
            // The file ended inside the parameter: it ends at the last
            // character read.
            buffer[i] = 0;
            break;
        }
        reader.position += 1;
        // Only the bytes 33..127 count; blanks, line ends, control bytes
        // and bytes of 128 and more are skipped.
        if (c < 33 || c > 127) {
            continue;
        }
        // Letters fold to upper case, except directly behind a '%', which
        // keeps format directives such as %d of texts intact.
        if (c >= 'a' && c <= 'z' && (i == 0 || buffer[i - 1] != '%')) {
            c = c - 'a' + 'A';
        }
        if (c == '_') {
            c = ' ';
        }
        if (i == 0) {
            reader.parameter_start = reader.position - 1;
        }
        if (c == delimiter || c == ';') {
            if (c == ';') {
                reader.end_of_element = true;
            }
            buffer[i] = 0;
            return;
        }
        buffer[i] = static_cast<char>(c);
        ++i;
    }
    // 80 characters came without a delimiter: the parameter keeps the first
    // 79, the 80th is lost and the next read starts behind it.
    buffer[79] = 0;
}

double parameter_value(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Collect the longest prefix of the form digits [. digits] [E [sign]
    // digits]; anything after it is ignored.
    const char* start = p;
    int digits = 0;
    int integer_digits = 0; // integer digits from the first non-zero one
    int leading_zeros = 0;  // fraction zeros in front of the first non-zero digit
    bool nonzero_seen = false;
    while (*p >= '0' && *p <= '9') {
        nonzero_seen = nonzero_seen || *p != '0';
        if (nonzero_seen) {
            ++integer_digits;
        }
        ++digits;
        ++p;
    }
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            if (*p != '0') {
                nonzero_seen = true;
            } else if (!nonzero_seen) {
                ++leading_zeros;
            }
            ++digits;
            ++p;
        }
    }
    if (digits == 0) {
        return 0.0;
    }
    long exponent = 0;
    if (*p == 'E' || *p == 'e') {
        const char* q = p + 1;
        bool exponent_negative = false;
        if (*q == '+' || *q == '-') {
            exponent_negative = *q == '-';
            ++q;
        }
        if (*q >= '0' && *q <= '9') {
            while (*q >= '0' && *q <= '9') {
                if (exponent < 100000) {
                    exponent = exponent * 10 + (*q - '0');
                }
                ++q;
            }
            if (exponent_negative) {
                exponent = -exponent;
            }
            p = q;
        }
    }
    std::string number(start, p);
    double value = 0.0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), value,
                                  std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small gives zero, as the usual
        // conversion does.
        long magnitude = (integer_digits > 0 ? integer_digits : -leading_zeros) + exponent;
        value = magnitude > 0 ? HUGE_VAL : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

void reset_reader_state() {
    close_definition_file();
    forget_file_image();
    reader = ReaderState{};
    std::memset(search_buffer, 0, sizeof search_buffer);
}
