// The stroke font and 3D text: glyph data, layout, orientation and the
// thinning of distant text.
#include "render/font.h"
#include "render/glow.h"
#include "support/render_frames.h"

#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

using namespace render_frames;

namespace {

struct TextView {
    double viewer[3];
    int16_t yaw, pitch;
};

void look(const TextView& v) {
    start_view();
    view.camera = camera_basis(v.viewer[0], v.viewer[1], v.viewer[2], v.pitch, v.yaw, 0);
}

// The frame that single characters leave, each drawn on its own at the given
// offset along x (a one-character string is never thinned).
std::vector<uint8_t> letters_frame(const std::vector<std::pair<char, double>>& letters, double sx,
                                   double sy) {
    clear_frame();
    for (const auto& l : letters) {
        const char one[2] = {l.first, 0};
        draw_text_3d(one, l.second, 0, 0, sx, sy, 0, 0);
    }
    std::vector<uint8_t> image = current_frame();
    clear_frame();
    return image;
}

std::vector<uint8_t> text_frame(const char* text, double sx, double sy, int16_t tilt,
                                int16_t turn) {
    clear_frame();
    draw_text_3d(text, 0, 0, 0, sx, sy, tilt, turn);
    std::vector<uint8_t> image = current_frame();
    clear_frame();
    return image;
}

} // namespace

TEST(Font, StrokeCountsOfEveryGlyph) {
    // clang-format off
    const int counts[65] = {
        /* 32 */ 0, /* 33 */ 3, /* 34 */ 2, /* 35 */ 4, /* 36 */ 8, /* 37 */ 7, /* 38 */ 6, /* 39 */ 1,
        /* 40 */ 4, /* 41 */ 4, /* 42 */ 4, /* 43 */ 2, /* 44 */ 1, /* 45 */ 1, /* 46 */ 4, /* 47 */ 1,
        /* 48 */ 9, /* 49 */ 2, /* 50 */ 5, /* 51 */ 6, /* 52 */ 3, /* 53 */ 5, /* 54 */ 8, /* 55 */ 2,
        /* 56 */ 10, /* 57 */ 8, /* 58 */ 6, /* 59 */ 6, /* 60 */ 2, /* 61 */ 2, /* 62 */ 2, /* 63 */ 7,
        /* 64 */ 10, /* 65 */ 3, /* 66 */ 8, /* 67 */ 5, /* 68 */ 6, /* 69 */ 4, /* 70 */ 3, /* 71 */ 7,
        /* 72 */ 3, /* 73 */ 3, /* 74 */ 5, /* 75 */ 3, /* 76 */ 3, /* 77 */ 4, /* 78 */ 3, /* 79 */ 8,
        /* 80 */ 5, /* 81 */ 10, /* 82 */ 6, /* 83 */ 7, /* 84 */ 2, /* 85 */ 4, /* 86 */ 2, /* 87 */ 4,
        /* 88 */ 2, /* 89 */ 2, /* 90 */ 3, /* 91 */ 3, /* 92 */ 1, /* 93 */ 3, /* 94 */ 2, /* 95 */ 1,
        /* 96 */ 4,
    };
    // clang-format on
    for (int i = 0; i < 65; ++i) {
        SCOPED_TRACE("code " + std::to_string(32 + i));
        const Glyph& g = font_glyphs[i];
        EXPECT_EQ(g.stroke_count, counts[i]);
        for (int k = 0; k < 10; ++k) {
            for (int j = 0; j < 4; ++j) {
                if (k >= g.stroke_count) {
                    EXPECT_EQ(g.strokes[k][j], 0) << "unused slot " << k;
                } else {
                    EXPECT_GE(g.strokes[k][j], -3);
                    EXPECT_LE(g.strokes[k][j], 3);
                }
            }
        }
    }
}

