// `quorvelt sheet FILE OUT.png [--distance D]`: every pixel type and object
// model of a definition file drawn by the program's own renderer and glow,
// one 320 x 200 tile each in a grid, labelled with its kind, number and first
// TEXT, written as a PNG with the program's palette.
#pragma once

#include "deflang/interpreter.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int kSheetColumns = 6;
constexpr int kSheetLabelRows = 20; // below each tile

struct SheetTile {
    int slot;
    std::string label;
    bool drawn; // false: the definition does not compile or can't be drawn
};

struct SheetResult {
    bool written = false;
    std::string error; // why nothing was written
    int width = 0;
    int height = 0;
    std::vector<SheetTile> tiles; // in grid order, row by row
};

// Draws `text` in the program's stroke font, two image pixels a font unit,
// the first character centred at (x, y), at most `max_chars` characters
// (8 pixels each), clipped to the image. Lower case is drawn as upper case;
// characters the font lacks are left out.
void draw_stroke_text(uint8_t* image, int width, int height, int x, int y, const std::string& text,
                      int max_chars, uint8_t colour);

// The sheet's camera: `distance` from the origin, 20 degrees above it and
// looking down at it, the drawing origin at the origin, near distance 1.
void place_sheet_view(double distance);
// How far from the drawing origin the traced items reach (the items of one
// definition drawn at the origin).
double traced_reach(const std::vector<TraceItem>& items);
// The distance at which a definition of that reach fills a tile, as the
// sheet draws it without --distance.
double sheet_fitted_distance(double reach);

// Draws the sheet of `definition_path` into `png_path`. `distance` is the
// viewer's distance from each definition's centre; 0 fits each one to its
// tile. Resets the whole program state first.
SheetResult make_sheet(const std::string& definition_path, const std::string& png_path,
                       double distance);

// The command: `args` are the words after "sheet". Returns 0 when the PNG
// was written, 1 when not, 2 for a usage error.
int sheet_command(const std::vector<std::string>& args);
