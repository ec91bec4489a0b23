// The lines over the picture.
#include "platform/overlay.h"

WindowOverlay window_overlay;

void set_window_overlay(const std::vector<OverlaySegment>& segments,
                        const std::vector<OverlayBox>& backings) {
    if (segments.empty() && window_overlay.segments.empty()) {
        return;
    }
    window_overlay.segments = segments;
    window_overlay.backings = segments.empty() ? std::vector<OverlayBox>{} : backings;
    ++window_overlay.version;
}

void set_window_marks(const std::vector<OverlaySegment>& marks) {
    if (marks.empty() && window_overlay.marks.empty()) {
        return;
    }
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
    window_overlay.caption.clear();
    window_overlay.version = 0;
}