TEST(Font, SpotCheckedGlyphs) {
    struct Row {
        char code;
        std::vector<std::vector<int>> strokes;
    };
    // clang-format off
    const Row rows[] = {
        {'A', {{-2, 2, 0, -2}, {0, -2, 2, 2}, {-1, 0, 1, 0}}},
        {'$', {{1, -2, -1, -2}, {-1, -2, -2, -1}, {-2, -1, -2, 0}, {-2, 0, 1, 0}, {1, 0, 1, 1},
               {1, 1, 0, 2}, {0, 2, -2, 2}, {0, -3, 0, 3}}},
        {'4', {{0, 2, 0, -2}, {0, -2, -2, 1}, {-2, 1, 1, 1}}},
        {'?', {{-2, -2, -1, -3}, {-1, -3, 0, -3}, {0, -3, 1, -2}, {1, -2, 1, -1}, {1, -1, 0, -1},
               {0, -1, 0, 0}, {0, 1, 0, 2}}},
        {'Q', {{-1, -2, 1, -2}, {1, -2, 2, -1}, {2, -1, 2, 1}, {2, 1, 1, 2}, {1, 2, -1, 2},
               {-1, 2, -2, 1}, {-2, 1, -2, -1}, {-2, -1, -1, -2}, {1, 1, 2, 2}, {2, 2, 3, 2}}},
        {'W', {{-2, -2, -1, 2}, {-1, 2, 1, -1}, {-1, -1, 1, 2}, {1, 2, 2, -2}}},
        {'Y', {{-2, -2, 0, 0}, {1, -2, -1, 2}}},
        {';', {{0, 0, 1, 0}, {1, 0, -1, 2}, {-1, 2, 0, 0}, {0, -2, 1, -2}, {1, -2, 0, -1},
               {0, -1, 0, -2}}},
        {'`', {{-1, -2, 1, -1}, {1, -1, 0, -1}, {0, -1, -1, -1}, {-1, -1, -1, -2}}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("glyph ") + row.code);
        const Glyph& g = font_glyphs[row.code - 32];
        ASSERT_EQ(g.stroke_count, static_cast<int>(row.strokes.size()));
        for (size_t k = 0; k < row.strokes.size(); ++k) {
            for (int j = 0; j < 4; ++j) {
                EXPECT_EQ(g.strokes[k][j], row.strokes[k][j]) << "stroke " << k << " value " << j;
            }
        }
    }
}

