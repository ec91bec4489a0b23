// Lines the desktop window draws over the picture, never into it: the
// 320 x 200 image, its snapshots and every captured frame stay as they are.
// Other backends show nothing of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A segment in image coordinates (0..320 across, 0..200 down), scaled with
// the picture by the backend.
struct OverlaySegment {
    float x1, y1, x2, y2;
};
inline bool operator==(const OverlaySegment& a, const OverlaySegment& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// Two sets of lines share the overlay: the program's (the confirmations)
// and a writer's tool's (the messages of the definition viewer and of live
// definitions); `segments` is the two together.
enum OverlayPart { kProgramOverlay, kWriterOverlay, kOverlayParts };

// A rectangle in image coordinates, filled dark under the segments so that
// they read on any picture.
struct OverlayBox {
    float x1, y1, x2, y2; // x1 <= x2, y1 <= y2
};

struct WindowOverlay {
    std::vector<OverlaySegment> segments; // empty: nothing over the picture
    std::vector<OverlayBox> backings;     // drawn first, under the segments
    std::vector<OverlaySegment> parts[kOverlayParts];
    std::vector<OverlayBox> part_backings[kOverlayParts];
    // A marker of the world's (the ghost's), in a colour of its own with a
    // dark edge, under the segments and their backings.
    std::vector<OverlaySegment> marks;
    uint32_t version; // moves on at every change
    // Said in the window's title after the program's name; empty: the name
    // alone.
    std::string caption;
};

extern WindowOverlay window_overlay;

// Puts `segments` over the picture, on `backings`, from the next show on
// (no segments: clears it) as the program's lines; set_writer_overlay does
// the same for a writer's tool's lines, which the program's leave as they
// are.
void set_window_overlay(const std::vector<OverlaySegment>& segments,
                        const std::vector<OverlayBox>& backings = {});
void set_writer_overlay(const std::vector<OverlaySegment>& segments,
                        const std::vector<OverlayBox>& backings = {});
// Puts `marks` over the picture from the next show on (empty: none).
void set_window_marks(const std::vector<OverlaySegment>& marks);
// Puts `caption` into the window's title from the next show on.
void set_window_caption(const std::string& caption);

void reset_overlay_state();
