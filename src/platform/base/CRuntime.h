#pragma once
// The C-runtime behaviour the game relies on, independent of glibc and of the user's locale:
//   - rand()/srand() with the generator the game's data and logic were tuned with:
//     state = state * 214013 + 2531011 (mod 2^32), result (state >> 16) & 0x7FFF, state 1 at start;
//   - atoi/atof and printf-style formatting in the C locale.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

inline constexpr int kRandMax = 0x7FFF;

/// The next number of the game's generator, 0..kRandMax.
int crtRand();
void crtSrand(std::uint32_t seed);

/// atoi in the C locale: leading blanks, a sign, digits; 0 when none; saturates like strtol.
int cAtoi(const char* s);
/// atof in the C locale (decimal point '.'); 0.0 when nothing can be read.
double cAtof(const char* s);

/// printf-style formatting in the C locale.
std::string formatC(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformatC(const char* fmt, va_list args);
/// Formats into a fixed buffer of size bytes (always terminated, cut when too long) like the
/// game's fixed-size buffers. Returns the length written.
int formatInto(char* buf, std::size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

} // namespace platform
