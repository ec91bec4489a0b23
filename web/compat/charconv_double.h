// std::from_chars for double, which the C++ library of Debian's Emscripten
// (libc++ 14) lacks: the web build includes this header before every source
// of the definition-language layer. The C library's strtod rounds correctly
// as from_chars does; a result that overflows to infinity, or a number with
// non-zero digits that comes out as zero, is out of range, as from_chars
// reports it. Only plain decimal text (digits, '.', an exponent) is handed
// to it.
#pragma once

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

#if defined(__EMSCRIPTEN__) && defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
namespace std {
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format) {
    char text[512];
    const size_t length = static_cast<size_t>(last - first);
    if (length == 0 || length >= sizeof text) {
        return {first, errc::invalid_argument};
    }
    std::memcpy(text, first, length);
    text[length] = '\0';
    bool nonzero = false;
    for (const char* p = text; *p != '\0' && *p != 'e' && *p != 'E'; ++p) {
        nonzero = nonzero || (*p >= '1' && *p <= '9');
    }
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (end == text) {
        return {first, errc::invalid_argument};
    }
    const char* stop = first + (end - text);
    if (std::isinf(parsed) || (parsed == 0.0 && nonzero)) {
        return {stop, errc::result_out_of_range};
    }
    value = parsed;
    return {stop, errc()};
}
} // namespace std
#endif
