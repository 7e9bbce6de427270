#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "session/session.h"

namespace quilltag {

// What the arguments ask for instead of a session: --help (or -h) and --version, as any Linux
// program answers them.
enum class InfoRequest { kNone, kHelp, kVersion };
InfoRequest InfoRequested(int argc, const char* const* argv);

std::string UsageText();
std::string VersionText();

// The pieces of a command tail that are no option the door knows ("-N", "/X", a stray word), in
// the order they stand. The door ignores them; the sysop is told.
std::vector<std::string> UnknownOptions(std::string_view tail);

// Tells the sysop of each unknown piece of the command line, as typed (see WriteSysopNotice):
// never on the caller's screen.
void NoteUnknownOptions(Diagnostics& d, const SessionOptions& options);

}  // namespace quilltag
