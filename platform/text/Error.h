#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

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

// The error for a text that is not a valid `what` ("integer value", "date", "time"):
// "'<text>' is not a valid <what>".
inline ConvertError notValid(std::string_view text, std::string_view what) {
    return ConvertError("'" + std::string(text) + "' is not a valid " + std::string(what));
}

} // namespace platform
