// Colouring and scaling the 320 x 200 image into a window's 32-bit pixels:
// what the desktop backend does when no graphics processor scales for it.
// Nothing here speaks to SDL, so it can be checked pixel for pixel.
#pragma once

#include "platform/changed_runs.h"
#include "platform/overlay.h"
#include "platform/platform.h"

#include <cstdint>
#include <vector>

// A palette component (6 bits, as the colour registers take them) widened
// to 8 bits: 0 stays 0, 63 becomes 255.
inline uint8_t widen_component(uint8_t six_bits) {
    return static_cast<uint8_t>(((six_bits & 63u) * 255u + 31u) / 63u);
}

// A rectangle of window pixels.
struct PixelRect {
    int x;
    int y;
    int w;
    int h;
};

// Where the image goes in a window of out_w x out_h: scaled to fit at 4:3
// (or with square pixels), centred, black bars around it.
PixelRect image_place(int out_w, int out_h, bool square_pixels);

// The parts of the image that changed since the last show: for each row its
// runs of changed columns, in order (count 0: the row is unchanged).
struct ChangedRows {
    ColumnRun runs[kScreenHeight][max_changed_runs(kScreenWidth)];
    int32_t count[kScreenHeight];
};

// Fills `changed` with where new_image differs from old_image; false when
// they are the same.
bool find_changed_rows(const uint8_t* old_image, const uint8_t* new_image, ChangedRows& changed);

// A window's pixels: `pitch` bytes from one row to the next.
struct WindowPixels {
    uint32_t* pixels;
    int pitch;
    int width;
    int height;
};

// Scales images into one window. Keeps what it needs from one call to the
// next (a row of window pixels, the column map).
class WindowScaler {
  public:
    // Draws the changed parts of `image` (all of it when `changed` is null)
    // into `place` of `window` (nothing when `place` does not lie inside the
    // window), nearest-neighbour, each image byte coloured
    // by `colours`. The window keeps its other pixels from the draws
    // before. Returns the rectangles that changed: each window row from
    // its first changed pixel to its last, rows one under the other joined.
    const std::vector<PixelRect>& draw(const uint8_t* image, const uint32_t* colours,
                                       const ChangedRows* changed, const WindowPixels& window,
                                       const PixelRect& place);

  private:
    std::vector<uint32_t> scaled_row_; // one image row, coloured and widened
    std::vector<int> source_column_;   // for each column of the place
    std::vector<PixelRect> changed_;
};

// The colours of the lines over the picture and of the backing under them:
// a pale green on black, legible on any palette (a contrast ratio of 17 to
// 1).
struct OverlayColour {
    uint8_t r, g, b;
};
constexpr OverlayColour kOverlayLine = {150, 255, 210};
constexpr OverlayColour kOverlayBacking = {0, 0, 0};
// The world's marks (the ghost): orange-red, far from every colour of the
// picture (its palettes have red and green equal: blues, whites and the
// yellows of the tint), edged with the backing's black.
constexpr OverlayColour kOverlayMark = {255, 40, 0};

// How thick the lines are drawn over a picture `w` window pixels wide.
int overlay_thickness(int w);

// A box of the overlay in window pixels over the picture at `place`, grown
// to whole pixels.
PixelRect overlay_box_pixels(const OverlayBox& box, const PixelRect& place);

// The overlay's colours in the window's pixel format.
struct OverlayPixels {
    uint32_t line;
    uint32_t backing;
    uint32_t mark;
};

// Draws `overlay` into `window` over the picture at `place`: its marks in
// `colours.mark` on an edge of `colours.backing`, then its backings filled
// with `colours.backing`, then its segments in `colours.line`.
void draw_overlay_pixels(const WindowOverlay& overlay, const WindowPixels& window,
                         const PixelRect& place, const OverlayPixels& colours);
