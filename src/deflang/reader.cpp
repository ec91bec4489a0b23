// The definition file reader. A header is found with a windowed search from
// the start of the file, and parameters are then read one byte at a time from
// the read position behind it.
#include "deflang/reader.h"

#include "deflang/compiler.h"
#include "driver/files.h"
#include "driver/platform.h"
#include "driver/program.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

ReaderState reader;
uint8_t search_buffer[1057];

// The bytes of the open definition file that the searches have read so far,
// so that a search is a scan in memory rather than a read request per window.
// Parameters are still read from the file itself at the read position the
// search leaves, so the read position behaves as if every window had been
// read from the file.
struct FileImage {
    std::vector<uint8_t> bytes; // the file's first `loaded` bytes
    size_t loaded;
    bool complete; // the end of the file has been met
};
static FileImage file_image;

// Bytes read from the file at a time when a search needs more of it.
static constexpr size_t kImageChunk = 65536;

static void forget_file_image() {
    file_image.loaded = 0;
    file_image.complete = false;
}

bool open_definition_file() {
    close_definition_file();
    reader.definition_file = open_dos_file("PIXELS.DEF", "rb");
    return reader.definition_file != nullptr;
}

void close_definition_file() {
    if (reader.definition_file != nullptr) {
        std::fclose(reader.definition_file);
        reader.definition_file = nullptr;
    }
    forget_file_image();
}

// Reads the file on until its first `end` bytes are in the image or the file
// has ended; returns how many of those `end` bytes the file has. Moves the
// file's read position.
static size_t bytes_available(FILE* file, size_t end) {
    while (file_image.loaded < end && !file_image.complete) {
        size_t want = end - file_image.loaded;
        if (want < kImageChunk) {
            want = kImageChunk;
        }
        if (file_image.bytes.size() < file_image.loaded + want) {
            file_image.bytes.resize(file_image.loaded + want);
        }
        size_t got = 0;
        if (std::fseek(file, static_cast<long>(file_image.loaded), SEEK_SET) == 0) {
            got = std::fread(file_image.bytes.data() + file_image.loaded, 1, want, file);
        }
        file_image.loaded += got;
        if (got < want) {
            file_image.complete = true;
        }
    }
    return end < file_image.loaded ? end : file_image.loaded;
}

bool find_in_definition_file(const char* text) {
    FILE* file = reader.definition_file;
    if (file == nullptr) {
        return false;
    }
    const std::string_view wanted(text);
    size_t window_start = 0;
    for (;;) {
        // The next window: up to 1024 bytes from window_start.
        const size_t n = bytes_available(file, window_start + kSearchWindow) - window_start;
        if (n == 0) {
            std::fseek(file, static_cast<long>(window_start), SEEK_SET);
            return false;
        }
        // The window is searched as a zero-terminated string: its last byte
        // counts as replaced by zero, and a zero byte of the file itself
        // ends it earlier.
        const char* window = reinterpret_cast<const char*>(file_image.bytes.data() + window_start);
        size_t length = n - 1;
        if (const void* zero = std::memchr(window, 0, length)) {
            length = static_cast<size_t>(static_cast<const char*>(zero) - window);
        }
        const size_t p = std::string_view(window, length).find(wanted);
        if (p != std::string_view::npos) {
            std::fseek(file, static_cast<long>(window_start + p + wanted.size()), SEEK_SET);
            return true;
        }
        // A further byte decides whether there is more to search; the next
        // window then starts 128 bytes before the end of this one, so that a
        // text of up to 128 bytes cut by the window's end is found whole.
        if (bytes_available(file, window_start + n + 1) < window_start + n + 1) {
            std::fseek(file, static_cast<long>(window_start + n), SEEK_SET);
            return false;
        }
        window_start += n - kSearchOverlap;
    }
}

[[noreturn]] static void parameter_not_found(int16_t slot) {
    int element = 1;
    if (defs.cache_count < kCacheEntries) {
        element = defs.cache_length[defs.cache_count] + 1;
    }
    close_definition_file();
    set_text_mode();
    out_printf("Parameter not found.\n");
    out_printf("Element %d of pixel type %d.", element, slot);
    end_program(1);
}

void read_parameter(char delimiter, int16_t slot) {
    if (reader.end_of_element) {
        parameter_not_found(slot);
    }
    char* buffer = reader.parameter_buffer;
    buffer[0] = 0;
    int i = 0;
    while (i < 80) {
        int c = reader.definition_file != nullptr ? std::fgetc(reader.definition_file) : EOF;
        if (c == EOF) {
            // The file ended inside the parameter: it ends at the last
            // character read.
            buffer[i] = 0;
            break;
        }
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
    reader = ReaderState{};
    std::memset(search_buffer, 0, sizeof search_buffer);
}
