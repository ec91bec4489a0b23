// The catalogue sheet: each definition compiled by the program's compiler
// (with the recording definition handler, so that a broken one becomes a labelled empty tile
// instead of the end of the program), drawn by the interpreter into the
// frame as the flight draws it, and copied into its tile.
#include "app/writers/sheet_command.h"

#include "app/writers/check_command.h"
#include "app/program/program.h"
#include "deflang/compiler.h"
#include "deflang/definition_problems.h"
#include "deflang/interpreter.h"
#include "deflang/reader.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "render/font.h"
#include "render/glow.h"
#include "render/view.h"
#include "world/backdrop.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// With 200 picture rows and 20 label rows a tile takes 220 rows of the sheet.
constexpr int kTileHeight = kScreenHeight + kSheetLabelRows;
constexpr int kLabelColour = 40; // full white in the program's palette
constexpr int kBorderColour = 4; // a faint blue
// The same angle is kept twice, here for the camera's position and below as the whole degrees
// camera_basis takes. Change both together, or the camera no longer looks at the origin.
constexpr double kViewPitchDegrees = 20;
constexpr int kViewPitch = 20; // looking down by kViewPitchDegrees
constexpr double kSmallestDistance = 30;

// Slots up to 249 are types and those from 250 on are models, so 249 gives "TYPE 249" and 250
// gives "MODEL 0".
std::string section_name(int slot) {
    return slot <= 249 ? "TYPE " + std::to_string(slot) : "MODEL " + std::to_string(slot - 250);
}

// Draws the definition compiled into cache entry 0 into the frame.
void draw_entry(int slot, double distance) {
    // The frame is cleared first because each definition is drawn into the same one, and the copy
    // into the tile takes every pixel of it.
    std::memset(frame.draw_target, 0, kImageBytes);
    place_sheet_view(distance);
    interp.current_pixel = 0;
    GlowBatch batch;
    draw_cached_definition(static_cast<int16_t>(slot), 0, distance);
}

// How far the drawing of the definition in entry 0 reaches from its centre,
// from what its elements hand to the renderer at the finest level.
double reach_of_entry(int slot) {
    // Measures by a real drawing with the trace switched on. Recording goes off again at once, so
    // that the drawing for the tile adds nothing, and the measuring picture is wiped by the next
    // draw_entry.
    element_trace.items.clear();
    element_trace.recording = true;
    draw_entry(slot, 1.0);
    element_trace.recording = false;
    const double reach = traced_reach(element_trace.items);
    element_trace.items.clear();
    return reach;
}

} // namespace

void place_sheet_view(double distance) {
    // At distance 600 the camera stands at y = -205.2 and z = -563.8: above the origin, since y
    // points down, and in front of it.
    const double rad = kViewPitchDegrees * 3.14159265358979 / 180.0;
    // y points down.
    view.camera =
        camera_basis(0, -distance * std::sin(rad), -distance * std::cos(rad), kViewPitch, 0, 0);
    view.near_distance = 1;
    view.blast_countdown = 0;
    view.draw_origin[0] = view.draw_origin[1] = view.draw_origin[2] = 0;
}

double traced_reach(const std::vector<TraceItem>& items) {
    // The largest square, and its root at the end.
    double reach2 = 0;
    // Squares are compared so that one root at the end is enough. An empty list gives a reach of
    // 0.
    auto take = [&reach2](double x, double y, double z) {
        reach2 = std::max(reach2, x * x + y * y + z * z);
    };
    for (const TraceItem& item : items) {
        const double* v = item.v;
        switch (item.kind) {
        case kTraceLine:
            take(v[0], v[1], v[2]);
            take(v[3], v[4], v[5]);
            break;
        case kTraceBox:
            // The farthest corner of a box is its centre plus its half-extents, signs dropped.
            // Centre (10, 0, 0) with halves of 5 gives (15, 5, 5), a reach of about 16.6.
            take(std::fabs(v[0]) + std::fabs(v[3]), std::fabs(v[1]) + std::fabs(v[4]),
                 std::fabs(v[2]) + std::fabs(v[5]));
            break;
        case kTraceRectangle:
            // A rectangle has just two extents here. Depth is widened by both, which can make the
            // reach too large but never too small for a tilt.
            take(std::fabs(v[0]) + std::fabs(v[3]), std::fabs(v[1]) + std::fabs(v[4]),
                 std::fabs(v[2]) + std::fabs(v[3]) + std::fabs(v[4]));
            break;
        default:
            // Other kinds count by their first point alone.
            take(v[0], v[1], v[2]);
            break;
        }
    }
    return std::sqrt(reach2);
}

