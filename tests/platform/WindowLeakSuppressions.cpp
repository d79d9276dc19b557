// SDL's video start-up on X11 opens a desktop-bus connection whose library keeps a buffer until
// process exit (it can only be freed by a shutdown that is unsafe while other libraries use the
// bus), and the dynamic loader's per-thread error record, allocated through the sanitizer's own
// runtime, hangs off it. The leak checker of the sanitizer build is told about these two only.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libubsan.so\n";
}
