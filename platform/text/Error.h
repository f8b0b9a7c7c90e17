#pragma once
#include <stdexcept>
#include <string>

namespace platform {

// Base of every error that ends a handler and is shown to the user in a message box,
// the way a GUI framework reports an exception that escapes an event handler.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that does not convert to a number, date or time.
class ConvertError : public Error {
public:
    using Error::Error;
};

} // namespace platform
