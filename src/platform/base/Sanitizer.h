#pragma once
// Help for the leak checker of sanitizer builds; nothing in other builds.
//
// ForeignAllocationScope: allocations made on this thread while one exists are not reported as
// leaks. For calls into system libraries that keep allocations until exit and are unloaded before
// the leak check runs (the GL driver that SDL's renderer loads): their leaks can then no longer be
// matched to a library by name, so the suppression list cannot reach them.
namespace platform {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DW_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DW_LEAK_CHECKED 1
#endif

#if defined(DW_LEAK_CHECKED)
extern "C" void __lsan_disable();
extern "C" void __lsan_enable();
class ForeignAllocationScope {
public:
    ForeignAllocationScope() { __lsan_disable(); }
    ~ForeignAllocationScope() { __lsan_enable(); }
    ForeignAllocationScope(const ForeignAllocationScope&) = delete;
    ForeignAllocationScope& operator=(const ForeignAllocationScope&) = delete;
};
#else
class ForeignAllocationScope {
public:
    ForeignAllocationScope() = default;
    ForeignAllocationScope(const ForeignAllocationScope&) = delete;
    ForeignAllocationScope& operator=(const ForeignAllocationScope&) = delete;
};
#endif

} // namespace platform
