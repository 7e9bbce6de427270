#include "admin/admin_door.h"

namespace quilltag::admin {

AdminDoor::AdminDoor(Clock& clock, int wallNumber) : session(clock, keyboard, link) {
  session.WallNumber = static_cast<int16_t>(wallNumber);
  session.WallFileName = "Wall." + std::to_string(wallNumber);
}

}  // namespace quilltag::admin
