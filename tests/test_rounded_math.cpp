// The correctly rounded sine, cosine and arctangent, and the trig tables
// built with them.
#include "base/rounded_math.h"
#include "render/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

uint64_t bits(double x) {
    uint64_t u = 0;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

} // namespace

// Each expected value is the double nearest the exact one (computed at 2000
// bits). The rows reach every path: no reduction, the edges of the cuts, the
// reduction of huge arguments and of those nearest a multiple of pi/2 (where
// a short pi would lose every bit), the arctangent's table steps and its
// large-argument cut, and arguments that the C library of the build
// machine rounds the wrong way.
TEST(RoundedMath, NearestDoubles) {
    struct Row {
        const char* name;
        double x;
        double sin;
        double cos;
        double atan;
    };
    // clang-format off
    static const Row rows[] = {
        {"zero", 0x0p+0, 0x0.0p+0, 0x1.0000000000000p+0, 0x0.0p+0},
        {"minus zero", -0x0p+0, -0x0.0p+0, 0x1.0000000000000p+0, -0x0.0p+0},
        {"one", 0x1p+0, 0x1.aed548f090ceep-1, 0x1.14a280fb5068cp-1, 0x1.921fb54442d18p-1},
        {"minus one", -0x1p+0, -0x1.aed548f090ceep-1, 0x1.14a280fb5068cp-1, -0x1.921fb54442d18p-1},
        {"tiny", 0x1p-1000, 0x1.0000000000000p-1000, 0x1.0000000000000p+0, 0x1.0000000000000p-1000},
        {"below the tiny cut", 0x1.fffffffffffffp-28, 0x1.fffffffffffffp-28, 0x1.0000000000000p+0, 0x1.fffffffffffffp-28},
        {"at the tiny cut", 0x1p-27, 0x1.0000000000000p-27, 0x1.0000000000000p+0, 0x1.0000000000000p-27},
        {"largest without reduction", 0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1, 0x1.54e04c05d06a0p-1},
        {"smallest reduced", 0x1.921fb54442d19p-1, 0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bccp-1, 0x1.54e04c05d06a1p-1},
        {"nearest pi/2", 0x1.921fb54442d18p+0, 0x1.0000000000000p+0, 0x1.1a62633145c07p-54, 0x1.00fe987ed02ffp+0},
        {"nearest pi", 0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53, -0x1.0000000000000p+0, 0x1.433b8a322ddd3p+0},
        {"ten", 0x1.4p+3, -0x1.1689ef5f34f52p-1, -0x1.ad9ac890c6b1fp-1, 0x1.789bd2c160054p+0},
        {"1e22", 0x1.0f0cf064dd592p+73, -0x1.b453ab76bf397p-1, 0x1.0be2cef01c8f4p-1, 0x1.921fb54442d18p+0},
        {"nearest multiple of pi/2", 0x1.6ac5b262ca1ffp+849, 0x1.0000000000000p+0, -0x1.14ae72e6ba22fp-61, 0x1.921fb54442d18p+0},
        {"largest double", 0x1.fffffffffffffp+1023, 0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1, 0x1.921fb54442d18p+0},
        {"minus 1e6", -0x1.e848000000000p+19, 0x1.6664b2568d867p-2, 0x1.df9df9906d32cp-1, -0x1.921fa47d4b30dp+0},
        {"step edge", 0x1p-5, 0x1.ffeaaaeeee86fp-6, 0x1.ffc00155527d3p-1, 0x1.ffd55bba97625p-6},
        {"past the step edge", 0x1.0000000000001p-5, 0x1.ffeaaaeeee871p-6, 0x1.ffc00155527d3p-1, 0x1.ffd55bba97627p-6},
        {"just above one", 0x1.0000000000001p+0, 0x1.aed548f090cefp-1, 0x1.14a280fb5068ap-1, 0x1.921fb54442d19p-1},
        {"below the huge cut", 0x1p+60, -0x1.a94adab06665cp-1, -0x1.1d146047d6947p-1, 0x1.921fb54442d18p+0},
        {"above the huge cut", 0x1.0000000000001p+60, 0x1.2dc6ca93a8e47p-1, -0x1.9d9caf38a49f0p-1, 0x1.921fb54442d18p+0},
        {"glibc cos", -0x1.bd51194de1aep+0, -0x1.f8bacac9ff2d1p-1, -0x1.57e806738b737p-3, -0x1.0c8f19357ef92p+0},
        {"glibc sin", -0x1.7de38fac2b77p+1, -0x1.42698fba4ea11p-3, -0x1.f99d987013a01p-1, -0x1.3f54d6afd7a10p+0},
        {"glibc cos large", 0x1.23858e409f35cp+18, -0x1.9f9ed815f2761p-1, -0x1.2b011e53f85cfp-1, 0x1.921f7d10a3a1ap+0},
        {"glibc sin huge", -0x1.c047503dfbe07p+995, 0x1.77f9cee277be5p-1, 0x1.5b8b06dec86c4p-1, -0x1.921fb54442d18p+0},
        {"glibc atan", -0x1.00aeb3564874p-2, -0x1.fc016fec3417bp-3, 0x1.efffa6623c0a8p-1, -0x1.f7002b77f6d98p-3},
        {"glibc atan large", -0x1.e84ce3689456bp+2, -0x1.f32cfaeaffc70p-1, 0x1.c780747d6a554p-3, -0x1.70c2cb4b16e0bp+0},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(bits(rounded_sin(row.x)), bits(row.sin)) << std::hexfloat << rounded_sin(row.x);
        EXPECT_EQ(bits(rounded_cos(row.x)), bits(row.cos)) << std::hexfloat << rounded_cos(row.x);
        EXPECT_EQ(bits(rounded_atan(row.x)), bits(row.atan))
            << std::hexfloat << rounded_atan(row.x);
    }
}

TEST(RoundedMath, InfinityAndNaN) {
    const double inf = INFINITY;
    EXPECT_TRUE(std::isnan(rounded_sin(inf)));
    EXPECT_TRUE(std::isnan(rounded_cos(-inf)));
    EXPECT_TRUE(std::isnan(rounded_sin(NAN)));
    EXPECT_TRUE(std::isnan(rounded_atan(NAN)));
    EXPECT_EQ(rounded_atan(inf), 0x1.921fb54442d18p+0);
    EXPECT_EQ(rounded_atan(-inf), -0x1.921fb54442d18p+0);
}

// The tables were built with the C library's sin and cos before; every entry
// (a float) must be what it was, so that no picture or saved situation
// changes.
TEST(RoundedMath, TrigTablesAsTheCLibraryBuiltThem) {
    build_trig_tables();
    const double degree = 3.141592654 / 180.0;
    double a = 0.0;
    for (int i = 0; i < 720; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(trig.sin[i], static_cast<float>(std::sin(a)));
        EXPECT_EQ(trig.cos[i], static_cast<float>(std::cos(a)));
        a += degree;
    }
    for (int bank = 0; bank < 2; ++bank) {
        a = 0.0;
        for (int i = 0; i <= 360; ++i) {
            const int k = i + 361 * bank;
            SCOPED_TRACE(k);
            EXPECT_EQ(trig.sin_fx[k], static_cast<float>(std::sin(a) * kFocalX[bank]));
            EXPECT_EQ(trig.cos_fx[k], static_cast<float>(std::cos(a) * kFocalX[bank]));
            EXPECT_EQ(trig.sin_fy[k], static_cast<float>(std::sin(a) * kFocalY[bank]));
            EXPECT_EQ(trig.cos_fy[k], static_cast<float>(std::cos(a) * kFocalY[bank]));
            a += degree;
        }
    }
}
