#include "platform/windows/handle_transport.h"

#include <winsock2.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>

namespace quilltag {

// A file handle's input, read by a thread of its own: ReadFile blocks, and the door's wait must
// not. The thread reads only while the buffer has room, so a caller who floods the link is held
// back by the link itself.
struct HandleTransport::FileReader {
  static constexpr size_t kRoom = 65536;
  std::mutex mutex;
  std::condition_variable roomMade;
  std::string buffer;
  bool ended = false;
  bool stopping = false;
  HANDLE file = nullptr;
  HANDLE event = nullptr;
  HANDLE thread = nullptr;

  static DWORD WINAPI Run(void* self) {
    static_cast<FileReader*>(self)->ReadUntilEnd();
    return 0;
  }

  void ReadUntilEnd() {
    char chunk[4096];
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        roomMade.wait(lock, [this] { return stopping || buffer.size() < kRoom; });
        if (stopping) return;
      }
      DWORD got = 0;
      BOOL read = ReadFile(file, chunk, sizeof chunk, &got, nullptr);
      std::lock_guard<std::mutex> lock(mutex);
      if (!read || got == 0) {
        // A pipe's other end gone, a socket closed or failed: the link has ended.
        ended = true;
        SetEvent(event);
        return;
      }
      buffer.append(chunk, got);
      SetEvent(event);
    }
  }
};

namespace {

HANDLE Event(void* event) {
  return static_cast<HANDLE>(event);
}

bool WinsockReady() {
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

}  // namespace

HandleTransport::HandleTransport(uintptr_t input, uintptr_t output)
    : handle_(input), output_(output), ownsHandles_(false) {
  event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  StartReader();
}

HandleTransport::HandleTransport(uintptr_t handle) : handle_(handle), output_(handle) {
  event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Asking Winsock to signal the event is itself the test: it fails with WSAENOTSOCK for what it
  // does not take as a socket.
  if (WinsockReady() &&
      WSAEventSelect(static_cast<SOCKET>(handle_), Event(event_), FD_READ | FD_CLOSE) == 0) {
    throughWinsock_ = true;
    return;
  }
  StartReader();
}

void HandleTransport::StartReader() {
  reader_ = std::make_unique<FileReader>();
  reader_->file = reinterpret_cast<HANDLE>(handle_);
  reader_->event = Event(event_);
  reader_->thread = CreateThread(nullptr, 0, &FileReader::Run, reader_.get(), 0, nullptr);
  if (reader_->thread == nullptr) {
    ended_ = true;
    SetEvent(Event(event_));
  }
}

HandleTransport::~HandleTransport() {
  Close();
}

Transfer HandleTransport::ReadSome(char* buffer, size_t size) {
  if (ended_) return {0, true};
  if (throughWinsock_) {
    ResetEvent(Event(event_));
    int want = static_cast<int>(std::min<size_t>(size, 1 << 20));
    int got = recv(static_cast<SOCKET>(handle_), buffer, want, 0);
    if (got > 0) {
      // More may be waiting: the event stays set until a read finds nothing.
      SetEvent(Event(event_));
      return {static_cast<size_t>(got), false};
    }
    if (got == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return {};
    ended_ = true;
    SetEvent(Event(event_));
    return {0, true};
  }
  std::lock_guard<std::mutex> lock(reader_->mutex);
  size_t taken = std::min(size, reader_->buffer.size());
  std::copy_n(reader_->buffer.data(), taken, buffer);
  reader_->buffer.erase(0, taken);
  if (reader_->buffer.empty() && !reader_->ended) ResetEvent(Event(event_));
  reader_->roomMade.notify_one();
  if (taken == 0 && reader_->ended) {
    ended_ = true;
    return {0, true};
  }
  return {taken, false};
}

Transfer HandleTransport::WriteSome(const char* data, size_t size) {
  if (ended_) return {0, true};
  DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1 << 16));
  if (throughWinsock_) {
    int put = send(static_cast<SOCKET>(handle_), data, static_cast<int>(want), 0);
    if (put >= 0) return {static_cast<size_t>(put), false};
    int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) return {};
    if (error != WSAENOTSOCK) {
      ended_ = true;
      return {0, true};
    }
    // A handle whose reading Winsock does but whose writing it refuses: written as a file.
  }
  DWORD put = 0;
  if (!WriteFile(reinterpret_cast<HANDLE>(output_), data, want, &put, nullptr)) {
    ended_ = true;
    return {0, true};
  }
  return {put, false};
}

void HandleTransport::Close() {
  if (reader_) {
    {
      std::lock_guard<std::mutex> lock(reader_->mutex);
      reader_->stopping = true;
    }
    reader_->roomMade.notify_one();
    if (reader_->thread != nullptr) {
      // A read that blocks in the thread is called off until the thread has ended.
      while (WaitForSingleObject(reader_->thread, 50) == WAIT_TIMEOUT) {
        CancelSynchronousIo(reader_->thread);
      }
      CloseHandle(reader_->thread);
    }
    reader_.reset();
  }
  if (handle_ != 0 && ownsHandles_) {
    if (throughWinsock_) {
      WSAEventSelect(static_cast<SOCKET>(handle_), nullptr, 0);
      closesocket(static_cast<SOCKET>(handle_));
    } else {
      CloseHandle(reinterpret_cast<HANDLE>(handle_));
    }
    handle_ = 0;
  }
  if (event_ != nullptr) CloseHandle(Event(event_));
  event_ = nullptr;
}

void* HandleTransport::InputEvent() const {
  return event_;
}

}  // namespace quilltag
