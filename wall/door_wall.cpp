#include "wall/door_wall.h"

#include "session/checkpoint.h"
#include "session/diagnostic_log.h"
#include "session/timer.h"

namespace quilltag {

void SessionStoreReport::Say(const std::string& key, std::string_view text) {
  WriteDiagnosticOnce(diagnostics_, key, text, /*aboutCaller=*/false);
}

LockWaitHook DoorLockWait(Session& s) {
  return [&s] {
    if (s.signals != nullptr && (s.signals->terminate != 0 || s.signals->hangup != 0)) {
      PollEvents(s);
      CheckCarrier(s);
    }
  };
}

DoorWall::DoorWall(Session& s)
    : report(s.diagnostics), store(StoreFolder{}, s.options.WallNumber, s.clock, report) {
  store.SetCallerNameCut(s.caller.NameCut);
  store.SetLockWait(DoorLockWait(s));
  store.SetLogging(s.options.NoLog == 0);
  store.SetProgramVersion(s.ProgramVersion);
}

void SetEntries(WallEntriesPart& wall, const WallEntries& entries) {
  wall.WallSig = entries.sig;
  wall.WallText = entries.text;
}

WallEntries EntriesOf(const WallEntriesPart& wall) {
  return {wall.WallSig, wall.WallText};
}

void LoadWall(WallEntriesPart& wall, WallStore& store) {
  SetEntries(wall, store.Load());
}

bool TakeNetworkPostings(WallEntriesPart& wall, WallStore& store) {
  NetworkTake take = store.TakeNetworkPostings();
  if (take.wall) SetEntries(wall, *take.wall);
  return take.changed;
}

}  // namespace quilltag
