#pragma once
// Clocks: the time services the engine reads. One interface, two kinds: a steady clock on the
// real system and a manual clock for tests, which only moves when told to (or on sleep and on
// present), so no test ever waits in real time.
//
// The layer holds one current clock; clock() returns it. The real backend installs a SteadyClock,
// the headless backend a ManualClock. Main thread only, except performanceCounter().
#include <cstdint>

namespace platform {

struct LocalTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    /// A 64-bit counter that increases at performanceFrequency() counts per second.
    virtual std::int64_t performanceCounter() = 0;
    virtual std::int64_t performanceFrequency() = 0;
    /// Milliseconds since an arbitrary start, wrapping at 2^32.
    virtual std::uint32_t tickCount() = 0;
    /// Waits about ms milliseconds (the manual clock advances instead).
    virtual void sleep(std::uint32_t ms) = 0;
    /// The local wall-clock time of day.
    virtual LocalTime localTime() = 0;
    /// Called by the graphics device after every present (the manual clock may step).
    virtual void onPresent() {}
};

/// The system's steady clock (nanosecond counter) and local time.
class SteadyClock final : public Clock {
public:
    std::int64_t performanceCounter() override;
    std::int64_t performanceFrequency() override;
    std::uint32_t tickCount() override;
    void sleep(std::uint32_t ms) override;
    LocalTime localTime() override;
};

/// A clock that stands still until advanced. Frequency is 1 MHz (one count per microsecond).
/// sleep(ms) advances by ms; onPresent() advances by the present step (0 unless set).
class ManualClock final : public Clock {
public:
    std::int64_t performanceCounter() override { return micros_; }
    std::int64_t performanceFrequency() override { return 1000000; }
    std::uint32_t tickCount() override { return std::uint32_t(tickBase_ + std::uint64_t(micros_ / 1000)); }
    void sleep(std::uint32_t ms) override { advanceMicros(std::int64_t(ms) * 1000); }
    LocalTime localTime() override;
    void onPresent() override { advanceMicros(presentStepMicros_); }

    void advanceMicros(std::int64_t us) { micros_ += us; }
    void advanceMillis(double ms) { micros_ += std::int64_t(ms * 1000.0); }
    void setPresentStepMillis(double ms) { presentStepMicros_ = std::int64_t(ms * 1000.0); }
    /// Sets the tick count's offset (to test wrapping).
    void setTickBase(std::uint32_t base) { tickBase_ = base; }
    /// The local time reported at counter 0; it moves on with the counter.
    void setLocalTimeBase(const LocalTime& t) { localBase_ = t; }
    std::int64_t micros() const { return micros_; }

private:
    std::int64_t micros_ = 0;
    std::int64_t presentStepMicros_ = 0;
    std::uint32_t tickBase_ = 0;
    LocalTime localBase_{12, 0, 0, 0};
};

/// The current clock (a SteadyClock until one is installed).
Clock& clock();
/// Installs a clock; the caller keeps ownership and must outlive its use. nullptr restores the
/// steady clock.
void setClock(Clock* c);

} // namespace platform