// The whole font as its table lists it, written apart from the program's
// glyph records: one line per character code, the strokes as
// (x1,y1)-(x2,y2) in drawing order. Every glyph record must hold exactly
// these strokes, in this order, and zeros in its unused slots.
TEST(Font, EveryGlyphMatchesTheFontTable) {
    struct Row {
        int code;
        const char* strokes;
    };
    // clang-format off
    const Row rows[] = {
    {32, ""}, // space
    {33, "(0,-2)-(0,1); (-1,1)-(1,2); (1,1)-(-1,2)"}, // exclamation mark
    {34, "(-1,-2)-(-1,-1); (1,-2)-(1,-1)"}, // double quote
    {35, "(-1,-2)-(-1,2); (1,-2)-(1,2); (-2,1)-(2,1); (-2,-1)-(2,-1)"}, // number sign
    {36, "(1,-2)-(-1,-2); (-1,-2)-(-2,-1); (-2,-1)-(-2,0); (-2,0)-(1,0); (1,0)-(1,1); (1,1)-(0,2); (0,2)-(-2,2); (0,-3)-(0,3)"}, // dollar
    {37, "(-2,-1)-(-1,-1); (-1,-1)-(-1,-2); (-1,-2)-(-2,-1); (-1,2)-(1,-2); (1,2)-(2,1); (2,1)-(2,2); (2,2)-(1,2)"}, // percent
    {38, "(2,0)-(0,2); (0,2)-(-1,1); (-1,1)-(1,-1); (1,-1)-(0,-2); (0,-2)-(-1,-1); (-1,-1)-(2,2)"}, // ampersand
    {39, "(0,-2)-(-1,-1)"}, // apostrophe
    {40, "(1,-3)-(0,-2); (0,-2)-(-1,0); (-1,0)-(0,2); (0,2)-(1,3)"}, // left parenthesis
    {41, "(-1,-3)-(0,-2); (0,-2)-(1,0); (1,0)-(0,2); (0,2)-(-1,3)"}, // right parenthesis
    {42, "(-3,0)-(3,0); (0,-3)-(0,3); (-2,-2)-(2,2); (2,-2)-(-2,2)"}, // asterisk
    {43, "(-1,0)-(1,0); (0,-1)-(0,1)"}, // plus
    {44, "(-1,1)-(-2,2)"}, // comma
    {45, "(-1,0)-(1,0)"}, // hyphen
    {46, "(-1,2)-(0,2); (0,2)-(0,1); (0,1)-(-1,1); (-1,1)-(-1,2)"}, // full stop
    {47, "(1,-2)-(-1,2)"}, // slash
    {48, "(-1,-2)-(1,-2); (1,-2)-(2,-1); (2,-1)-(2,1); (2,1)-(1,2); (1,2)-(-1,2); (-1,2)-(-2,1); (-2,1)-(-2,-1); (-2,-1)-(-1,-2); (0,-1)-(0,1)"}, // 0
    {49, "(-1,-1)-(0,-2); (0,-2)-(0,2)"}, // 1
    {50, "(-2,-1)-(-1,-2); (-1,-2)-(0,-2); (0,-2)-(1,-1); (1,-1)-(-2,2); (-2,2)-(1,2)"}, // 2
    {51, "(-2,-2)-(0,-2); (0,-2)-(1,-1); (1,-1)-(-1,0); (-1,0)-(1,1); (1,1)-(0,2); (0,2)-(-2,2)"}, // 3
    {52, "(0,2)-(0,-2); (0,-2)-(-2,1); (-2,1)-(1,1)"}, // 4
    {53, "(1,-2)-(-2,-2); (-2,-2)-(-2,0); (-2,0)-(1,0); (1,0)-(1,2); (1,2)-(-2,2)"}, // 5
    {54, "(1,-2)-(-1,-2); (-1,-2)-(-2,-1); (-2,-1)-(-2,1); (-2,1)-(-1,2); (-1,2)-(0,2); (0,2)-(1,1); (1,1)-(0,0); (0,0)-(-2,0)"}, // 6
    {55, "(-2,-2)-(1,-2); (1,-2)-(0,2)"}, // 7
    {56, "(-1,-2)-(1,-2); (1,-2)-(2,-1); (2,-1)-(1,0); (1,0)-(2,1); (2,1)-(1,2); (1,2)-(-1,2); (-1,2)-(-2,1); (-2,1)-(-1,0); (-1,0)-(-2,-1); (-2,-1)-(-1,-2)"}, // 8
    {57, "(-2,-1)-(-1,-2); (-1,-2)-(0,-2); (0,-2)-(1,-1); (1,-1)-(1,1); (1,1)-(0,2); (0,2)-(-2,2); (-2,-1)-(-1,0); (-1,0)-(1,0)"}, // 9
    {58, "(0,0)-(0,-1); (0,-1)-(-1,0); (-1,0)-(0,0); (0,2)-(-1,2); (-1,2)-(0,1); (0,1)-(0,2)"}, // colon
    {59, "(0,0)-(1,0); (1,0)-(-1,2); (-1,2)-(0,0); (0,-2)-(1,-2); (1,-2)-(0,-1); (0,-1)-(0,-2)"}, // semicolon
    {60, "(-1,0)-(1,-1); (-1,0)-(1,1)"}, // less-than
    {61, "(-1,-1)-(1,-1); (-1,1)-(1,1)"}, // equals
    {62, "(-1,-1)-(1,0); (-1,1)-(1,0)"}, // greater-than
    {63, "(-2,-2)-(-1,-3); (-1,-3)-(0,-3); (0,-3)-(1,-2); (1,-2)-(1,-1); (1,-1)-(0,-1); (0,-1)-(0,0); (0,1)-(0,2)"}, // question mark
    {64, "(0,1)-(1,0); (1,0)-(0,-1); (0,-1)-(-1,0); (-1,0)-(0,1); (0,1)-(2,0); (2,0)-(1,-2); (1,-2)-(-1,-2); (-1,-2)-(-2,0); (-2,0)-(-1,2); (-1,2)-(1,2)"}, // at sign
    {65, "(-2,2)-(0,-2); (0,-2)-(2,2); (-1,0)-(1,0)"}, // A
    {66, "(-2,-2)-(0,-2); (0,-2)-(1,-1); (1,-1)-(0,0); (0,0)-(1,1); (1,1)-(0,2); (0,2)-(-2,2); (-2,2)-(-2,-2); (-2,0)-(0,0)"}, // B
    {67, "(1,-2)-(-1,-2); (-1,-2)-(-2,-1); (-2,-1)-(-2,1); (-2,1)-(-1,2); (-1,2)-(1,2)"}, // C
    {68, "(-2,-2)-(0,-2); (0,-2)-(1,-1); (1,-1)-(1,1); (1,1)-(0,2); (0,2)-(-2,2); (-2,2)-(-2,-2)"}, // D
    {69, "(1,-2)-(-2,-2); (-2,-2)-(-2,2); (-2,2)-(1,2); (-2,0)-(0,0)"}, // E
    {70, "(-2,-2)-(1,-2); (-2,-2)-(-2,2); (-2,0)-(0,0)"}, // F
    {71, "(1,-2)-(-1,-2); (-1,-2)-(-2,-1); (-2,-1)-(-2,1); (-2,1)-(-1,2); (-1,2)-(1,2); (1,2)-(1,0); (1,0)-(0,0)"}, // G
    {72, "(-2,-2)-(-2,2); (1,-2)-(1,2); (-2,0)-(1,0)"}, // H
    {73, "(-1,-2)-(1,-2); (0,-2)-(0,2); (-1,2)-(1,2)"}, // I
    {74, "(-2,1)-(-1,2); (-1,2)-(0,2); (0,2)-(1,1); (1,1)-(1,-2); (0,-2)-(2,-2)"}, // J
    {75, "(-2,-2)-(-2,2); (-2,0)-(1,-2); (-2,0)-(1,2)"}, // K
    {76, "(-2,-2)-(-1,-2); (-1,-2)-(-1,2); (-2,2)-(1,2)"}, // L
    {77, "(-2,2)-(-2,-2); (-2,-2)-(0,0); (0,0)-(2,-2); (2,-2)-(2,2)"}, // M
    {78, "(-2,2)-(-2,-2); (-2,-2)-(2,2); (2,2)-(2,-2)"}, // N
    {79, "(-1,-2)-(1,-2); (1,-2)-(2,-1); (2,-1)-(2,1); (2,1)-(1,2); (1,2)-(-1,2); (-1,2)-(-2,1); (-2,1)-(-2,-1); (-2,-1)-(-1,-2)"}, // O
    {80, "(-2,-2)-(0,-2); (0,-2)-(1,-1); (1,-1)-(1,0); (1,0)-(-2,0); (-2,2)-(-2,-2)"}, // P
    {81, "(-1,-2)-(1,-2); (1,-2)-(2,-1); (2,-1)-(2,1); (2,1)-(1,2); (1,2)-(-1,2); (-1,2)-(-2,1); (-2,1)-(-2,-1); (-2,-1)-(-1,-2); (1,1)-(2,2); (2,2)-(3,2)"}, // Q
    {82, "(-2,-2)-(0,-2); (0,-2)-(1,-1); (1,-1)-(1,0); (1,0)-(-2,0); (-2,2)-(-2,-2); (-1,0)-(1,2)"}, // R
    {83, "(1,-2)-(-1,-2); (-1,-2)-(-2,-1); (-2,-1)-(-2,0); (-2,0)-(1,0); (1,0)-(1,1); (1,1)-(0,2); (0,2)-(-2,2)"}, // S
    {84, "(-2,-2)-(2,-2); (0,-2)-(0,2)"}, // T
    {85, "(-2,-2)-(-2,1); (-2,1)-(-1,2); (-1,2)-(1,2); (1,2)-(1,-2)"}, // U
    {86, "(-2,-2)-(0,2); (0,2)-(2,-2)"}, // V
    {87, "(-2,-2)-(-1,2); (-1,2)-(1,-1); (-1,-1)-(1,2); (1,2)-(2,-2)"}, // W
    {88, "(-2,-2)-(2,2); (2,-2)-(-2,2)"}, // X
    {89, "(-2,-2)-(0,0); (1,-2)-(-1,2)"}, // Y
    {90, "(-2,-2)-(2,-2); (2,-2)-(-2,2); (-2,2)-(2,2)"}, // Z
    {91, "(0,-2)-(-1,-2); (-1,-2)-(-1,2); (-1,2)-(0,2)"}, // left bracket
    {92, "(-1,-2)-(1,2)"}, // backslash
    {93, "(0,-2)-(1,-2); (1,-2)-(1,2); (1,2)-(0,2)"}, // right bracket
    {94, "(-1,-1)-(0,-2); (0,-2)-(1,-1)"}, // caret
    {95, "(-2,2)-(2,2)"}, // underscore
    {96, "(-1,-2)-(1,-1); (1,-1)-(0,-1); (0,-1)-(-1,-1); (-1,-1)-(-1,-2)"}, // backquote

    };
    // clang-format on
    ASSERT_EQ(std::size(rows), 65u);
    const std::regex point(R"(\((-?\d+),(-?\d+)\))");
    for (int i = 0; i < 65; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("code " + std::to_string(row.code));
        ASSERT_EQ(row.code, 32 + i);
        std::vector<int> numbers;
        const std::string text = row.strokes;
        for (auto m = std::sregex_iterator(text.begin(), text.end(), point);
             m != std::sregex_iterator(); ++m) {
            numbers.push_back(std::stoi((*m)[1]));
            numbers.push_back(std::stoi((*m)[2]));
        }
        ASSERT_EQ(numbers.size() % 4, 0u);
        const Glyph& g = font_glyphs[i];
        ASSERT_EQ(g.stroke_count, static_cast<int>(numbers.size() / 4));
        for (int k = 0; k < 10; ++k) {
            for (int j = 0; j < 4; ++j) {
                const int expected = k < g.stroke_count ? numbers[4 * k + j] : 0;
                EXPECT_EQ(g.strokes[k][j], expected) << "stroke " << k << " value " << j;
            }
        }
    }
}

