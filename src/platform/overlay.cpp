// The lines over the picture.
#include "platform/overlay.h"

WindowOverlay window_overlay;

// Replaces one part and rebuilds the joined lists from both, so that the other part's lines
// survive the change.
static void set_part(OverlayPart part, const std::vector<OverlaySegment>& segments,
                     const std::vector<OverlayBox>& backings) {
    std::vector<OverlaySegment>& own = window_overlay.parts[part];
    // Clearing a part that is already empty leaves version alone; setting the same lines again
    // still counts as a change.
    if (segments.empty() && own.empty()) {
        return;
    }
    own = segments;
    // Backings given without segments are dropped, so a cleared part leaves no dark box behind.
    window_overlay.part_backings[part] = segments.empty() ? std::vector<OverlayBox>{} : backings;
    window_overlay.segments.clear();
    window_overlay.backings.clear();
    // Joined in enum order: with 2 program segments and 3 of the writer's, the writer's take
    // indexes 2 to 4.
    for (int p = 0; p < kOverlayParts; ++p) {
        const std::vector<OverlaySegment>& lines = window_overlay.parts[p];
        const std::vector<OverlayBox>& boxes = window_overlay.part_backings[p];
        window_overlay.segments.insert(window_overlay.segments.end(), lines.begin(), lines.end());
        window_overlay.backings.insert(window_overlay.backings.end(), boxes.begin(), boxes.end());
    }
    ++window_overlay.version;
}

void set_window_overlay(const std::vector<OverlaySegment>& segments,
                        const std::vector<OverlayBox>& backings) {
    set_part(kProgramOverlay, segments, backings);
}

void set_writer_overlay(const std::vector<OverlaySegment>& segments,
                        const std::vector<OverlayBox>& backings) {
    set_part(kWriterOverlay, segments, backings);
}

void set_window_marks(const std::vector<OverlaySegment>& marks) {
    if (marks.empty() && window_overlay.marks.empty()) {
        return;
    }
    // Marks stay out of the joined segments, so set_part never touches them.
    window_overlay.marks = marks;
    ++window_overlay.version;
}

void set_window_caption(const std::string& caption) {
    window_overlay.caption = caption;
}

void reset_overlay_state() {
    window_overlay.segments.clear();
    window_overlay.backings.clear();
    window_overlay.marks.clear();
    // The parts must go too, or the next set_part would join their old lines in again.
    for (int p = 0; p < kOverlayParts; ++p) {
        window_overlay.parts[p].clear();
        window_overlay.part_backings[p].clear();
    }
    window_overlay.caption.clear();
    window_overlay.version = 0;
}
