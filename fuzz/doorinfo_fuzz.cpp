// ReadDoorInfo on an arbitrary door-file description and drop file, in a private folder. The
// input is the description, a backslash and a line end, then the drop file; the drop file is
// written under the name the description's first line gives.
#include <fuzzer/FuzzedDataProvider.h>

#include <exception>
#include <string>

#include "door/testing/test_session.h"
#include "doorinfo/door_info_session.h"
#include "doorinfo/line_file.h"
#include "fuzz/fuzz_support.h"
#include "platform/failure.h"
#include "session/error_trap.h"

using namespace quilltag;

namespace {

// The drop file's name as ReadDoorInfo will read it; empty when there is none.
std::string DropName() {
  try {
    return LineFile("LINKTO.BBS").ReadLine();
  } catch (const DoorFailure&) {
    return {};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string description = input.ConsumeRandomLengthString(4096);
  const std::string drop = input.ConsumeRemainingBytesAsString();

  fuzz::InPrivateFolder folder;
  fuzz::WriteFile("LINKTO.BBS", description);
  const std::string dropName = DropName();
  // A path leaving the folder names some file of the machine's: that is the sysop's setting,
  // not input worth following (it could name a device that never ends).
  if (dropName.find('/') != std::string::npos) return 0;
  if (!dropName.empty() && dropName.size() <= 200 && dropName != "." && dropName != ".." &&
      dropName.find('\0') == std::string::npos && dropName != "LINKTO.BBS") {
    fuzz::WriteFile(dropName, drop);
  }

  testing::TestDoor door;
  door.clock.SetRunawayLimit(100000.0);
  bool read = false;
  try {
    RunTrapped(door.session, [&] {
      try {
        ReadDoorInfo(door.session);
        read = true;
      } catch (const DoorFailure&) {
        throw;
      } catch (const std::exception& e) {
        // Bad files fail as DoorFailure; anything else is a fault the trap would hide.
        std::fprintf(stderr, "%s\n", e.what());
        fuzz::Fail("ReadDoorInfo failed with something other than DoorFailure");
      }
    });
  } catch (const SessionEnd&) {
  } catch (const ImmediateExit&) {
  }
  if (read) {
    const Session& s = door.session;
    fuzz::Expect(door.link.Opens().size() == 1, "the link opened once");
    fuzz::Expect(s.caller.CommPort == door.link.Opens()[0].port, "CommPort is the port opened");
    fuzz::Expect(s.caller.AnsiState == 0 || s.caller.AnsiState == 1, "AnsiState 0 or 1");
    fuzz::Expect(s.caller.UserName.empty() ||
                     (s.caller.UserName.front() != ' ' && s.caller.UserName.back() != ' '),
                 "the caller's name is trimmed");
    for (char c : s.caller.UserName) {
      auto byte = static_cast<unsigned char>(c);
      fuzz::Expect(byte >= 32 && byte != 127, "no control byte in the caller's name");
    }
    fuzz::Expect(s.caller.CommPort >= 0, "no negative port is taken");
  }
  return 0;
}
