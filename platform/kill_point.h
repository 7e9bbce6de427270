#pragma once

#include <string_view>

namespace quilltag {

// Fault injection for the tests of a kill at a chosen moment. Every durable step of a change on
// disk (a file replaced, appended to or removed) passes a kill point named after the step and the
// file ("written Wall.0", "appended QUILLTAG.LOG", "removed QTLOG.0"). With QUILLTAG_KILL_AT set to
// a step's name, the process kills itself (SIGKILL, as a hang-up's kill -9 would) the first time
// it passes that step; "NAME*N" kills it the Nth time, "#N" at the Nth step of any name. With
// QUILLTAG_KILL_TRACE naming a file, the name of every step passed is appended to it, one a line,
// so a test can list a change's steps. Without either variable a kill point does nothing.
void KillPoint(std::string_view step, std::string_view path);

}  // namespace quilltag
