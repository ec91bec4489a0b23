// Correctly rounded sine, cosine and arctangent in double-double arithmetic.
//
// sin and cos: x = k * pi/2 + r with |r| <= pi/4, the reduction made with
// 2/pi to 1280 bits in integer arithmetic (Payne and Hanek), so that r keeps
// its precision however large x is and however close to a multiple of pi/2;
// then the Taylor series of sin r or cos r in double-double, and the
// quadrant k mod 4 chooses which and its sign.
//
// atan: |x| > 1 is turned into pi/2 - atan(1/x); then t = j/16 + a little,
// atan t = atan(j/16) + atan(u) with u = (t - j/16) / (1 + t j/16), |u| <=
// 1/32, and the Taylor series of atan u.
//
// Every double-double result is rounded once to a double at the end.
#include "base/rounded_math.h"

#include "base/rounded_math_constants.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using rounded_math_detail::DoubleDouble;
using rounded_math_detail::kAtan;
using rounded_math_detail::kAtanStep;
using rounded_math_detail::kCos;
using rounded_math_detail::kHalfPi;
using rounded_math_detail::kSin;
using rounded_math_detail::kTwoOverPi;
using rounded_math_detail::kTwoOverPiBits;

// --- Double-double arithmetic (every step exact or rounded as IEEE says) ---

// a + b = s + e exactly.
DoubleDouble two_sum(double a, double b) {
    const double s = a + b;
    const double v = s - a;
    const double e = (a - (s - v)) + (b - v);
    return {s, e};
}

// a + b = s + e exactly, for |a| >= |b|.
DoubleDouble quick_two_sum(double a, double b) {
    const double s = a + b;
    const double e = b - (s - a);
    return {s, e};
}

// a = hi + lo with hi and lo of 26 bits each (|a| well below 2^996).
void split(double a, double* hi, double* lo) {
    const double t = 134217729.0 * a; // 2^27 + 1
    *hi = t - (t - a);
    *lo = a - *hi;
}

// a * b = p + e exactly (Dekker).
DoubleDouble two_prod(double a, double b) {
    const double p = a * b;
    double ah = 0.0;
    double al = 0.0;
    double bh = 0.0;
    double bl = 0.0;
    split(a, &ah, &al);
    split(b, &bh, &bl);
    const double e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    return {p, e};
}

DoubleDouble dd_add(DoubleDouble a, DoubleDouble b) {
    DoubleDouble s = two_sum(a.hi, b.hi);
    const DoubleDouble t = two_sum(a.lo, b.lo);
    s.lo += t.hi;
    s = quick_two_sum(s.hi, s.lo);
    s.lo += t.lo;
    return quick_two_sum(s.hi, s.lo);
}

DoubleDouble dd_neg(DoubleDouble a) {
    return {-a.hi, -a.lo};
}

DoubleDouble dd_sub(DoubleDouble a, DoubleDouble b) {
    return dd_add(a, dd_neg(b));
}

