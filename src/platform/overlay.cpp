// The lines over the picture.
#include "platform/overlay.h"

WindowOverlay window_overlay;

static void set_part(OverlayPart part, const std::vector<OverlaySegment>& segments) {
    std::vector<OverlaySegment>& own = window_overlay.parts[part];
    if (segments.empty() && own.empty()) {
        return;
    }
    own = segments;
    window_overlay.segments.clear();
    for (const std::vector<OverlaySegment>& p : window_overlay.parts) {
        window_overlay.segments.insert(window_overlay.segments.end(), p.begin(), p.end());
    }
    ++window_overlay.version;
}

void set_window_overlay(const std::vector<OverlaySegment>& segments) {
    set_part(kProgramOverlay, segments);
}

void set_writer_overlay(const std::vector<OverlaySegment>& segments) {
    set_part(kWriterOverlay, segments);
}

void set_window_caption(const std::string& caption) {
    window_overlay.caption = caption;
}

void reset_overlay_state() {
    window_overlay.segments.clear();
    for (std::vector<OverlaySegment>& p : window_overlay.parts) {
        p.clear();
    }
    window_overlay.caption.clear();
    window_overlay.version = 0;
}
