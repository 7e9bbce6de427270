#pragma once

#include <string>

namespace quilltag::admin {

// A word as a POSIX shell reads it back: itself when it holds nothing the shell treats specially,
// else in single quotes.
std::string ShellWord(const std::string& word);

}  // namespace quilltag::admin