DoubleDouble dd_mul(DoubleDouble a, DoubleDouble b) {
    DoubleDouble p = two_prod(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return quick_two_sum(p.hi, p.lo);
}

DoubleDouble dd_div(DoubleDouble a, DoubleDouble b) {
    const double q1 = a.hi / b.hi;
    DoubleDouble r = dd_sub(a, dd_mul({q1, 0.0}, b));
    const double q2 = r.hi / b.hi;
    r = dd_sub(r, dd_mul({q2, 0.0}, b));
    const double q3 = r.hi / b.hi;
    return dd_add(quick_two_sum(q1, q2), {q3, 0.0});
}

// The double nearest a + b.
double dd_round(DoubleDouble a) {
    return a.hi + a.lo;
}

// --- Bits of doubles ---

uint64_t bits_of(double x) {
    uint64_t u = 0;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

double from_bits(uint64_t u) {
    double x = 0.0;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// 2^e for a normal double exponent (-1022..1023).
double power_of_two(int e) {
    return from_bits(static_cast<uint64_t>(e + 1023) << 52);
}

double magnitude(double x) {
    return from_bits(bits_of(x) & 0x7FFFFFFFFFFFFFFFull);
}

bool is_finite(double x) {
    return (bits_of(x) & 0x7FF0000000000000ull) != 0x7FF0000000000000ull;
}

// --- Argument reduction ---

// 32 bits of floor(2/pi * 2^kTwoOverPiBits) from bit `pos` up (bits outside
// the table are 0).
uint32_t two_over_pi_bits(int pos) {
    constexpr int kLimbs = kTwoOverPiBits / 32;
    const int word = pos >= 0 ? pos / 32 : -((-pos + 31) / 32);
    const int shift = pos - 32 * word;
    const auto limb = [](int i) -> uint64_t { return (i >= 0 && i < kLimbs) ? kTwoOverPi[i] : 0u; };
    const uint64_t both = limb(word) | (limb(word + 1) << 32);
    return static_cast<uint32_t>(both >> shift);
}

// Fraction bits kept of x * 2/pi: 7 limbs of 32, below two whole bits.
constexpr int kFractionLimbs = 7;
// Limbs of 2/pi multiplied: two guard limbs below the fraction, the fraction,
// one for the whole part.
constexpr int kWindowLimbs = kFractionLimbs + 3;

struct Reduced {
    int quadrant;   // k mod 4
    DoubleDouble r; // x - k * pi/2, |r| <= pi/4 (a little more at most)
};

// x = k * pi/2 + r for a finite positive x of at least pi/4.
Reduced reduce(double x) {
    const uint64_t u = bits_of(x);
    const int biased = static_cast<int>((u >> 52) & 0x7FF);
    const uint64_t m = (u & 0xFFFFFFFFFFFFFull) | (1ull << 52); // x = m * 2^e
    const int e = biased - 1075;
    // x * 2/pi = m * G * 2^(e - kTwoOverPiBits): the binary point of m * G
    // lies at bit s. Bits of G from `low` up are multiplied; those above the
    // window only add multiples of 4.
    const int s = kTwoOverPiBits - e;
    const int low = s - 32 * kFractionLimbs - 64;
    uint32_t window[kWindowLimbs];
    for (int j = 0; j < kWindowLimbs; ++j) {
        window[j] = two_over_pi_bits(low + 32 * j);
    }
    const uint64_t m_lo = m & 0xFFFFFFFFu;
    const uint64_t m_hi = m >> 32;
    uint32_t product[kWindowLimbs + 2] = {};
    uint64_t carry = 0;
    for (int j = 0; j < kWindowLimbs; ++j) {
        const uint64_t t = window[j] * m_lo + carry;
        product[j] = static_cast<uint32_t>(t);
        carry = t >> 32;
    }
    product[kWindowLimbs] = static_cast<uint32_t>(carry);
    carry = 0;
    for (int j = 0; j < kWindowLimbs; ++j) {
        const uint64_t t = window[j] * m_hi + product[j + 1] + carry;
        product[j + 1] = static_cast<uint32_t>(t);
        carry = t >> 32;
    }
    product[kWindowLimbs + 1] = static_cast<uint32_t>(carry);
    // Bits 64.. of the product are the fraction, then two whole bits.
    uint32_t fraction[kFractionLimbs];
    for (int j = 0; j < kFractionLimbs; ++j) {
        fraction[j] = product[j + 2];
    }
    int quadrant = static_cast<int>(product[kFractionLimbs + 2] & 3u);
    bool negative = false;
    if ((fraction[kFractionLimbs - 1] & 0x80000000u) != 0) {
        // Nearer the next multiple: k + 1 and the fraction minus one.
        quadrant = (quadrant + 1) & 3;
        negative = true;
        uint64_t borrow = 1;
        for (int j = 0; j < kFractionLimbs; ++j) {
            const uint64_t t = static_cast<uint64_t>(static_cast<uint32_t>(~fraction[j])) + borrow;
            fraction[j] = static_cast<uint32_t>(t);
            borrow = t >> 32;
        }
    }
    // The fraction's 159 leading bits as three doubles of 53 bits.
    int top = 32 * kFractionLimbs - 1;
    while (top >= 0 && ((fraction[top / 32] >> (top % 32)) & 1u) == 0) {
        --top;
    }
    if (top < 0) {
        return {quadrant, {0.0, 0.0}};
    }
    const auto bit = [&fraction](int pos) -> uint64_t {
        return pos >= 0 ? (fraction[pos / 32] >> (pos % 32)) & 1u : 0u;
    };
    double part[3];
    for (int p = 0; p < 3; ++p) {
        uint64_t chunk = 0;
        const int first = top - 53 * p;
        for (int b = 0; b < 53; ++b) {
            chunk = (chunk << 1) | bit(first - b);
        }
        // The chunk's lowest bit has weight 2^(first - 52 - 224).
        part[p] = static_cast<double>(chunk) * power_of_two(first - 52 - 32 * kFractionLimbs);
    }
    DoubleDouble f = quick_two_sum(part[0], part[1]);
    f = dd_add(f, {part[2], 0.0});
    DoubleDouble r = dd_mul(f, kHalfPi);
    if (negative) {
        r = dd_neg(r);
    }
    return {quadrant, r};
}

// --- Series ---

// sin r for |r| <= pi/4 (a little more at most).
DoubleDouble sin_series(DoubleDouble r) {
    const DoubleDouble z = dd_mul(r, r);
    constexpr int n = sizeof kSin / sizeof kSin[0];
    DoubleDouble sum = kSin[n - 1];
    for (int i = n - 2; i >= 0; --i) {
        sum = dd_add(dd_mul(sum, z), kSin[i]);
    }
    return dd_add(r, dd_mul(dd_mul(r, z), sum));
}

// cos r for |r| <= pi/4 (a little more at most).
DoubleDouble cos_series(DoubleDouble r) {
    const DoubleDouble z = dd_mul(r, r);
    constexpr int n = sizeof kCos / sizeof kCos[0];
    DoubleDouble sum = kCos[n - 1];
    for (int i = n - 2; i >= 0; --i) {
        sum = dd_add(dd_mul(sum, z), kCos[i]);
    }
    return dd_add({1.0, 0.0}, dd_mul(z, sum));
}

// atan u for |u| <= 1/32 (a little more at most).
DoubleDouble atan_series(DoubleDouble u) {
    const DoubleDouble z = dd_mul(u, u);
    constexpr int n = sizeof kAtan / sizeof kAtan[0];
    DoubleDouble sum = kAtan[n - 1];
    for (int i = n - 2; i >= 0; --i) {
        sum = dd_add(dd_mul(sum, z), kAtan[i]);
    }
    return dd_add(u, dd_mul(dd_mul(u, z), sum));
}

// atan t for 0 <= t <= 1.
DoubleDouble atan_unit(DoubleDouble t) {
    constexpr int kSteps = sizeof kAtanStep / sizeof kAtanStep[0] - 1;
    // The step nearest t (t * 16 is exact, its rounding only picks a step).
    int j = static_cast<int>(t.hi * kSteps + 0.5);
    if (j > kSteps) {
        j = kSteps;
    }
    const double c = static_cast<double>(j) / kSteps;
    const DoubleDouble num = dd_sub(t, {c, 0.0});
    const DoubleDouble den = dd_add({1.0, 0.0}, dd_mul(t, {c, 0.0}));
    return dd_add(kAtanStep[j], atan_series(dd_div(num, den)));
}

// Below this, sin x and atan x round to x and cos x to 1.
constexpr double kTiny = 0x1p-27;
// The largest double below pi/4: no reduction up to it.
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;
// Above this, atan x rounds to pi/2.
constexpr double kAtanHuge = 0x1p60;

// sin (which = 0) or cos (which = 1) of a finite x.
double sin_or_cos(double x, int which) {
    const double a = magnitude(x);
    const bool negative = x < 0.0;
    if (a < kTiny) {
        return which == 0 ? x : 1.0;
    }
    Reduced red{0, {a, 0.0}};
    if (a > kQuarterPi) {
        red = reduce(a);
    }
    // sin(a) over the quadrants: sin r, cos r, -sin r, -cos r; cos(a) is
    // one quadrant further on.
    const int q = (red.quadrant + which) & 3;
    DoubleDouble v = (q & 1) == 0 ? sin_series(red.r) : cos_series(red.r);
    if ((q & 2) != 0) {
        v = dd_neg(v);
    }
    double result = dd_round(v);
    if (which == 0 && negative) {
        result = -result;
    }
    return result;
}

} // namespace

double rounded_sin(double x) {
    if (!is_finite(x)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return sin_or_cos(x, 0);
}

double rounded_cos(double x) {
    if (!is_finite(x)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return sin_or_cos(x, 1);
}

double rounded_atan(double x) {
    if (x != x) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double a = magnitude(x);
    double result = 0.0;
    if (a < kTiny) {
        return x;
    }
    if (a > kAtanHuge) {
        result = kHalfPi.hi;
    } else if (a <= 1.0) {
        result = dd_round(atan_unit({a, 0.0}));
    } else {
        const DoubleDouble t = dd_div({1.0, 0.0}, {a, 0.0});
        result = dd_round(dd_sub(kHalfPi, atan_unit(t)));
    }
    return x < 0.0 ? -result : result;
}
