#include "platform/windows/handle_transport.h"

#include <gtest/gtest.h>
#include <winsock2.h>

#include <string>

namespace quilltag {
namespace {

// Generous: what is waited for is already on its way; the bound only keeps a broken wait from
// hanging the run.
constexpr DWORD kPatienceMs = 60000;

// Reads from the transport until want bytes came or the link ended, waiting on its event.
std::string ReadFromLink(HandleTransport& link, size_t want, bool& ended) {
  std::string got;
  ended = false;
  while (got.size() < want && !ended) {
    char buffer[256];
    Transfer transfer = link.ReadSome(buffer, sizeof buffer);
    got.append(buffer, transfer.bytes);
    ended = transfer.ended;
    if (transfer.bytes == 0 && !ended) {
      EXPECT_EQ(WaitForSingleObject(static_cast<HANDLE>(link.InputEvent()), kPatienceMs),
                WAIT_OBJECT_0);
    }
  }
  return got;
}

TEST(HandleTransport, ASocketIsDrivenThroughWinsock) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  int length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  SOCKET caller = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  SOCKET door = accept(listener, nullptr, nullptr);
  ASSERT_NE(door, INVALID_SOCKET);
  closesocket(listener);

  HandleTransport link(static_cast<uintptr_t>(door));
  EXPECT_TRUE(link.ThroughWinsock());
  char nothing[8];
  Transfer idle = link.ReadSome(nothing, sizeof nothing);
  EXPECT_EQ(idle.bytes, 0u);
  EXPECT_FALSE(idle.ended);

  ASSERT_EQ(send(caller, "hello\r\n", 7, 0), 7);
  bool ended = false;
  EXPECT_EQ(ReadFromLink(link, 7, ended), "hello\r\n");
  EXPECT_FALSE(ended);

  Transfer sent = link.WriteSome("wall", 4);
  EXPECT_EQ(sent.bytes, 4u);
  char received[8] = {};
  EXPECT_EQ(recv(caller, received, sizeof received, 0), 4);
  EXPECT_EQ(std::string(received, 4), "wall");

  closesocket(caller);
  ReadFromLink(link, 1, ended);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(link.CarrierLost(false));
  link.Close();
}

// A pipe in place of a socket (a BBS's SSH caller): Winsock refuses it, and it is read and
// written as a file handle.
TEST(HandleTransport, APipeWinsockRefusesIsReadAndWrittenAsAFile) {
  std::wstring name = L"\\\\.\\pipe\\quilltag-link-" + std::to_wstring(GetCurrentProcessId());
  HANDLE door =
      CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(door, INVALID_HANDLE_VALUE);
  HANDLE caller = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(caller, INVALID_HANDLE_VALUE);

  HandleTransport link(reinterpret_cast<uintptr_t>(door));
  EXPECT_FALSE(link.ThroughWinsock());
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(caller, "typed", 5, &put, nullptr));
  bool ended = false;
  EXPECT_EQ(ReadFromLink(link, 5, ended), "typed");

  EXPECT_EQ(link.WriteSome("shown", 5).bytes, 5u);
  char received[8] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(caller, received, sizeof received, &got, nullptr));
  EXPECT_EQ(std::string(received, got), "shown");

  CloseHandle(caller);
  ReadFromLink(link, 1, ended);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(link.WriteSome("late", 4).ended || link.CarrierLost(false));
  link.Close();
}

// Closing the link while its reader waits for input that never comes ends at once.
TEST(HandleTransport, ClosingWhileTheReaderWaitsEnds) {
  std::wstring name = L"\\\\.\\pipe\\quilltag-idle-" + std::to_wstring(GetCurrentProcessId());
  HANDLE door = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                 4096, 4096, 0, nullptr);
  ASSERT_NE(door, INVALID_HANDLE_VALUE);
  HANDLE caller = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(caller, INVALID_HANDLE_VALUE);
  HandleTransport link(reinterpret_cast<uintptr_t>(door));
  link.Close();
  EXPECT_EQ(link.InputEvent(), nullptr);
  CloseHandle(caller);
}

}  // namespace
}  // namespace quilltag

namespace quilltag {
namespace {

// Standard input and output as a BBS gives them for link kind 3: two pipes.
TEST(HandleTransport, StandardInputAndOutputAreTwoPipes) {
  HANDLE inRead, inWrite, outRead, outWrite;
  ASSERT_TRUE(CreatePipe(&inRead, &inWrite, nullptr, 0));
  ASSERT_TRUE(CreatePipe(&outRead, &outWrite, nullptr, 0));
  {
    HandleTransport link(reinterpret_cast<uintptr_t>(inRead),
                         reinterpret_cast<uintptr_t>(outWrite));
    EXPECT_FALSE(link.ThroughWinsock());
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(inWrite, "keys", 4, &put, nullptr));
    bool ended = false;
    EXPECT_EQ(ReadFromLink(link, 4, ended), "keys");
    EXPECT_EQ(link.WriteSome("screen", 6).bytes, 6u);
    char received[8] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(outRead, received, sizeof received, &got, nullptr));
    EXPECT_EQ(std::string(received, got), "screen");
    CloseHandle(inWrite);
    ReadFromLink(link, 1, ended);
    EXPECT_TRUE(ended);
  }
  // The process's own handles stay open after the link's end.
  DWORD flags = 0;
  EXPECT_TRUE(GetHandleInformation(outWrite, &flags));
  CloseHandle(inRead);
  CloseHandle(outRead);
  CloseHandle(outWrite);
}

}  // namespace
}  // namespace quilltag
