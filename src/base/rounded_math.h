// Sine, cosine and arctangent that give the same double on every machine.
//
// Each returns the double nearest the exact value (correctly rounded, to
// nearest even), computed with double-double arithmetic (about 100 bits)
// and an exact argument reduction, using only IEEE additions, subtractions,
// multiplications and divisions in a fixed order. So the result never
// depends on the C library's maths functions, which differ between
// libraries (glibc, musl, the browser's) in the last bit for a few per cent
// of arguments. Only a value lying within about 2^-100 of a halfway point
// between two doubles could come out on the wrong side of it; the result is
// still the same on every machine.
//
// The sources must be compiled without contraction of a * b + c into a fused
// multiply-add (-ffp-contract=off, as the whole program is) and without
// -ffast-math.
#pragma once

// sin x, x in radians; NaN for an infinite or NaN x.
double rounded_sin(double x);
// cos x, x in radians; NaN for an infinite or NaN x.
double rounded_cos(double x);
// atan x in -pi/2..pi/2; NaN for a NaN x.
double rounded_atan(double x);
