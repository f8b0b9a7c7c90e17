#pragma once
// A value that a test sets for one scope: the earlier one comes back at its end, however the
// test leaves it (a failed ASSERT returns early).
#include <functional>
#include <utility>

namespace testsupport {

template <class T> class ScopedValue {
public:
    // A variable, such as the base address: kept as it is now, or set to `value`.
    explicit ScopedValue(T& variable)
        : restore_([&variable, saved = variable]() mutable { variable = std::move(saved); }) {}
    ScopedValue(T& variable, T value)
        : restore_([&variable, saved = std::exchange(variable, std::move(value))]() mutable {
              variable = std::move(saved);
          }) {}
    // A setting behind a getter and a setter, such as the fetch time-out: kept as it is now,
    // or set to `value`.
    ScopedValue(T (*get)(), void (*set)(T)) : restore_([set, saved = get()] { set(saved); }) {}
    ScopedValue(T (*get)(), void (*set)(T), T value)
        : restore_([set, saved = get()] { set(saved); }) {
        set(std::move(value));
    }
    ~ScopedValue() { restore_(); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    std::function<void()> restore_;
};

} // namespace testsupport