double sheet_fitted_distance(double reach) {
    // A reach of 100 is viewed from 300. A reach of 5 would give 15 and is raised to 30, as is a
    // reach of 0, so the camera never sits on the origin.
    return std::max(reach * 3.0, kSmallestDistance);
}

void draw_stroke_text(uint8_t* image, int width, int height, int x, int y, const std::string& text,
                      int max_chars, uint8_t colour) {
    auto put = [&](int px, int py) {
        // Clipping is done pixel by pixel, so a stroke that is partly outside still shows its
        // inner part.
        if (px >= 0 && px < width && py >= 0 && py < height) {
            image[static_cast<size_t>(py) * width + px] = colour;
        }
    };
    for_each_flat_stroke(x, y, text, max_chars, [&](int x1, int y1, int x2, int y2) {
        // One step per pixel of the longer axis leaves no gaps: (0, 0) to (4, 2) takes 4 steps
        // with y = 0, 0, 1, 1, 2. A stroke of no length has 0 steps and plots one pixel, without
        // the division.
        const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
        for (int s = 0; s <= steps; ++s) {
            put(steps == 0 ? x1 : x1 + (x2 - x1) * s / steps,
                steps == 0 ? y1 : y1 + (y2 - y1) * s / steps);
        }
    });
}

namespace {

void put_pixel(std::vector<uint8_t>& image, int width, int x, int y, uint8_t colour) {
    // The lower edge is checked through the size of the image, as no height is passed in.
    if (x >= 0 && x < width && y >= 0 && static_cast<size_t>(y) * width + x < image.size()) {
        image[static_cast<size_t>(y) * width + x] = colour;
    }
}

void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
    // The pointer is the vector that encode_sheet_png gave to png_set_write_fn, so the PNG grows
    // in memory.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Memory needs no flushing, but the function must be given: with a null one libpng falls back to
// its own, which takes the pointer for a FILE.
void no_png_flush(png_structp) {}

// The sheet as a PNG file's bytes; false when libpng fails.
bool encode_sheet_png(const std::vector<uint8_t>& image, int width, int height,
                      const uint8_t* palette, std::vector<uint8_t>* out) {
    png_color colours[256];
    for (int i = 0; i < 256; ++i) {
        // Six bits a component, widened as the display widens them.
        colours[i].red = static_cast<png_byte>(((palette[3 * i] & 63) * 255 + 31) / 63);
        // Adding 31 rounds to the nearest value: 0 stays 0, 32 becomes 130 and 63 becomes 255. The
        // mask drops any bits above the sixth.
        colours[i].green = static_cast<png_byte>(((palette[3 * i + 1] & 63) * 255 + 31) / 63);
        colours[i].blue = static_cast<png_byte>(((palette[3 * i + 2] & 63) * 255 + 31) / 63);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // A libpng error in any call below jumps back to this test, which then cleans up and returns
    // false. What `out` holds by then is incomplete and must not be used.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, append_png_bytes, no_png_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // One byte is one pixel, so row y begins at y * width. libpng only reads the row.
        png_write_row(png, const_cast<png_bytep>(image.data() + static_cast<size_t>(y) * width));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Why the sheet may not be written to `png_path` ("" when it may): never
// over its own definitions nor over a file the program reads.
std::string sheet_output_problem(const std::string& definition_path, const std::string& png_path) {
    if (same_existing_file(definition_path, png_path)) {
        return png_path + " is the sheet's own input; it was left alone";
    }
    if (is_program_input_name(png_path)) {
        return png_path + " is a file the program reads; a sheet never replaces it";
    }
    return "";
}

// Writes the PNG beside `path` under a temporary name and renames it over
// `path` once it is whole: a full disk leaves the old sheet as it was.
std::string write_sheet_png(const std::string& path, const std::vector<uint8_t>& image, int width,
                            int height, const uint8_t* palette) {
    // The whole PNG is encoded before any file is begun, so a libpng failure leaves nothing on
    // disk to clean up.
    std::vector<uint8_t> bytes;
    if (!encode_sheet_png(image, width, height, palette, &bytes)) {
        return "can't write " + path;
    }
    ReplacingFile file;
    std::string error = begin_replacing_file(&file, path);
    if (!error.empty()) {
        return error;
    }
    if (!write_replacing_file(&file, bytes.data(), bytes.size())) {
        // The message is built before the temporary file is abandoned, as that clean-up may change
        // errno.
        error = "can't write " + path + " (" + std::strerror(errno) + ")";
        abandon_replacing_file(&file);
        return error;
    }
    return finish_replacing_file(&file);
}

} // namespace

SheetResult make_sheet(const std::string& definition_path, const std::string& png_path,
                       double distance) {
    SheetResult result;
    reset_program_state();
    build_row_offsets();
    build_trig_tables();
    const char* not_regular = nullptr;
    // Opened only to learn whether the file can be read, and closed at once; the compiler opens it
    // again through reader.path.
    if (FILE* probe = open_regular_file(definition_path, &not_regular)) {
        std::fclose(probe);
    } else if (not_regular != nullptr) {
        result.error = definition_path + " is " + not_regular + ", not a file";
        return result;
    } else {
        result.error = "can't read " + definition_path;
        return result;
    }
    // Checked before the handler and the reader's path are set, so this early return has nothing
    // to undo.
    result.error = sheet_output_problem(definition_path, png_path);
    if (!result.error.empty()) {
        return result;
    }
    set_definition_handler(recording_definition_handler());
    reader.path = definition_path;

    std::vector<int> slots;
    const int types = count_definition_sections("TYPE", kMaxTypes, nullptr);
    const int models = count_definition_sections("MODEL", kSlots - 250, nullptr);
    for (int t = 0; t < types; ++t) {
        slots.push_back(t);
    }
    for (int m = 0; m < models; ++m) {
        slots.push_back(250 + m);
    }
    // An empty list has to stop here: it would make `columns` 0 below, and the row count divides
    // by it.
    if (slots.empty()) {
        result.error = "no TYPE or MODEL section in " + definition_path;
        reset_definition_problems();
        reader.path.clear();
        return result;
    }
    build_palette(0);
    uint8_t palette[768];
    // The PNG gets this copy, so nothing the drawing does to current_palette can alter the sheet's
    // colours.
    std::memcpy(palette, current_palette, sizeof palette);

    // 14 definitions give 6 columns and (14 + 5) / 6 = 3 rows; 4 definitions give a sheet only 4
    // tiles wide.
    const int columns = std::min<int>(kSheetColumns, static_cast<int>(slots.size()));
    const int rows = (static_cast<int>(slots.size()) + columns - 1) / columns;
    result.width = columns * kScreenWidth;
    result.height = rows * kTileHeight;
    std::vector<uint8_t> image(static_cast<size_t>(result.width) * result.height, 0);

    for (size_t n = 0; n < slots.size(); ++n) {
        const int slot = slots[n];
        SheetTile tile{slot, section_name(slot), false};
        defs.cache_count = 0;
        // Without this, one broken definition would mark every later one as not compiling, since
        // an empty list is the test for success.
        definition_problems.record.problems.clear();
        compile_definition(static_cast<int16_t>(slot));
        const bool compiled = definition_problems.record.problems.empty();
        bool drawable = compiled;
        std::string text;
        for (const CheckedElement& el : definition_problems.record.elements) {
            if (el.keyword == kText && text.empty()) {
                text = el.rest;
            }
            // One refused step is enough to keep the definition from being drawn. Elements with a
            // negative position are not asked about.
            drawable = drawable && !(el.position >= 0 && stored_step_refused(el.position));
        }
        // Tested first, because a definition that does not compile is not drawable either and
        // would otherwise be labelled as a zero step.
        if (!compiled) {
            tile.label += " DOES NOT COMPILE";
        } else if (!drawable) {
            tile.label += " ZERO STEP";
        } else if (!text.empty()) {
            tile.label += " " + text;
        }
        // With 6 columns, tile 8 is in column 2 of row 1, so its corner is at (640, 220).
        const int tx = static_cast<int>(n % columns) * kScreenWidth;
        const int ty = static_cast<int>(n / columns) * kTileHeight;
        if (drawable) {
            double d = distance;
            if (d <= 0) {
                d = sheet_fitted_distance(reach_of_entry(slot));
            }
            draw_entry(slot, d);
            // Copied row by row, as a row of the sheet is `columns` times as wide as one of the
            // frame.
            for (int y = 0; y < kScreenHeight; ++y) {
                std::memcpy(&image[static_cast<size_t>(ty + y) * result.width + tx],
                            frame.draw_target + y * kScreenWidth, kScreenWidth);
            }
            tile.drawn = true;
        }
        // The label strip, and a frame line around the tile.
        draw_stroke_text(image.data(), result.width, result.height, tx + 8,
                         ty + kScreenHeight + kSheetLabelRows / 2, tile.label,
                         kScreenWidth / (kCharacterPitch * 2) - 2, kLabelColour);
        // Only the bottom and right edges are drawn; the neighbours above and to the left supply
        // the other two.
        for (int x = 0; x < kScreenWidth; ++x) {
            put_pixel(image, result.width, tx + x, ty + kTileHeight - 1, kBorderColour);
        }
        for (int y = 0; y < kTileHeight; ++y) {
            put_pixel(image, result.width, tx + kScreenWidth - 1, ty + y, kBorderColour);
        }
        result.tiles.push_back(tile);
    }
    // Undone before the PNG is written, so a failed write leaves no recorded problems or path
    // behind either.
    reset_definition_problems();
    reader.path.clear();
    // Size and tiles are already filled in when the write fails, so callers must go by `written`.
    result.error = write_sheet_png(png_path, image, result.width, result.height, palette);
    if (!result.error.empty()) {
        return result;
    }
    result.written = true;
    return result;
}

int sheet_command(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    double distance = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--distance" && i + 1 < args.size()) {
            char* end = nullptr;
            distance = std::strtod(args[++i].c_str(), &end);
            // Refuses a word with no number, trailing characters as in "600x", zero, negatives and
            // NaN. Emptying `files` leads to the usage message below.
            if (end == args[i].c_str() || *end != 0 || !(distance > 0)) {
                files.clear();
                break;
            }
        } else {
            files.push_back(args[i]);
        }
    }
    // A "--distance" with no word after it was taken as a file name, so it usually ends here as a
    // third one.
    if (files.size() != 2) {
        std::fputs("Usage: quorvelt sheet FILE OUT.png [--distance D]\n", stderr);
        return 2;
    }
    // Nothing is shown: the desktop backend must not go looking for a display.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    const SheetResult result = make_sheet(files[0], files[1], distance);
    if (!result.written) {
        std::fprintf(stderr, "quorvelt sheet: %s\n", result.error.c_str());
        return 1;
    }
    // The count includes tiles that carry only a label.
    std::printf("%s: %d definitions, %d x %d\n", files[1].c_str(),
                static_cast<int>(result.tiles.size()), result.width, result.height);
    return 0;
}
