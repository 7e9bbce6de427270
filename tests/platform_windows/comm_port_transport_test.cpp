/*
 * Checks the pure pieces of the serial port transport: the device name built from a port number,
 * how CommSettings are copied into a DCB, and that opening a port that is not there fails with a
 * reason naming it.
 */
#include "platform/windows/comm_port_transport.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace quilltag {
namespace {

TEST(CommPort, NamesReachEveryPortNumber) {
  // The same device prefix is used for every number, so a two-digit port is named the same way as
  // COM1.
  EXPECT_EQ(CommPortName(1), L"\\\\.\\COM1");
  EXPECT_EQ(CommPortName(12), L"\\\\.\\COM12");
}

TEST(CommPort, TheDescriptionsSettingsGoIntoTheDcb) {
  struct Case {
    CommSettings settings;
    DWORD baud;
    BYTE byteSize, parity, stopBits;
    bool xon, cts;
  };
  // Read from the cases, the values after the speed are data bits, parity (0 none, 1 odd, 2 even),
  // stop bits, and flow control (0 none, 1 XON/XOFF, 2 CTS, 3 both).
  const Case cases[] = {
      {{38400, 8, 0, 1, 0}, 38400, 8, NOPARITY, ONESTOPBIT, false, false},
      {{2400, 7, 2, 1, 1}, 2400, 7, EVENPARITY, ONESTOPBIT, true, false},
      {{115200, 8, 1, 2, 2}, 115200, 8, ODDPARITY, TWOSTOPBITS, false, true},
      {{19200, 8, 0, 1, 3}, 19200, 8, NOPARITY, ONESTOPBIT, true, true},
      // Speed 0 leaves the port's own speed and framing.
      {{0, 7, 2, 2, 0}, 9600, 8, NOPARITY, ONESTOPBIT, false, false},
  };
  for (const Case& c : cases) {
    // The starting DCB has 9600, 8N1 and every flow flag on, so each case shows which fields
    // ApplyCommSettings sets and which it clears.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fOutX = dcb.fInX = TRUE;
    dcb.fOutxCtsFlow = TRUE;
    ApplyCommSettings(dcb, c.settings);
    EXPECT_EQ(dcb.BaudRate, c.baud) << c.settings.speed;
    EXPECT_EQ(dcb.ByteSize, c.byteSize) << c.settings.speed;
    EXPECT_EQ(dcb.Parity, c.parity) << c.settings.speed;
    EXPECT_EQ(dcb.StopBits, c.stopBits) << c.settings.speed;
    EXPECT_EQ(static_cast<bool>(dcb.fOutX), c.xon) << c.settings.speed;
    EXPECT_EQ(static_cast<bool>(dcb.fInX), c.xon) << c.settings.speed;
    EXPECT_EQ(static_cast<bool>(dcb.fOutxCtsFlow), c.cts) << c.settings.speed;
    // RTS follows the CTS choice: handshake with CTS flow, otherwise held on; DTR is held on in
    // every case.
    EXPECT_EQ(dcb.fRtsControl, c.cts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE);
    EXPECT_EQ(dcb.fDtrControl, DTR_CONTROL_ENABLE);
    EXPECT_TRUE(dcb.fBinary);
  }
}

TEST(CommPort, APortThatIsNotThereSaysWhich) {
  std::string reason;
  // Port 250 is taken as absent; the reason must carry the port's name.
  EXPECT_EQ(CommPortTransport::Open(250, {}, reason), nullptr);
  EXPECT_NE(reason.find("COM250"), std::string::npos) << reason;
}

}  // namespace
}  // namespace quilltag
