// Leaks that are not ours, told to the leak checker of sanitizer builds. The sanitizer runtime
// looks this hook up by name; in other builds it is compiled out. There must be exactly one
// definition in the program, so every library's entry belongs in this list.
//   - fontconfig keeps a few bytes from parsing its configuration files, once per process;
//   - the desktop-bus library that SDL connects through when an X display is present keeps a
//     process-wide allocation until exit by design, and the dynamic loader's per-thread error
//     record hanging off it is allocated through the sanitizer's own runtime.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DW_HAS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(DW_HAS_ASAN)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libubsan.so\n";
}
#endif
