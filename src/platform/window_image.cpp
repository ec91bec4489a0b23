// Colouring and scaling the image into a window's pixels.
#include "platform/window_image.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

PixelRect image_place(int out_w, int out_h, bool square_pixels) {
    const double logical_w = kScreenWidth;
    const double logical_h = square_pixels ? kScreenHeight : 240.0;
    double scale = out_w / logical_w;
    if (out_h / logical_h < scale) {
        scale = out_h / logical_h;
    }
    PixelRect place;
    place.w = static_cast<int>(logical_w * scale + 0.5);
    place.h = static_cast<int>(logical_h * scale + 0.5);
    place.x = (out_w - place.w) / 2;
    place.y = (out_h - place.h) / 2;
    return place;
}

bool find_changed_rows(const uint8_t* old_image, const uint8_t* new_image, ChangedRows& changed) {
    bool any = false;
    for (int y = 0; y < kScreenHeight; ++y) {
        const int32_t count =
            find_changed_runs(old_image + y * kScreenWidth, new_image + y * kScreenWidth,
                              kScreenWidth, changed.runs[y]);
        changed.count[y] = count;
        any = any || count != 0;
    }
    return any;
}

namespace {

// Copies n pixels into the window. The display server reads the window's
// pixels from another processor, so ordinary stores would first fetch each
// of its cache lines back from there; streaming stores write around the
// cache instead.
void store_pixels(uint32_t* to, const uint32_t* from, int n) {
#if defined(__SSE2__)
    int i = 0;
    while (i < n && (reinterpret_cast<uintptr_t>(to + i) & 15) != 0) {
        _mm_stream_si32(reinterpret_cast<int*>(to + i), static_cast<int>(from[i]));
        ++i;
    }
    for (; i + 4 <= n; i += 4) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    }
    for (; i < n; ++i) {
        _mm_stream_si32(reinterpret_cast<int*>(to + i), static_cast<int>(from[i]));
    }
#else
    std::memcpy(to, from, static_cast<size_t>(n) * sizeof *to);
#endif
}

// Colours image columns first..last-1 of a row into a window row with a whole
// number of window pixels per image pixel (K, or k when K is 0).
template <int K>
void widen_row(const uint8_t* src, const uint32_t* colours, uint32_t* out, int first, int last,
               int k = K) {
    const int n = K != 0 ? K : k;
    for (int c = first; c < last; ++c) {
        const uint32_t colour = colours[src[c]];
        for (int i = 0; i < n; ++i) {
            out[c * n + i] = colour;
        }
    }
}

} // namespace

const std::vector<PixelRect>& WindowScaler::draw(const uint8_t* image, const uint32_t* colours,
                                                 const ChangedRows* changed,
                                                 const WindowPixels& window,
                                                 const PixelRect& place) {
    changed_.clear();
    if (place.w <= 0 || place.h <= 0 || place.x < 0 || place.y < 0 ||
        place.x + place.w > window.width || place.y + place.h > window.height) {
        return changed_;
    }
    if (static_cast<int>(source_column_.size()) != place.w) {
        source_column_.resize(place.w);
        scaled_row_.resize(place.w);
        for (int x = 0; x < place.w; ++x) {
            source_column_[x] = static_cast<int>(static_cast<int64_t>(x) * kScreenWidth / place.w);
        }
    }
    // The window columns showing image columns from `source` on.
    auto first_column = [&place](int source) {
        const int x = static_cast<int>((static_cast<int64_t>(source) * place.w + kScreenWidth - 1) /
                                       kScreenWidth);
        return x < place.w ? x : place.w;
    };
    const ColumnRun whole_row{0, kScreenWidth - 1};
    const int k = place.w / kScreenWidth;
    const bool whole_multiple = place.w % kScreenWidth == 0;
    uint32_t* out = scaled_row_.data();
    // Each image row is coloured and widened once, then stored into the
    // window rows that show it.
    int built_row = -1;
    for (int y = 0; y < place.h; ++y) {
        const int source_row = static_cast<int>(static_cast<int64_t>(y) * kScreenHeight / place.h);
        const ColumnRun* runs = &whole_row;
        int run_count = 1;
        if (changed != nullptr) {
            runs = changed->runs[source_row];
            run_count = changed->count[source_row];
            if (run_count == 0) {
                continue;
            }
        }
        uint32_t* line =
            reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(window.pixels) +
                                        static_cast<ptrdiff_t>(place.y + y) * window.pitch) +
            place.x;
        // The window columns from the first run to the last.
        const int xa = first_column(runs[0].first);
        const int xb = first_column(runs[run_count - 1].last + 1);
        if (built_row != source_row) {
            const uint8_t* src = image + source_row * kScreenWidth;
            const int first = runs[0].first;
            const int end = runs[run_count - 1].last + 1;
            if (whole_multiple && k == 3) {
                // The window's first size: three window pixels per image
                // pixel.
                widen_row<3>(src, colours, out, first, end);
            } else if (whole_multiple) {
                widen_row<0>(src, colours, out, first, end, k);
            } else {
                for (int x = xa; x < xb; ++x) {
                    out[x] = colours[src[source_column_[x]]];
                }
            }
            built_row = source_row;
        }
        // Each run is stored widened to whole cache lines of the window
        // (inside xa..xb): streaming stores that fill part of a line cost
        // far more than the whole line.
        int pending_a = 0;
        int pending_b = -1;
        for (int r = 0; r < run_count; ++r) {
            int ra = first_column(runs[r].first);
            int rb = first_column(runs[r].last + 1);
            ra -= static_cast<int>((reinterpret_cast<uintptr_t>(line + ra) & 63) / 4);
            rb += static_cast<int>((64 - (reinterpret_cast<uintptr_t>(line + rb) & 63)) % 64 / 4);
            ra = ra < xa ? xa : ra;
            rb = rb > xb ? xb : rb;
            if (ra <= pending_b) {
                pending_b = rb;
                continue;
            }
            if (pending_b > pending_a) {
                store_pixels(line + pending_a, out + pending_a, pending_b - pending_a);
            }
            pending_a = ra;
            pending_b = rb;
        }
        if (pending_b > pending_a) {
            store_pixels(line + pending_a, out + pending_a, pending_b - pending_a);
        }
        // Consecutive rows go into one rectangle as wide as all of them.
        if (!changed_.empty() && changed_.back().y + changed_.back().h == place.y + y) {
            PixelRect& r = changed_.back();
            const int left = r.x < place.x + xa ? r.x : place.x + xa;
            const int right = r.x + r.w > place.x + xb ? r.x + r.w : place.x + xb;
            r.x = left;
            r.w = right - left;
            ++r.h;
        } else {
            changed_.push_back(PixelRect{place.x + xa, place.y + y, xb - xa, 1});
        }
    }
