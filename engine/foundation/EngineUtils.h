#pragma once

namespace ge {

// The engine's version text, "ge 3.5".
const char* engineVersion();

// Smallest power of two that is at least n, for power-of-two texture and image
// sizes. Gives 0 for n <= 0 and for n above 2^30, whose next power of two does not
// fit in an int; callers treat 0 as "no such size".
int nextPowerOfTwo(int n);

// Decimal text to number, keeping at most seven digits after the decimal point
// (anything after the seventh, an exponent included, is cut away first). Leading
// blanks and a sign are allowed; null or text without a number gives 0. Always
// reads the number the C way ("." as decimal point), whatever the locale.
double stringToDouble(const char* text);

}  // namespace ge
