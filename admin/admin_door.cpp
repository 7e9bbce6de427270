/*
 * Builds a door session for the admin tool, bound to the wall file Wall.N of the given number.
 */
#include "admin/admin_door.h"

namespace quilltag::admin {

AdminDoor::AdminDoor(Clock& clock, int wallNumber) : session(clock, keyboard, link) {
  session.options.WallNumber = static_cast<int16_t>(wallNumber);
  session.options.WallFileName = "Wall." + std::to_string(wallNumber);
}

}  // namespace quilltag::admin
