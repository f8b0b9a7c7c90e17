#pragma once
// A value that a test sets for one scope: the earlier one comes back at its end, however the
// test leaves it (a failed ASSERT returns early).
#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <string>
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

// An environment variable set (or, without a value, removed) for one scope.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const char* name)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qunsetenv(name);
    }
    ScopedEnvironment(const char* name, const std::string& value) : ScopedEnvironment(name) {
        qputenv(name, QByteArray::fromStdString(value));
    }
    ~ScopedEnvironment() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace testsupport
