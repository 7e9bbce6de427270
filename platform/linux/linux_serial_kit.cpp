#include "platform/linux/linux_serial_kit.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "platform/failure.h"
#include "platform/linux/socket_transport.h"
#include "platform/linux/stdio_transport.h"
#include "platform/utf8_pieces.h"

namespace quilltag {
namespace {

constexpr int16_t kDriverAnswered = 6484;
constexpr size_t kFlushAt = 8192;          // output held back before it is written anyway
constexpr size_t kMaxPending = 64 * 1024;  // decoded input held before the rest waits in the kernel
constexpr uint64_t kForever = UINT64_MAX;
constexpr int kMaxDropReads = 64;  // reads of type-ahead to drop in one go
// At close, output still waiting is given up once the caller has taken nothing for this long,
// and in any case after the longer time, so that a session due to end ends at once.
constexpr double kCloseQuietSeconds = 0.25;
constexpr double kCloseMostSeconds = 2.0;

bool FossilRate(int32_t speed) {
  for (int32_t rate : {0, 300, 1200, 2400, 4800, 9600, 19200, 38400}) {
    if (speed == rate) return true;
  }
  return false;
}

double CoarseSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string DevicePath(int16_t port) {
  const char* named = std::getenv("QUILLTAG_DEVICE");
  return named != nullptr && *named != '\0' ? std::string(named)
                                            : "/dev/ttyS" + std::to_string(port - 1);
}

bool NoSuchDevice(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

LinuxSerialKit::LinuxSerialKit() : transport_(std::make_unique<LocalTransport>()) {}

LinuxSerialKit::~LinuxSerialKit() {
  SerialClose();
}

void LinuxSerialKit::Reset() {
  mode_ = Mode::kLocal;
  transport_ = std::make_unique<LocalTransport>();
  watchesLine_ = false;
  watch_ = lost_ = inputEnded_ = stalled_ = false;
  filter_.reset();
  pending_.clear();
  readPos_ = 0;
  rawArrived_ = decodedArrived_ = outGone_ = promptStart_ = answerRaw_ = answerDecoded_ = 0;
  promptWritten_ = false;
  dropRawBefore_ = 0;
  std::string().swap(out_);
}

void LinuxSerialKit::SerialOpen(int16_t port, int16_t& irqOrStatus, int16_t dataBits,
                                int16_t parityCode, int16_t stopBits, int32_t portSpeed,
                                int16_t flowControl, int16_t useFossil) {
  SerialClose();
  // A local session's terminal is the sysop's; so is it when the caller is on a device or socket.
  if ((port <= 0 || useFossil != 3) && onCallerElsewhere_) onCallerElsewhere_();
  if (port <= 0) return;  // a local session
  std::unique_ptr<Transport> opened =
      OpenTransport(port, portSpeed, dataBits, parityCode, stopBits, flowControl, useFossil);
  if (opened == nullptr) {
    irqOrStatus = 0;
    return;
  }
  transport_ = std::move(opened);
  watchesLine_ = transport_->WatchesCarrierLine();
  if (useFossil != 0) irqOrStatus = kDriverAnswered;
}

std::unique_ptr<Transport> LinuxSerialKit::OpenTransport(int16_t port, int32_t speed, int dataBits,
                                                         int parityCode, int stopBits,
                                                         int flowControl, int16_t useFossil) {
  switch (useFossil) {
    case 2: {
      auto socket = SocketTransport::Open(port);
      mode_ = Mode::kSocket;
      filter_.emplace(true);
      return socket;
    }
    case 4: {
      auto socket = SocketTransport::Open(port);
      mode_ = Mode::kRawSocket;
      filter_.emplace(false);
      return socket;
    }
    case 3: {
      if (onStdioCaller_) onStdioCaller_();
      auto stdio = std::make_unique<StdioTransport>(stdioIn_, stdioOut_);
      mode_ = Mode::kStdio;
      filter_.emplace(false);
      return stdio;
    }
    default: {
      bool driver = useFossil != 0;
      // A rate no driver can be set to is refused before the device is touched.
      if (driver && !FossilRate(speed)) return nullptr;
      std::string path = DevicePath(port);
      // Through a driver (mode 1), a port with no device behind it is a port no driver answers
      // for: the door's FOSSIL notice, not a failed step.
      if (useFossil == 1 && NoSuchDevice(path)) return nullptr;
      auto device = DeviceTransport::Open(
          path, LineSettings{speed, dataBits, parityCode, stopBits, flowControl});
      if (device == nullptr && !driver) throw DoorFailure("not a serial device: " + path);
      if (device != nullptr) mode_ = Mode::kDevice;
      return device;
    }
  }
}

void LinuxSerialKit::SerialClose() {
  DrainBeforeClose();
  transport_->Close();
  Reset();
}

void LinuxSerialKit::DrainBeforeClose() {
  double start = CoarseSeconds();
  for (;;) {
    Flush();
    if (out_.empty() || lost_) break;
    if (signals_ != nullptr && (signals_->hangup != 0 || signals_->terminate != 0)) break;
    // A caller who has taken nothing for a while (already before the close) gets no more time.
    double until = std::min(lastTakenReal_ + kCloseQuietSeconds, start + kCloseMostSeconds);
    double now = CoarseSeconds();
    if (now >= until) break;
    pollfd p{transport_->WriteFd(), POLLOUT, 0};
    poll(&p, 1, static_cast<int>((until - now) * 1000.0) + 1);
  }
  DiscardOutput();
}

double LinuxSerialKit::Now() {
  return clock_ != nullptr ? clock_->MonotonicSeconds() : CoarseSeconds();
}

void LinuxSerialKit::NoteLinkKind(int16_t useFossil) {
  // On the stdio link the terminal is the caller's, whatever port the drop file gives.
  if (useFossil == 3) {
    if (onStdioCaller_) onStdioCaller_();
  } else if (onCallerElsewhere_) {
    onCallerElsewhere_();
  }
}

bool LinuxSerialKit::IsLinkDescriptor(int fd) const {
  if (fd < 0) return false;
  struct stat asked {};
  if (fstat(fd, &asked) != 0) return false;
  for (int linkFd : {transport_->ReadFd(), transport_->WriteFd()}) {
    struct stat st {};
    if (linkFd >= 0 && fstat(linkFd, &st) == 0 && st.st_dev == asked.st_dev &&
        st.st_ino == asked.st_ino) {
      return true;
    }
  }
  return false;
}

bool LinuxSerialKit::CheckCarrier(bool hangup) {
  if ((hangup || watchesLine_) && transport_->CarrierLost(hangup)) {
    lost_ = true;
    return true;
  }
  if (out_.empty() || !TimeMayHaveMoved()) return false;
  if (clock_ != nullptr) stallCheckedAt_ = clock_->TimeMoves();
  if (Now() - lastTaken_ >= kStallSeconds) {
    // The caller has taken nothing for the stall limit: a lost carrier, and what waits for them
    // is dropped, as is everything sent from now on.
    stalled_ = lost_ = true;
    DiscardOutput();
  }
  return lost_;
}

void LinuxSerialKit::EndOfInput() {
  inputEnded_ = true;
  lost_ = true;
}

int LinuxSerialKit::PollFd() const {
  return inputEnded_ ? -1 : transport_->ReadFd();
}

int LinuxSerialKit::PollOutFd() const {
  return out_.empty() ? -1 : transport_->WriteFd();
}

void LinuxSerialKit::OnPollHangup() {
  quietUntil_ = 0;
  Pump();  // what arrived before the hang-up is still the caller's
  EndOfInput();
}

void LinuxSerialKit::Pump() {
  if (inputEnded_) return;
  if (quietUntil_ != 0 && clock_ != nullptr && clock_->TimeMoves() == quietUntil_) return;
  if (readPos_ == pending_.size()) {
    pending_.clear();
    readPos_ = 0;
  }
  char buffer[4096];
  std::string dropped;
  // Type-ahead is read and dropped in reads that stop at its end; bounded, so that a caller
  // who never stops sending cannot hold the door here.
  int dropReads = 0;
  while (pending_.size() - readPos_ < kMaxPending) {
    bool dropping = rawArrived_ < dropRawBefore_;
    size_t want = sizeof buffer;
    if (dropping) {
      if (++dropReads > kMaxDropReads) return;
      want = static_cast<size_t>(std::min<uint64_t>(want, dropRawBefore_ - rawArrived_));
    }
    // A read stops where the prompt began to go out, so that what came before it is told apart.
    bool beforePrompt = promptWritten_ && rawArrived_ < answerRaw_;
    if (beforePrompt) {
      want = static_cast<size_t>(std::min<uint64_t>(want, answerRaw_ - rawArrived_));
    }
    Transfer got = transport_->ReadSome(buffer, want);
    if (got.ended) {
      EndOfInput();  // end of input, a hung-up terminal (EIO) or a failed socket
      return;
    }
    if (got.bytes == 0) return;
    rawArrived_ += got.bytes;
    std::string_view bytes(buffer, got.bytes);
    // Dropped bytes still pass the telnet filter, which must see every byte to stay in step.
    std::string& into = dropping ? dropped : pending_;
    size_t before = into.size();
    if (filter_) {
      filter_->Decode(bytes, into);
    } else {
      into.append(bytes);
    }
    if (dropping) {
      dropped.clear();
    } else {
      decodedArrived_ += pending_.size() - before;
    }
    if (beforePrompt) answerDecoded_ = decodedArrived_;
    if (got.bytes < want) return;
  }
}

uint64_t LinuxSerialKit::InputWaitingInSystem() const {
  int waiting = 0;
  int fd = transport_->ReadFd();
  if (fd < 0 || inputEnded_ || ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
  return static_cast<uint64_t>(waiting);
}

void LinuxSerialKit::DropTypeAhead() {
  if (!promptWritten_) {
    // Nothing of the prompt has gone out: nothing received until it begins to is an answer.
    SerialFlushInput();
    if (!out_.empty()) dropRawBefore_ = kForever;
    return;
  }
  // The prompt began to go out (a link that writes when its buffer fills may send it before the
  // editor starts): what arrived before that is type-ahead, whether read already or still
  // waiting in the system; what came after it is the answer, however soon it came.
  uint64_t firstPending = decodedArrived_ - (pending_.size() - readPos_);
  if (answerDecoded_ > firstPending) {
    readPos_ += static_cast<size_t>(
        std::min<uint64_t>(answerDecoded_ - firstPending, pending_.size() - readPos_));
  }
  dropRawBefore_ = std::max(dropRawBefore_, answerRaw_);
}

void LinuxSerialKit::DiscardOutput() {
  outGone_ += out_.size();
  std::string().swap(out_);
}

int LinuxSerialKit::SerialCharsWaiting() {
  if (!HasBufferedInput()) Pump();
  return HasBufferedInput() ? 1 : 0;
}

int LinuxSerialKit::SerialReadChar() {
  if (!HasBufferedInput()) Pump();
  if (!HasBufferedInput()) return 0;
  // What the door sends from now on answers this byte: the next prompt begins here.
  promptStart_ = outGone_ + out_.size();
  promptWritten_ = false;
  return static_cast<uint8_t>(pending_[readPos_++]);
}

void LinuxSerialKit::SerialFlushInput() {
  // Bounded, so that a caller who never stops sending cannot hold the door here.
  for (int rounds = 0; rounds < 64; ++rounds) {
    pending_.clear();
    readPos_ = 0;
    Pump();
    if (pending_.empty()) return;
  }
  pending_.clear();
  readPos_ = 0;
}

void LinuxSerialKit::SerialSendString(std::string_view text) {
  if (text.empty() || stalled_) return;
  if (watch_ && LostNow()) return;
  if (out_.empty()) {
    lastTaken_ = Now();  // the stall limit counts from here
    lastTakenReal_ = CoarseSeconds();
  }
  if (filter_) {
    filter_->Encode(text, out_);
  } else {
    out_.append(text);
  }
  if (out_.size() >= kFlushAt) Flush();
}

void LinuxSerialKit::Flush() {
  if (out_.empty()) return;
  // Where the input stands as this write begins, while no prompt has gone out since the last
  // key was read: what has arrived so far is type-ahead to a prompt it carries.
  uint64_t rawNow = promptWritten_ ? 0 : rawArrived_ + InputWaitingInSystem();
  size_t done = 0;
  while (done < out_.size() && !(watch_ && LostNow())) {
    std::string_view rest(out_.data() + done, out_.size() - done);
    size_t piece = utf8Pieces_ ? Utf8PieceLength(rest) : rest.size();
    Transfer put = transport_->WriteSome(rest.data(), piece);
    if (put.ended) {
      lost_ = true;  // EPIPE, EIO, ECONNRESET, ...: the caller is gone
      break;
    }
    if (put.bytes == 0) break;  // the rest waits for room
    done += put.bytes;
  }
  if (lost_) {
    DiscardOutput();
    return;
  }
  if (done > 0) {
    lastTaken_ = Now();
    lastTakenReal_ = CoarseSeconds();
    out_.erase(0, done);
    outGone_ += done;
    if (!promptWritten_ && outGone_ > promptStart_) {
      // The first write carrying any of the prompt: the caller may answer from now on.
      promptWritten_ = true;
      answerRaw_ = rawNow;
      answerDecoded_ = decodedArrived_;
      if (dropRawBefore_ == kForever) dropRawBefore_ = rawNow;
    }
  }
}

}  // namespace quilltag
