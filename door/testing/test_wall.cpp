#include "door/testing/test_wall.h"

#include "store/wall_file.h"
#include "store/wall_log.h"
#include "wall/door_wall.h"
#include "wall/posting.h"

namespace quilltag {

void LoadWall(Session& s) {
  DoorWall wall(s);
  LoadWall(s.wall, wall.store);
}

bool TakeNetworkPostings(Session& s) {
  DoorWall wall(s);
  return TakeNetworkPostings(s.wall, wall.store);
}

bool PostLine(Session& s) {
  DoorWall wall(s);
  return PostLine(s, wall.store);
}

void PostToWall(Session& s, std::string_view signature, std::string_view text,
                const std::function<void()>& whileLocked, const std::function<void()>& checkFirst) {
  DoorWall wall(s);
  SetEntries(s.wall, wall.store.ChangeIf(
                         [&](WallEntries& entries) {
                           if (checkFirst) checkFirst();
                           ShiftIn(entries, signature, text);
                           return true;
                         },
                         whileLocked));
}

void ChangeWall(Session& s, const std::function<void(WallEntries&)>& change) {
  DoorWall wall(s);
  SetEntries(s.wall, wall.store.ChangeIf([&](WallEntries& entries) {
    change(entries);
    return true;
  }));
}

void SaveWall(Session& s) {
  WallEntries mine = EntriesOf(s.wall);
  DoorWall wall(s);
  wall.store.ChangeIf([&](WallEntries& entries) {
    entries = mine;
    return true;
  });
}

void WriteLog(Session& s, std::string_view signature, std::string_view text) {
  DoorWall wall(s);
  wall.store.LogPosting(LoggedCallerName(s.caller.UserName), signature, text);
}

}  // namespace quilltag
