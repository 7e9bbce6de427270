#pragma once

#include <string>
#include <vector>

namespace quilltag {

// One Windows command line from a program's name and arguments, each quoted so that the C
// runtime's reading of a command line gives back exactly those words (backslashes doubled before
// a quote, quotes escaped, words with blanks in quotes).
std::wstring CommandLineOf(const std::vector<std::wstring>& words);

}  // namespace quilltag
