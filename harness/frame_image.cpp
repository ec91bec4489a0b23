/*
 * Saves a frame of palette indices as an indexed PNG through libpng and compares frame hashes with
 * pinned ones. A matching hash leaves the disk untouched; a mismatch goes through write_png, which
 * takes its colours from plain_palette when the caller passes none.
 */
#include "harness/frame_image.h"

#include "platform/platform.h"

#include <png.h>

#include <cstdio>

namespace harness {

// The glow palette with no tint: 16 blues, 16 blue-whites, then white.
static void plain_palette(uint8_t palette[768]) {
    // The casts truncate: index 1 gives 3 (from 3.999999) and index 15 gives 59 (from 59.999985),
    // not 4 and 60.
    for (int i = 0; i < 256; ++i) {
        int r, g, b;
        if (i < 16) {
            r = 0;
            g = 0;
            b = static_cast<int>(3 * i * 1.333333);
        } else if (i < 32) {
            r = g = static_cast<int>(3 * (i - 16) * 1.333333);
            b = 63;
        } else {
            r = g = b = 63;
        }
        palette[3 * i] = static_cast<uint8_t>(r);
        palette[3 * i + 1] = static_cast<uint8_t>(g);
        palette[3 * i + 2] = static_cast<uint8_t>(b);
    }
}

bool write_png(const std::string& path, const uint8_t* image, const uint8_t* palette) {
    uint8_t plain[768];
    if (palette == nullptr) {
        plain_palette(plain);
        palette = plain;
    }
    png_color colours[256];
    for (int i = 0; i < 256; ++i) {
        // Adding 31 before dividing by 63 rounds to the nearest value: 32 becomes 8191 / 63 = 130,
        // and 63 becomes 255. The mask keeps a larger palette byte from overflowing the result.
        colours[i].red = static_cast<png_byte>(((palette[3 * i] & 63) * 255 + 31) / 63);
        colours[i].green = static_cast<png_byte>(((palette[3 * i + 1] & 63) * 255 + 31) / 63);
        colours[i].blue = static_cast<png_byte>(((palette[3 * i + 2] & 63) * 255 + 31) / 63);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A libpng error in any later call jumps back to this setjmp, so this one branch cleans up for
    // them all. The null tests come first because png_jmpbuf needs a valid png. A partly written
    // file can stay behind.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < kScreenHeight; ++y) {
        png_write_row(png, const_cast<png_bytep>(image + y * kScreenWidth));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a full disk may show up only here.
    return std::fclose(f) == 0;
}

std::string check_image_hash(const uint8_t* image, const std::string& expected,
                             const std::string& name, const std::string& dir,
                             const uint8_t* palette) {
    const std::string actual = image_hash(image);
    if (actual == expected) {
        return "";
    }
    const std::string path = dir + "/" + name + ".png";
    const bool written = write_png(path, image, palette);
    return "frame " + name + " hash " + actual + " expected " + expected +
           (written ? "; actual frame written to " + path : "; could not write " + path);
}

} // namespace harness
