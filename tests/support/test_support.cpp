#include "support/test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace testing_support {

TempDir::TempDir() {
    char buffer[4096];
    previous_ = getcwd(buffer, sizeof buffer) ? buffer : ".";
    std::string pattern = std::filesystem::temp_directory_path().string() + "/quorvelt-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    path_ = name.data();
    if (chdir(path_.c_str()) != 0) {
        ADD_FAILURE() << "chdir failed";
    }
}

TempDir::~TempDir() {
    if (chdir(previous_.c_str()) != 0) {
        return;
    }
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool file_exists(const std::string& name) {
    return std::filesystem::exists(name);
}

std::string fixture(const std::string& name) {
    std::string path = std::string(QUORVELT_SOURCE_DIR) + "/tests/data/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "missing fixture " << path;
        return "";
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string image_hash(const uint8_t* image) {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < 64000; ++i) {
        h ^= image[i];
        h *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

void write_png(const std::string& path, const uint8_t* image, const uint8_t* palette) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, 320, 200, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; ++i) {
        int r, g, b;
        if (palette) {
            r = palette[3 * i];
            g = palette[3 * i + 1];
            b = palette[3 * i + 2];
        } else if (i < 16) {
            r = 0;
            g = 0;
            b = static_cast<int>(3 * i * 1.333333);
        } else if (i < 32) {
            r = g = static_cast<int>(3 * (i - 16) * 1.333333);
            b = 63;
        } else {
            r = g = b = 63;
        }
        colours[i].red = static_cast<png_byte>((r * 255 + 31) / 63);
        colours[i].green = static_cast<png_byte>((g * 255 + 31) / 63);
        colours[i].blue = static_cast<png_byte>((b * 255 + 31) / 63);
    }
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < 200; ++y) {
        png_write_row(png, const_cast<png_bytep>(image + y * 320));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

bool check_image_hash(const uint8_t* image, const std::string& expected, const std::string& name,
                      const uint8_t* palette) {
    std::string actual = image_hash(image);
    if (actual == expected) {
        return true;
    }
    std::string path = std::string(QUORVELT_BINARY_DIR) + "/" + name + ".png";
    write_png(path, image, palette);
    ADD_FAILURE() << "frame " << name << " hash " << actual << " expected " << expected
                  << "; actual frame written to " << path;
    return false;
}

// '*' matches any run of bytes; everything else matches itself.
bool matches(const std::string& pattern, const std::string& text) {
    size_t p = 0, t = 0, star = std::string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

static std::string shell_quoted(const std::string& word) {
    std::string q = "'";
    for (char c : word) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

int run_built_program(const std::string& program, const std::vector<std::string>& words,
                      int timeout_seconds, std::string* output) {
    std::string command = "SDL_VIDEODRIVER=dummy timeout -s KILL " +
                          std::to_string(timeout_seconds) + " " + shell_quoted(program);
    for (const std::string& word : words) {
        command += " " + shell_quoted(word);
    }
    command += " </dev/null 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "popen failed";
        return -1;
    }
    char buffer[4096];
    size_t n;
    output->clear();
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output->append(buffer, n);
    }
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testing_support
