#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quilltag {

// A caller's name as the drop file gives it, in the form the door compares and keeps it (the
// flood limit's record, the sysop's block of a caller): control bytes as blanks, blanks around it
// removed, cut to kCallerNameCap.
inline constexpr size_t kCallerNameCap = 80;
std::string KeptCallerName(std::string_view name);

// How the door-file description's name field cuts a name: to its width (characters 7-8 of its
// line 2), and for a DORINFO drop file the first name alone, the last name coming whole from the
// next line. The default cuts nothing a kept name holds.
struct CallerNameCut {
  size_t width = kCallerNameCap;
  bool firstAndLastName = false;
};

// The name as the door reads it from a drop file whose BBS wrote the whole name there: cut as
// the name field cuts it, kept as KeptCallerName keeps it.
std::string NameAsDropFileGives(std::string_view name, const CallerNameCut& cut);

// The name with the letters of code page 437 folded to one case (A-Z, and the accented capitals
// the code page has: É and é, Ä and ä, ...), for comparing names.
std::string FoldedCallerName(std::string_view name);

// Two names of one caller: BBS packages and nodes spell a name in different cases, so case (in
// code page 437) and blanks around it do not count.
bool SameCallerName(std::string_view a, std::string_view b);

// Whether a caller the sysop blocked by the name `blocked` (as the sysop wrote it, whole) is the
// caller whose name the drop file gave as `caller`: compared as the drop file gives it, after the
// same cut.
bool BlockedCallerMatches(std::string_view blocked, std::string_view caller,
                          const CallerNameCut& cut);

}  // namespace quilltag
