#pragma once

#include <string>
#include <string_view>

namespace quilltag {

// A caller's name as the drop file gives it, in the form the door compares and keeps it (the
// flood limit's record, the sysop's block of a caller): control bytes as blanks, blanks around it
// removed, cut to kCallerNameCap.
inline constexpr size_t kCallerNameCap = 80;
std::string KeptCallerName(std::string_view name);

// Two names of one caller: BBS packages and nodes spell a name in different cases, so case and
// blanks around it do not count.
bool SameCallerName(std::string_view a, std::string_view b);

}  // namespace quilltag
