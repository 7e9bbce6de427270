#include "wall/echo/network_posting.h"

#include <vector>

#include "session/numeric.h"
#include "wall/echo/stored_message.h"
#include "wall/wall_record.h"

namespace quilltag {
namespace {

constexpr int64_t kFutureAllowance = 24 * 3600;
constexpr std::string_view kOriginMark = " * Origin: ";

MessageReading Reject(std::string problem) {
  MessageReading reading;
  reading.verdict = MessageVerdict::kRejected;
  reading.problem = std::move(problem);
  return reading;
}

std::vector<std::string_view> BodyLines(std::string_view body) {
  std::vector<std::string_view> lines;
  while (!body.empty()) {
    size_t end = body.find('\r');
    std::string_view line = body.substr(0, end);
    // Some tossers store CR LF; the LF is not part of the next line.
    if (!line.empty() && line.front() == '\n') line.remove_prefix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
  }
  return lines;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The address in brackets at the end of an origin line.
std::optional<FtnAddress> OriginAddress(std::string_view line) {
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  if (line.empty() || line.back() != ')') return std::nullopt;
  size_t open = line.rfind('(');
  if (open == std::string_view::npos) return std::nullopt;
  return ParseFtnAddress(line.substr(open + 1, line.size() - open - 2));
}

// The board's name on an origin line: the text before the address in brackets.
std::string OriginName(std::string_view line) {
  line.remove_prefix(kOriginMark.size());
  size_t open = line.rfind('(');
  return TrimBlanks(line.substr(0, open));
}

// "2:1/2 1a2b3c4d": the board's address and a serial of one to eight hexadecimal digits.
bool ParseMsgid(std::string_view value, FtnAddress& board) {
  size_t blank = value.find(' ');
  if (blank == std::string_view::npos) return false;
  auto address = ParseFtnAddress(value.substr(0, blank));
  std::string_view serial = value.substr(blank + 1);
  if (!address || serial.empty() || serial.size() > 8) return false;
  for (char c : serial) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  board = *address;
  return true;
}

}  // namespace

std::string CleanField(std::string_view text, size_t width) {
  std::string field(text.substr(0, width));
  for (char& c : field) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = ' ';
  }
  return TrimTrailingBlanks(field);
}

MessageReading ReadNetworkPosting(std::string_view bytes, const FtnAddress& own, int64_t now) {
  std::string problem;
  std::optional<StoredMessage> message = DecodeStoredMessage(bytes, problem);
  if (!message) {
    MessageReading reading = Reject(problem);
    reading.cutShort = problem.starts_with("cut short");
    return reading;
  }

  std::string msgid;
  std::optional<FtnAddress> origin;
  std::string originName;
  std::optional<std::string_view> firstLine;
  for (std::string_view line : BodyLines(message->body)) {
    if (StartsWith(line, "\x01")) {
      if (StartsWith(line, "\x01MSGID: ")) {
        if (!msgid.empty()) return Reject("two MSGID lines");
        msgid = TrimBlanks(line.substr(8));
        if (msgid.empty()) return Reject("an empty MSGID");
      }
      continue;
    }
    if (StartsWith(line, kOriginMark)) {
      origin = OriginAddress(line);
      originName = OriginName(line);
      continue;
    }
    if (StartsWith(line, "SEEN-BY:") || StartsWith(line, "AREA:")) continue;
    if (!firstLine && !StartsWith(line, "---")) firstLine = line;
  }
  if (msgid.empty()) return Reject("no MSGID");
  if (msgid.size() > 40) return Reject("a MSGID longer than 40 bytes");
  for (unsigned char c : msgid) {
    if (c < 32 || c > 126) return Reject("a MSGID with control or non-ASCII bytes");
  }
  MessageReading reading;
  if (!ParseMsgid(msgid, reading.posting.board))
    return Reject("MSGID '" + CleanField(msgid, 40) + "' is not an address and a serial");
  reading.posting.msgid = msgid;
  reading.posting.author = CleanField(message->from, 36);
  reading.posting.source = CleanField(originName, 80);
  if (reading.posting.board == own) {
    reading.verdict = MessageVerdict::kOwn;
    return reading;
  }
  const std::string from = FtnAddressText(reading.posting.board);
  if (!origin) return Reject("message " + msgid + " has no origin line");
  if (!(*origin == reading.posting.board)) {
    return Reject("forged: MSGID says " + from + ", the origin line " + FtnAddressText(*origin));
  }
  std::optional<CivilTime> date = ParseMessageDate(message->date);
  if (!date) return Reject("message " + msgid + " has no valid date");
  reading.posting.time = SecondsOf(*date);
  if (reading.posting.time > now + kFutureAllowance) {
    return Reject("forged: message " + msgid + " is dated " + CleanField(message->date, 20) +
                  ", ahead of this board's clock");
  }
  reading.posting.text = firstLine ? CleanField(*firstLine, kTextBytes) : "";
  if (reading.posting.text.empty()) return Reject("message " + msgid + " has no text");
  reading.posting.sig = CleanField(message->from, kSignatureBytes);
  if (reading.posting.sig.empty()) reading.posting.sig = "Anonymous";
  reading.verdict = MessageVerdict::kTaken;
  return reading;
}

}  // namespace quilltag
