#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "door_info_fixture.h"
#include "session/diagnostic_log.h"

namespace quilltag::testing {
namespace {

auto Fields(const OpenCall& c) {
  return std::make_tuple(c.port, c.irqOrStatus, c.dataBits, c.parityCode, c.stopBits, c.portSpeed,
                         c.flowControl, c.useFossil);
}

struct LinkCase {
  const char* label;
  Edits description;
  Edits drop;
  OpenCall open;  // port, irqOrStatus, dataBits, parityCode, stopBits, portSpeed, flow, fossil
};

// The base files give port 1, speed 2400, N81, IRQ 0, no flow control, the UART driven directly.
TEST_F(DoorInfoTest, SerialOpenGetsTheLinkSettingsInOrder) {
  const std::vector<LinkCase> cases = {
      {"base files", {}, {}, {1, 0, 8, 0, 1, 2400, 0, 0}},
      {"e71: even parity, 7 data bits, 1 stop bit", {{7, "e71"}}, {}, {1, 0, 7, 2, 1, 2400, 0, 0}},
      {"N82: no parity, 8 data bits, 2 stop bits", {{7, "N82"}}, {}, {1, 0, 8, 0, 2, 2400, 0, 0}},
      {"X9: no parity, 8 data bits, stop bits 0", {{7, "X9"}}, {}, {1, 0, 8, 0, 0, 2400, 0, 0}},
      {"o72: odd parity", {{7, "o72"}}, {}, {1, 0, 7, 1, 2, 2400, 0, 0}},
      {"empty line format", {{7, ""}}, {}, {1, 0, 8, 0, 0, 2400, 0, 0}},
      {"IRQ and flow control", {{8, "5"}, {9, "3"}}, {}, {1, 5, 8, 0, 1, 2400, 3, 0}},
      {"IRQ given in hex", {{8, "&HA"}}, {}, {1, 10, 8, 0, 1, 2400, 0, 0}},
      // Port.
      {"port from COM1: at column 4",
       {{3, "02 04 01"}},
       {{2, "COM1:"}},
       {1, 0, 8, 0, 1, 2400, 0, 0}},
      {"COM1 cut whole reads as port 0", {}, {{2, "COM1"}}, {0, 0, 8, 0, 1, 2400, 0, 0}},
      {"port on line 0 is a local session", {{3, "00 01 05"}}, {}, {0, 0, 8, 0, 1, 2400, 0, 0}},
      {"port 2.5 rounds to even", {}, {{2, "2.5"}}, {2, 0, 8, 0, 1, 2400, 0, 0}},
      {"port 3.5 rounds to even", {}, {{2, "3.5"}}, {4, 0, 8, 0, 1, 2400, 0, 0}},
      // Speed with the UART driven directly: passed on as it is.
      {"speed 14400 unrounded", {}, {{5, "14400"}}, {1, 0, 8, 0, 1, 14400, 0, 0}},
      {"speed 115200 unrounded", {}, {{5, "115200"}}, {1, 0, 8, 0, 1, 115200, 0, 0}},
      {"speed with text after it", {}, {{5, "2400 BAUD,N,8,1"}}, {1, 0, 8, 0, 1, 2400, 0, 0}},
      {"speed that is not a number", {}, {{5, "fast"}}, {1, 0, 8, 0, 1, 0, 0, 0}},
      {"speed on line 0", {{6, "00 01 06"}}, {}, {1, 0, 8, 0, 1, 0, 0, 0}},
      // FOSSIL rates.
      {"fossil 14400 -> 19200", {{11, "1"}}, {{5, "14400"}}, {1, 0, 8, 0, 1, 19200, 0, 1}},
      {"fossil 57600 -> 38400", {{11, "1"}}, {{5, "57600"}}, {1, 0, 8, 0, 1, 38400, 0, 1}},
      {"fossil 115200 -> 38400", {{11, "1"}}, {{5, "115200"}}, {1, 0, 8, 0, 1, 38400, 0, 1}},
      {"fossil 19201 -> 38400", {{11, "1"}}, {{5, "19201"}}, {1, 0, 8, 0, 1, 38400, 0, 1}},
      {"fossil 9601 -> 19200", {{11, "1"}}, {{5, "9601"}}, {1, 0, 8, 0, 1, 19200, 0, 1}},
      {"fossil 4801 -> 9600", {{11, "1"}}, {{5, "4801"}}, {1, 0, 8, 0, 1, 9600, 0, 1}},
      {"fossil 2401 -> 4800", {{11, "1"}}, {{5, "2401"}}, {1, 0, 8, 0, 1, 4800, 0, 1}},
      {"fossil 2400 stays", {{11, "1"}}, {}, {1, 0, 8, 0, 1, 2400, 0, 1}},
      {"fossil 1201 -> 2400", {{11, "1"}}, {{5, "1201"}}, {1, 0, 8, 0, 1, 2400, 0, 1}},
      {"fossil 301 -> 1200", {{11, "1"}}, {{5, "301"}}, {1, 0, 8, 0, 1, 1200, 0, 1}},
      {"fossil 300 stays", {{11, "1"}}, {{5, "300"}}, {1, 0, 8, 0, 1, 300, 0, 1}},
      {"fossil 1 -> 300", {{11, "1"}}, {{5, "1"}}, {1, 0, 8, 0, 1, 300, 0, 1}},
      {"fossil 0 stays", {{11, "1"}}, {{5, "0"}}, {1, 0, 8, 0, 1, 0, 0, 1}},
      {"fossil -300 -> 0", {{11, "1"}}, {{5, "-300"}}, {1, 0, 8, 0, 1, 0, 0, 1}},
      // KeepPortSpeed.
      {"keep 1 with the UART: speed 0", {{10, "1"}}, {{5, "14400"}}, {1, 0, 8, 0, 1, 0, 0, 0}},
      {"keep 1.4 rounds to 1", {{10, "1.4"}}, {}, {1, 0, 8, 0, 1, 0, 0, 0}},
      {"keep 2 is not 1", {{10, "2"}}, {}, {1, 0, 8, 0, 1, 2400, 0, 0}},
      {"keep 1 with fossil: rounded as usual",
       {{10, "1"}, {11, "1"}},
       {{5, "14400"}},
       {1, 0, 8, 0, 1, 19200, 0, 1}},
      // Other links: speed neither cleared nor rounded.
      {"link 2: speed as it is",
       {{10, "1"}, {11, "2"}},
       {{5, "14400"}},
       {1, 0, 8, 0, 1, 14400, 0, 2}},
      {"link 3: speed as it is",
       {{10, "1"}, {11, "3"}},
       {{5, "57600"}},
       {1, 0, 8, 0, 1, 57600, 0, 3}},
      {"link 4: speed as it is",
       {{10, "1"}, {11, "4"}},
       {{5, "14400"}},
       {1, 0, 8, 0, 1, 14400, 0, 4}},
      // On the stdio link the caller is on standard input and output whatever the port says: a
      // BBS with no handle to pass writes -1 (Synchronet as 0 and -1, ENiGMA as 2 and -1), newer
      // ENiGMA writes 0 and 0 for a stdio door, WWIV comm type 0 for every caller.
      {"handle -1 on the stdio link is a caller",
       {{11, "3"}},
       {{2, "-1"}},
       {1, 0, 8, 0, 1, 2400, 0, 3}},
      {"handle -1.4 rounds to -1", {{11, "3"}}, {{2, "-1.4"}}, {1, 0, 8, 0, 1, 2400, 0, 3}},
      {"handle 0 on the stdio link is a caller",
       {{11, "3"}},
       {{2, "0"}},
       {1, 0, 8, 0, 1, 2400, 0, 3}},
      {"handle -2 on the stdio link is a caller",
       {{11, "3"}},
       {{2, "-2"}},
       {1, 0, 8, 0, 1, 2400, 0, 3}},
      {"node 7 on the stdio link is a caller",
       {{11, "3"}},
       {{2, "7"}},
       {1, 0, 8, 0, 1, 2400, 0, 3}},
      {"port 0 on the telnet link stays local",
       {{11, "2"}},
       {{2, "0"}},
       {0, 0, 8, 0, 1, 2400, 0, 2}},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.label);
    WriteDoorFiles(c.description, c.drop);
    auto door = NewDoor();
    ASSERT_EQ(RunReadDoorInfo(door->session), Ending::kReturned);
    ASSERT_EQ(door->link.Opens().size(), 1u);
    EXPECT_EQ(Fields(door->link.Opens()[0]), Fields(c.open));
    EXPECT_EQ(door->session.caller.CommPort, c.open.port);
  }
}

struct FossilCase {
  const char* label;
  std::string useFossil;
  std::string port;
  int16_t answer;  // what the driver writes back
  bool stops;
};

TEST_F(DoorInfoTest, FossilCheck) {
  const std::vector<FossilCase> cases = {
      {"driver answered", "1", "1", 6484, false},
      {"no driver", "1", "1", 0, true},
      {"the signature in decimal digits is not the answer", "1", "2", 1954, true},
      {"link 2 is not checked", "2", "1", 0, false},
      {"link 3 is not checked", "3", "1", 0, false},
      {"port 0 with fossil is a local session", "1", "0", 0, false},
  };
  for (const FossilCase& c : cases) {
    SCOPED_TRACE(c.label);
    WriteDoorFiles({{11, c.useFossil}}, {{2, c.port}});
    auto door = NewDoor();
    door->link.SetFossilAnswer(c.answer);
    Ending ending = RunReadDoorInfo(door->session);
    ASSERT_EQ(door->link.Opens().size(), 1u);
    EXPECT_EQ(door->link.Sent(), "");
    EXPECT_EQ(door->link.Closes(), 0);
    if (c.stops) {
      EXPECT_EQ(ending, Ending::kImmediateExit);
      EXPECT_EQ(door->RowText(1), " SYSOP: Fossil was not initialized correctly.");
      EXPECT_EQ(door->session.local.screen.Row(), 2);
      EXPECT_EQ(door->session.local.screen.Col(), 1);
      EXPECT_EQ(door->session.caller.CommPort, 0);
      // Held on the console for the sysop to read before the door ends.
      EXPECT_GE(door->clock.Now(), 2.0);
      EXPECT_LT(door->clock.Now(), 2.1);
    } else {
      EXPECT_EQ(ending, Ending::kReturned);
      EXPECT_EQ(door->clock.Now(), 0.0);
      EXPECT_EQ(door->RowText(1), "");
      EXPECT_EQ(std::to_string(door->session.caller.CommPort), c.port);
    }
  }
}

TEST_F(DoorInfoTest, NoDriverAnsweringIsInTheDiagnosticLog) {
  WriteDoorFiles({{11, "1"}}, {});
  auto door = NewDoor();
  door->link.SetFossilAnswer(0);
  EXPECT_EQ(RunReadDoorInfo(door->session), Ending::kImmediateExit);
  std::ifstream log(kDiagnosticLogName);
  std::string line;
  ASSERT_TRUE(std::getline(log, line));
  EXPECT_NE(line.find("session ended: no serial driver answered"), std::string::npos) << line;
  EXPECT_FALSE(std::getline(log, line)) << "one line";
}

TEST_F(DoorInfoTest, FossilNoticeStartsItsOwnLine) {
  WriteDoorFiles({{11, "1"}}, {});
  auto door = NewDoor();
  door->link.SetFossilAnswer(0);
  door->session.local.screen.WriteRaw("Loading");
  EXPECT_EQ(RunReadDoorInfo(door->session), Ending::kImmediateExit);
  EXPECT_EQ(door->RowText(1), "Loading");
  EXPECT_EQ(door->RowText(2), " SYSOP: Fossil was not initialized correctly.");
}

}  // namespace
}  // namespace quilltag::testing