#if defined(__SSE2__)
    _mm_sfence();
#endif
    return changed_;
}

int overlay_thickness(int w) {
    const int t = w / 480;
    return t < 1 ? 1 : t;
}

PixelRect overlay_box_pixels(const OverlayBox& box, const PixelRect& place) {
    const float sx = static_cast<float>(place.w) / kScreenWidth;
    const float sy = static_cast<float>(place.h) / kScreenHeight;
    const int x1 = static_cast<int>(std::floor(place.x + box.x1 * sx));
    const int y1 = static_cast<int>(std::floor(place.y + box.y1 * sy));
    const int x2 = static_cast<int>(std::ceil(place.x + box.x2 * sx));
    const int y2 = static_cast<int>(std::ceil(place.y + box.y2 * sy));
    return PixelRect{x1, y1, x2 - x1, y2 - y1};
}

// Draws `segments` `thickness` window pixels wide, starting `offset`
// pixels up and to the left of each point, in `colour`.
static void draw_segments(const std::vector<OverlaySegment>& segments, const WindowPixels& window,
                          const PixelRect& place, int thickness, int offset, uint32_t colour) {
    const float sx = static_cast<float>(place.w) / kScreenWidth;
    const float sy = static_cast<float>(place.h) / kScreenHeight;
    for (const OverlaySegment& s : segments) {
        const float x1 = place.x + s.x1 * sx;
        const float y1 = place.y + s.y1 * sy;
        const float dx = place.x + s.x2 * sx - x1;
        const float dy = place.y + s.y2 * sy - y1;
        const int steps = static_cast<int>(std::fmax(std::fabs(dx), std::fabs(dy))) + 1;
        for (int i = 0; i <= steps; ++i) {
            const int cx = static_cast<int>(x1 + dx * i / steps) - offset;
            const int cy = static_cast<int>(y1 + dy * i / steps) - offset;
            for (int oy = 0; oy < thickness; ++oy) {
                for (int ox = 0; ox < thickness; ++ox) {
                    const int px = cx + ox;
                    const int py = cy + oy;
                    if (px >= 0 && py >= 0 && px < window.width && py < window.height) {
                        reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(window.pixels) +
                                                    static_cast<ptrdiff_t>(py) * window.pitch)[px] =
                            colour;
                    }
                }
            }
        }
    }
}

void draw_overlay_pixels(const WindowOverlay& overlay, const WindowPixels& window,
                         const PixelRect& place, const OverlayPixels& colours) {
    const int t = overlay_thickness(place.w);
    // The marks: thicker, on a dark edge, so that they stand out on any
    // picture.
    draw_segments(overlay.marks, window, place, 2 * t + 2, 1, colours.backing);
    draw_segments(overlay.marks, window, place, 2 * t, 0, colours.mark);
    for (const OverlayBox& box : overlay.backings) {
        const PixelRect r = overlay_box_pixels(box, place);
        for (int y = r.y < 0 ? 0 : r.y; y < r.y + r.h && y < window.height; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(window.pixels) +
                                                        static_cast<ptrdiff_t>(y) * window.pitch);
            for (int x = r.x < 0 ? 0 : r.x; x < r.x + r.w && x < window.width; ++x) {
                row[x] = colours.backing;
            }
        }
    }
    draw_segments(overlay.segments, window, place, t, 0, colours.line);
}
