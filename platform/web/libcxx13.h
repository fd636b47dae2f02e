#pragma once
// What the web toolchain's libc++ (13) lacks of C++20 and the game uses: std::bit_cast, and std::from_chars for
// double. The web flavour force-includes this file in every C++ source (cmake/web-toolchain.cmake); with a newer
// libc++ it is empty. The from_chars here takes what libc++'s own does with chars_format::general: an optional
// '-', digits with at most one '.', an optional exponent; no spaces, '+', hexadecimal, "inf" or "nan".
#if defined(__cplusplus)
#include <version>  // defines _LIBCPP_VERSION
#endif
#if defined(__cplusplus) && defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>
#include <type_traits>

namespace std {

template <class To, class From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}

inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  const char* p = first;
  if (p != last && *p == '-') ++p;
  bool digits = false, dot = false;
  for (; p != last; ++p) {
    if (*p >= '0' && *p <= '9') digits = true;
    else if (*p == '.' && !dot) dot = true;
    else break;
  }
  if (!digits) return {first, errc::invalid_argument};
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q != last && (*q == '-' || *q == '+')) ++q;
    const char* e = q;
    while (q != last && *q >= '0' && *q <= '9') ++q;
    if (q != e) p = q;  // "1e" is the number 1 followed by "e"
  }
  const string text(first, p);
  errno = 0;
  const double v = strtod(text.c_str(), nullptr);
  if (errno == ERANGE) return {p, errc::result_out_of_range};
  value = v;
  return {p, errc()};
}

}  // namespace std
#endif