TEST(Text3d, LayoutOfAB) {
    // sx = sy = 1: glyphs at 0.8 of the pitch scale, cells 4 units apart. A's
    // apex is at (0, -1.6); B's strokes lie around x = 4.
    look({{0, 0, -100}, 0, 0});
    // clang-format off
    const double strokes[][4] = {
        {-1.6, 1.6, 0, -1.6}, {0, -1.6, 1.6, 1.6}, {-0.8, 0, 0.8, 0},
        {2.4, -1.6, 4, -1.6}, {4, -1.6, 4.8, -0.8}, {4.8, -0.8, 4, 0}, {4, 0, 4.8, 0.8},
        {4.8, 0.8, 4, 1.6}, {4, 1.6, 2.4, 1.6}, {2.4, 1.6, 2.4, -1.6}, {2.4, 0, 4, 0},
    };
    // clang-format on
    for (const auto& s : strokes) {
        draw_line_3d(s[0], s[1], 0, s[2], s[3], 0);
    }
    const std::vector<uint8_t> expected = current_frame();
    ASSERT_NE(expected, blank_frame());
    EXPECT_TRUE(same_frame(text_frame("AB", 1, 1, 0, 0), expected));

    // The cell centre is relative to the draw origin.
    view.draw_origin[0] = -3;
    view.draw_origin[1] = 2;
    clear_frame();
    draw_text_3d("AB", 3, -2, 0, 1, 1, 0, 0);
    EXPECT_TRUE(same_frame(current_frame(), expected));
}

