#pragma once

#include <optional>
#include <string>

namespace quilltag {

// This process's id: part of the temporary names no other process writes at the same time.
long CurrentProcessId();

// The running program's own file, as a full path; empty when the system cannot say.
std::string ProgramPath();

// The value of an environment variable, nothing when it is not set.
std::optional<std::string> EnvironmentValue(const std::string& name);

}  // namespace quilltag
