/*
 * Yields a repeatable pseudo-random sequence from one state word shared by the whole process, and
 * converts between numbers and text by C locale rules. Each conversion holds a scope object that
 * switches the calling thread's locale and restores the previous one on every return path. The
 * generator's state has no lock, so its callers draw from a single sequence.
 */
#include "platform/base/CRuntime.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace platform {

namespace {
std::uint32_t gRandState = 1;

// A C locale object shared by every conversion; uselocale() makes it current for this thread
// only for the duration of one call.
locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

class CLocaleScope {
public:
    CLocaleScope() : old_(uselocale(cLocale())) {}
    ~CLocaleScope() { uselocale(old_); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t old_;
};
} // namespace

int crtRand() {
    // Unsigned arithmetic wraps modulo 2^32. From state 1 this gives 2745024, whose upper half,
    // 41, is the first number returned.
    gRandState = gRandState * 214013u + 2531011u;
    return int((gRandState >> 16) & 0x7FFF);
}

void crtSrand(std::uint32_t seed) {
    gRandState = seed;
}

int cAtoi(const char* s) {
    if (!s)
        return 0;
    CLocaleScope scope;
    // A 64-bit long can exceed int, hence the clamps: "3000000000" gives 2147483647.
    const long v = std::strtol(s, nullptr, 10);
    if (v > 2147483647L)
        return 2147483647;
    if (v < -2147483647L - 1)
        return -2147483647 - 1;
    return int(v);
}

double cAtof(const char* s) {
    if (!s)
        return 0.0;
    CLocaleScope scope;
    return std::strtod(s, nullptr);
}

std::string vformatC(const char* fmt, va_list args) {
    CLocaleScope scope;
    va_list copy;
    // The measuring pass uses up its va_list, and args may be needed for a second pass.
    va_copy(copy, args);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0)
        return {};
    if (std::size_t(n) < sizeof small)
        return std::string(small, std::size_t(n));
    std::string out(std::size_t(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(std::size_t(n));
    return out;
}

std::string formatC(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = vformatC(fmt, args);
    va_end(args);
    return s;
}

int formatInto(char* buf, std::size_t size, const char* fmt, ...) {
    if (!buf || size == 0)
        return 0;
    CLocaleScope scope;
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buf, size, fmt, args);
    va_end(args);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    // n is the uncut length: 12 characters into a buffer of 8 return 7.
    return std::size_t(n) < size ? n : int(size - 1);
}

} // namespace platform