TEST(Text3d, CharactersThatDrawNothingStillAdvance) {
    struct Row {
        const char* name;
        const char* text;
        std::vector<std::pair<char, double>> letters;
    };
    const Row rows[] = {
        {"empty string", "", {}},
        {"space", "A C", {{'A', 0}, {'C', 8}}},
        {"lower case", "AcC", {{'A', 0}, {'C', 8}}},
        {"brace", "A{C", {{'A', 0}, {'C', 8}}},
        {"control byte",
         "A\x01"
         "C",
         {{'A', 0}, {'C', 8}}},
        {"high byte",
         "A\xc8"
         "C",
         {{'A', 0}, {'C', 8}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        look({{0, 0, -110}, 0, 0});
        const std::vector<uint8_t> expected = letters_frame(row.letters, 1, 1);
        EXPECT_TRUE(same_frame(text_frame(row.text, 1, 1, 0, 0), expected));
    }
}

TEST(Text3d, DistantTextIsThinned) {
    // step = trunc(distance / (50 * 4 * sx)), at least 1. A large sy keeps
    // the distant letters tall enough to be told apart.
    struct Row {
        const char* name;
        double distance;
        double sx;
        std::vector<std::pair<char, double>> letters;
    };
    // clang-format off
    const Row rows[] = {
        {"399 units: whole", 399, 1, {{'A', 0}, {'B', 4}, {'C', 8}, {'D', 12}, {'E', 16}}},
        {"400 units: step 2", 400, 1, {{'A', 0}, {'C', 8}, {'E', 16}}},
        {"450 units: step 2", 450, 1, {{'A', 0}, {'C', 8}, {'E', 16}}},
        {"900 units: step 4", 900, 1, {{'A', 0}, {'E', 16}}},
        {"5000 units: first only", 5000, 1, {{'A', 0}}},
        // A zero size would divide by zero: the string is kept whole, every
        // character on the same place.
        {"sx 0", 900, 0, {{'A', 0}, {'B', 0}, {'C', 0}, {'D', 0}, {'E', 0}}},
        // A negative size keeps step 1 and runs the other way.
        {"sx -1", 900, -1, {{'A', 0}, {'B', -4}, {'C', -8}, {'D', -12}, {'E', -16}}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        look({{0, 0, -row.distance}, 0, 0});
        const std::vector<uint8_t> expected = letters_frame(row.letters, row.sx, 100);
        const std::vector<uint8_t> actual = text_frame("ABCDE", row.sx, 100, 0, 0);
        ASSERT_NE(actual, blank_frame());
        EXPECT_TRUE(same_frame(actual, expected));
    }

    // The thinned letters are really missing: the whole string looks
    // different from the same place.
    look({{0, 0, -450}, 0, 0});
    EXPECT_NE(text_frame("ABCDE", 1, 100, 0, 0),
              letters_frame({{'A', 0}, {'B', 4}, {'C', 8}, {'D', 12}, {'E', 16}}, 1, 100));
}

TEST(Text3d, OrientationFollowsTiltAndTurn) {
    // Upright text read from the front, and the same text turned or laid flat
    // and read from where it faces: the pictures are the same.
    look({{0, 0, -110}, 0, 0});
    const std::vector<uint8_t> front = text_frame("AB", 1, 1, 0, 0);
    ASSERT_NE(front, blank_frame());

    struct Row {
        const char* name;
        int16_t tilt, turn;
        TextView seen_from;
    };
    const Row rows[] = {
        // Turn 90 reads along -z; seen from -x looking along +x, -z is right.
        {"turn 90", 0, 90, {{-110, 0, 0}, 270, 0}},
        {"turn 180", 0, 180, {{0, 0, 110}, 180, 0}},
        // Tilt 270 lies flat in y = 0, tops towards +z; seen from above.
        {"tilt 270", 270, 0, {{0, -110, 0}, 0, 90}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        look(row.seen_from);
        EXPECT_TRUE(same_frame(text_frame("AB", 1, 1, row.tilt, row.turn), front));
    }
}

// Flat text, as the writers' tools' messages and the sheet's labels lay it
// out: lower case is drawn with the capitals' glyphs, each character one
// pitch on, and what the font lacks is left out but still takes its place.
TEST(FlatText, LowerCaseIsDrawnWithTheCapitals) {
    using Segment = std::vector<int>;
    const auto strokes = [](const std::string& text) {
        std::vector<Segment> out;
        for_each_flat_stroke(10, 20, text, 38, [&](int x1, int y1, int x2, int y2) {
            out.push_back({x1, y1, x2, y2});
        });
        return out;
    };
    const struct {
        const char* lower;
        const char* upper;
    } rows[] = {{"unknown keyword", "UNKNOWN KEYWORD"},
                {"missing parameter: donut", "MISSING PARAMETER: DONUT"},
                {"Type 0 is drawn as it was", "TYPE 0 IS DRAWN AS IT WAS"},
                {"zero step {x}", "ZERO STEP  X "}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lower);
        const std::vector<Segment> lower = strokes(row.lower);
        EXPECT_EQ(lower, strokes(row.upper));
        // As many strokes as the capitals' glyphs have.
        size_t n = 0;
        for (const char* c = row.upper; *c != 0; ++c) {
            n += static_cast<size_t>(font_glyphs[*c - 32].stroke_count);
        }
        EXPECT_EQ(lower.size(), n);
        EXPECT_GT(n, 20u);
    }
    // The 'k' of "keyword" is the 'K' glyph, two pitches (16 pixels) right
    // of the first character.
    std::vector<Segment> k = strokes("a k");
    std::vector<Segment> expected;
    for (const Segment& s : strokes("A K")) {
        expected.push_back(s);
    }
    ASSERT_EQ(k, expected);
    const Glyph& glyph_k = font_glyphs['K' - 32];
    const size_t first_k = static_cast<size_t>(font_glyphs['A' - 32].stroke_count);
    ASSERT_GT(k.size(), first_k);
    EXPECT_EQ(k[first_k], (Segment{10 + 16 + glyph_k.strokes[0][0] * 2, 20 + glyph_k.strokes[0][1] * 2,
                                   10 + 16 + glyph_k.strokes[0][2] * 2,
                                   20 + glyph_k.strokes[0][3] * 2}));
    // The overlay's segments are the same strokes.
    std::vector<OverlaySegment> segments;
    append_flat_text_segments(10, 20, "unknown keyword", 38, segments);
    const std::vector<Segment> upper = strokes("UNKNOWN KEYWORD");
    ASSERT_EQ(segments.size(), upper.size());
    for (size_t i = 0; i < upper.size(); ++i) {
        EXPECT_EQ(segments[i], (OverlaySegment{static_cast<float>(upper[i][0]),
                                               static_cast<float>(upper[i][1]),
                                               static_cast<float>(upper[i][2]),
                                               static_cast<float>(upper[i][3])}));
    }
}
