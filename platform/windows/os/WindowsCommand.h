#pragma once
// Command lines for Windows programs, which get one text and split it themselves.
#include <string>

namespace platform {

// `argument` written so that a program that splits its command line the usual way (the C
// runtime's rules, CommandLineToArgvW) reads it back as one argument, unchanged.
std::string quotedArgument(const std::string& argument);

// The arguments that make cmd.exe run `command` with its output in the file `capture` and its
// errors in `errors`: "/d /s /c "<command> >"<capture>" 2>"<errors>""". /d keeps the user's
// AutoRun commands out of the output; /s has cmd take the text between the outer quotes as
// it stands. The paths are quoted for cmd (a Windows path holds no '"').
std::string interpreterArguments(const std::string& command, const std::string& capture,
                                 const std::string& errors);

} // namespace platform
