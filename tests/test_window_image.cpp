// Scaling the image into the desktop window: where it goes, and that a
// window updated show by show with only the changed runs ends up exactly as
// one drawn whole.
#include "platform/window_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The palette's 6-bit components as the window shows them: the ends exact,
// the rest rounded, the two bits above ignored.
TEST(WindowColours, ComponentsWidenFromSixBitsToEight) {
    const struct {
        uint8_t six_bits;
        uint8_t eight_bits;
    } rows[] = {{0, 0}, {1, 4}, {31, 125}, {32, 130}, {62, 251}, {63, 255}, {64, 0}, {255, 255}};
    for (const auto& row : rows) {
        EXPECT_EQ(widen_component(row.six_bits), row.eight_bits) << int(row.six_bits);
    }
}

TEST(WindowImage, PlaceKeepsTheAspectCentredWithBars) {
    struct Case {
        int w, h;
        bool square;
        PixelRect expected;
    };
    const Case cases[] = {
        {960, 720, false, {0, 0, 960, 720}},    // the first window size
        {960, 720, true, {0, 60, 960, 600}},    // square pixels: bars above and below
        {1280, 720, false, {160, 0, 960, 720}}, // wide: bars left and right
        {1001, 703, false, {32, 0, 937, 703}},
        {320, 240, false, {0, 0, 320, 240}},
        {0, 0, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const PixelRect p = image_place(c.w, c.h, c.square);
        EXPECT_EQ(p.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_EQ(p.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_EQ(p.w, c.expected.w) << c.w << "x" << c.h;
        EXPECT_EQ(p.h, c.expected.h) << c.w << "x" << c.h;
    }
}

// A window's pixels with a pitch that may be wider than its rows, and a
// fill colour for what no draw touches.
struct Window {
    // The rows start three pixels into the storage, so not on a cache line.
    static constexpr size_t kOffset = 3;
    Window(int w, int h, int pitch_pixels) : w(w), h(h), pitch(pitch_pixels) {
        storage.assign(static_cast<size_t>(pitch) * h + 16, 0xDEADBEEF);
    }
    WindowPixels view() {
        return WindowPixels{storage.data() + kOffset, pitch * 4, w, h};
    }
    uint32_t at(int x, int y) const {
        return storage[kOffset + static_cast<size_t>(y) * pitch + x];
    }
    int w, h, pitch;
    std::vector<uint32_t> storage;
};

std::vector<uint32_t> test_colours() {
    std::vector<uint32_t> c(256);
    for (int i = 0; i < 256; ++i) {
        c[static_cast<size_t>(i)] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203);
    }
    return c;
}

// The next image: some rows unchanged, some changed everywhere, the rest
// with scattered changes.
void change_image(std::vector<uint8_t>& image, std::mt19937& random) {
    for (int y = 0; y < kScreenHeight; ++y) {
        const uint32_t kind = random() % 4;
        uint8_t* row = image.data() + y * kScreenWidth;
        if (kind == 0) {
            continue;
        }
        for (int x = 0; x < kScreenWidth; ++x) {
            if (kind == 1 || random() % 23 == 0) {
                row[x] = static_cast<uint8_t>(row[x] + 1 + random() % 200);
            }
        }
    }
}

TEST(WindowImage, ShowsOfChangedRunsEndAsOneWholeDraw) {
    struct Case {
        const char* what;
        int w, h, pitch;
        bool square;
    };
    const Case cases[] = {
        {"first size", 960, 720, 960, false},
        {"whole multiple with bars", 1280, 720, 1280, false},
        {"fractional scale", 1001, 703, 1001, false},
        {"square pixels, odd pitch", 777, 555, 781, true},
        {"smaller than the image", 200, 150, 200, false},
    };
    const std::vector<uint32_t> colours = test_colours();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 random(99);
        std::vector<uint8_t> image(kImageBytes);
        for (uint8_t& b : image) {
            b = static_cast<uint8_t>(random());
        }
        const PixelRect place = image_place(c.w, c.h, c.square);
        Window shown(c.w, c.h, c.pitch);
        WindowScaler scaler;
        scaler.draw(image.data(), colours.data(), nullptr, shown.view(), place);

        for (int show = 0; show < 6; ++show) {
            std::vector<uint8_t> next = image;
            change_image(next, random);
            const Window before = shown;
            ChangedRows changed;
            const bool any = find_changed_rows(image.data(), next.data(), changed);
            EXPECT_EQ(any, image != next);
            const std::vector<PixelRect> rects =
                scaler.draw(next.data(), colours.data(), &changed, shown.view(), place);
            image = next;

            // Every window pixel is the colour of the image byte it shows;
            // the bars keep what they had.
            int wrong = 0;
            for (int y = 0; y < c.h; ++y) {
                for (int x = 0; x < c.w; ++x) {
                    uint32_t expected = 0xDEADBEEF;
                    if (x >= place.x && x < place.x + place.w && y >= place.y &&
                        y < place.y + place.h) {
                        const int sx = (x - place.x) * kScreenWidth / place.w;
                        const int sy = (y - place.y) * kScreenHeight / place.h;
                        expected = colours[image[static_cast<size_t>(sy * kScreenWidth + sx)]];
                    }
                    wrong += shown.at(x, y) != expected;
                }
            }
            EXPECT_EQ(wrong, 0) << "show " << show;

            // Every pixel that changed lies in a rectangle sent, and the
            // rectangles lie in the place.
            int outside = 0;
            for (int y = 0; y < c.h; ++y) {
                for (int x = 0; x < c.w; ++x) {
                    if (shown.at(x, y) == before.at(x, y)) {
                        continue;
                    }
                    bool in = false;
                    for (const PixelRect& r : rects) {
                        in = in || (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h);
                    }
                    outside += !in;
                }
            }
            EXPECT_EQ(outside, 0) << "show " << show;
            for (const PixelRect& r : rects) {
                EXPECT_GE(r.x, place.x);
                EXPECT_GE(r.y, place.y);
                EXPECT_LE(r.x + r.w, place.x + place.w);
                EXPECT_LE(r.y + r.h, place.y + place.h);
            }
        }
    }
}

TEST(WindowImage, APlaceOutsideTheWindowDrawsNothing) {
    const std::vector<uint32_t> colours = test_colours();
    const std::vector<uint8_t> image(kImageBytes, 7);
    WindowScaler scaler;
    for (const PixelRect& place : {PixelRect{0, 0, 961, 720}, PixelRect{-1, 0, 960, 720},
                                   PixelRect{0, 1, 960, 720}, PixelRect{0, 0, 0, 720}}) {
        Window window(960, 720, 960);
        EXPECT_TRUE(
            scaler.draw(image.data(), colours.data(), nullptr, window.view(), place).empty());
        EXPECT_EQ(window.at(0, 0), 0xDEADBEEFu);
        EXPECT_EQ(window.at(959, 719), 0xDEADBEEFu);
    }
}

} // namespace
