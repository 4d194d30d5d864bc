#pragma once
// Asking for a password on the terminal without showing what is typed, for
// the command-line programs.
#include <iosfwd>
#include <string>

namespace hourglide {

// Whether standard input is a terminal.
bool StdinIsTerminal();

// Writes the prompt to standard error and reads one line from the terminal
// with echo off (restored afterwards, also on Ctrl-C). false at end of input.
bool AskPassword(const std::string& prompt, std::string& password);

// One line of standard input without its line end; false at end of input.
bool ReadLine(std::string& line);

// A new password: asked twice on a terminal (the two must agree), else one
// line of standard input. Explains a failure on err and returns false.
bool ReadNewPassword(std::string& password, std::ostream& err);

}  // namespace hourglide
