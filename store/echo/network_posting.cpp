#include "store/echo/network_posting.h"

#include <optional>
#include <vector>

#include "platform/numeric.h"
#include "store/echo/entry_wrap.h"
#include "store/echo/ibol_body.h"
#include "store/echo/message_charset.h"
#include "store/echo/pipe_codes.h"
#include "store/echo/stored_message.h"
#include "store/wall_record.h"

namespace quilltag {
namespace {

constexpr std::string_view kOriginMark = " * Origin: ";
constexpr std::string_view kOldTo = "All";
constexpr std::string_view kOldSubject = "QuillTag wall";

MessageReading Reject(std::string problem) {
  MessageReading reading;
  reading.verdict = MessageVerdict::kRejected;
  reading.problem = std::move(problem);
  return reading;
}

MessageReading Ignore() {
  MessageReading reading;
  reading.verdict = MessageVerdict::kIgnored;
  return reading;
}

// The body's lines: ended by CR as stored messages have them, or by CR LF or LF alone as some
// writers and tossers leave them.
std::vector<std::string_view> BodyLines(std::string_view body) {
  std::vector<std::string_view> lines;
  while (!body.empty()) {
    size_t end = body.find_first_of("\r\n");
    lines.push_back(body.substr(0, end));
    if (end == std::string_view::npos) break;
    size_t next = end + 1;
    if (body[end] == '\r' && next < body.size() && body[next] == '\n') ++next;
    body.remove_prefix(next);
  }
  return lines;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// An origin line's board: the address in the brackets that close the line, and the name before.
struct Origin {
  FtnAddress address;
  std::string name;
};

std::optional<Origin> ReadOrigin(std::string_view line) {
  line.remove_prefix(kOriginMark.size());
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  if (line.empty() || line.back() != ')') return std::nullopt;
  size_t open = line.rfind('(');
  if (open == std::string_view::npos) return std::nullopt;
  auto address = ParseFtnAddress(line.substr(open + 1, line.size() - open - 2));
  if (!address) return std::nullopt;
  return Origin{*address, std::string(line.substr(0, open))};
}

// The board a MSGID's origin part names: "2:1/2", "2:1/2@fidonet", or "<n>.<area>@21:1/100" as
// some boards number their messages.
std::optional<FtnAddress> OriginPartBoard(std::string_view origin) {
  if (auto address = ParseFtnAddress(origin)) return address;
  size_t at = origin.find('@');
  if (at == std::string_view::npos) return std::nullopt;
  return ParseFtnAddress(origin.substr(at + 1));
}

// "2:1/2 1a2b3c4d": the board and a serial of one to eight hexadecimal digits.
bool ParseMsgid(std::string_view value, FtnAddress& board) {
  size_t blank = value.find(' ');
  if (blank == std::string_view::npos) return false;
  auto address = OriginPartBoard(value.substr(0, blank));
  std::string_view serial = value.substr(blank + 1);
  if (!address || serial.empty() || serial.size() > 8) return false;
  for (char c : serial) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  board = *address;
  return true;
}

// What the lines of a message hold, kludges and control lines set apart from its text.
struct MessageLines {
  std::string msgid;
  std::optional<std::string> tzutc;
  std::optional<Origin> origin;
  int msgids = 0;
  bool addressedToIbol = false;        // a control line names the oneliners' address
  std::vector<std::string_view> text;  // before the tear line
};

// A control line of one board package: byte 4 and a digit.
bool IsPackageControlLine(std::string_view line) {
  return line.size() >= 2 && line[0] == '\x04' && line[1] >= '0' && line[1] <= '9';
}

MessageLines SortLines(std::string_view body) {
  MessageLines lines;
  bool torn = false;
  for (std::string_view line : BodyLines(body)) {
    if (StartsWith(line, "\x01")) {
      if (StartsWith(line, "\x01MSGID: ")) {
        ++lines.msgids;
        lines.msgid = TrimBlanks(line.substr(8));
      } else if (StartsWith(line, "\x01TZUTC: ") && !lines.tzutc) {
        lines.tzutc = std::string(line.substr(8));
      }
      continue;
    }
    if (IsPackageControlLine(line)) {
      lines.addressedToIbol = lines.addressedToIbol || AddressesIbol(line.substr(2));
      continue;
    }
    if (StartsWith(line, kOriginMark)) {
      // The message's origin line is the last one: a writer may put one of its own in the body.
      if (std::optional<Origin> origin = ReadOrigin(line)) lines.origin = origin;
      continue;
    }
    if (StartsWith(line, "SEEN-BY:") || StartsWith(line, "AREA:")) continue;
    if (StartsWith(line, "---")) torn = true;
    if (!torn) lines.text.push_back(line);
  }
  return lines;
}

// The posting's time from the message's date and zone, never after now.
std::optional<int64_t> PostingTime(std::string_view date, const std::optional<std::string>& tzutc,
                                   int64_t now) {
  std::optional<CivilTime> local = ParseMessageDate(date);
  if (!local) return std::nullopt;
  std::optional<int> offset = tzutc ? ParseTzutc(*tzutc) : std::nullopt;
  if (!offset) return now;
  int64_t time = SecondsOf(*local) - int64_t{*offset} * 60;
  return time < now ? time : now;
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

std::string SignatureOfAuthor(std::string_view author) {
  return CleanField(PipeCodesToColorCodes(author), kSignatureBytes);
}

std::string SourceAsShown(std::string_view name) {
  std::string source = TrimBlanks(StripControls(name));
  if (source.size() > kIbolSourceBytes) source.resize(kIbolSourceBytes);
  return TrimTrailingBlanks(source);
}

MessageReading ReadNetworkPosting(std::string_view bytes, const FtnAddress& own, int64_t now) {
  std::string problem;
  std::optional<StoredMessage> message = DecodeStoredMessage(bytes, problem);
  if (!message) {
    MessageReading reading = Reject(problem);
    reading.cutShort = problem.starts_with("cut short");
    return reading;
  }
  if (NamesUtf8(message->body)) {
    message->body = Utf8TextToCp437(message->body);
    message->from = Utf8TextToCp437(message->from);
  }
  MessageLines lines = SortLines(message->body);
  const IbolMark mark = IbolMarkOf(message->to, message->subject, lines.addressedToIbol);
  const bool ibol = mark != IbolMark::kNone;
  if (!ibol && !(EqualIgnoringCase(TrimBlanks(message->to), kOldTo) &&
                 EqualIgnoringCase(TrimBlanks(message->subject), kOldSubject))) {
    return Ignore();
  }
  // A message marked by its subject alone is a oneliner only when it holds the fields.
  std::optional<IbolBody> body;
  if (ibol) {
    body = ReadIbolBody(lines.text);
    if (mark == IbolMark::kSubjectOnly &&
        (body->author.empty() || body->source.empty() || body->oneliners.empty())) {
      return Ignore();
    }
  }

  const std::string& msgid = lines.msgid;
  if (lines.msgids > 1) return Reject("two MSGID lines");
  if (lines.msgids == 0) return Reject("no MSGID");
  if (msgid.empty()) return Reject("an empty MSGID");
  if (msgid.size() > kMsgidBytes) {
    return Reject("a MSGID longer than " + std::to_string(kMsgidBytes) + " bytes");
  }
  for (unsigned char c : msgid) {
    if (c < 32 || c > 126) return Reject("a MSGID with control or non-ASCII bytes");
  }
  MessageReading reading;
  NetworkPosting& posting = reading.posting;
  if (!ParseMsgid(msgid, posting.board))
    return Reject("MSGID '" + CleanField(msgid, kMsgidBytes) + "' is not an address and a serial");
  posting.msgid = msgid;
  reading.namedBoard = FtnAddressText(posting.board);
  if (posting.board == own) {
    // The name on its origin line tells a message of another board using this board's address.
    if (lines.origin) posting.source = SourceAsShown(lines.origin->name);
    reading.verdict = MessageVerdict::kOwn;
    return reading;
  }
  // Refused from here on with the board the MSGID names.
  auto refuse = [&reading](std::string why) {
    reading.verdict = MessageVerdict::kRejected;
    reading.problem = std::move(why);
    return reading;
  };
  const std::string from = FtnAddressText(posting.board);
  if (!lines.origin) return refuse("message " + msgid + " has no origin line");
  if (!(lines.origin->address == posting.board)) {
    return refuse("forged: MSGID says " + from + ", the origin line " +
                  FtnAddressText(lines.origin->address));
  }
  std::optional<int64_t> time = PostingTime(message->date, lines.tzutc, now);
  if (!time) return refuse("message " + msgid + " has no valid date");
  posting.time = *time;

  if (ibol) {
    if (body->author.empty()) return refuse("oneliner " + msgid + " has no Author");
    if (body->source.empty()) return refuse("oneliner " + msgid + " has no Source");
    std::string joined;
    for (const std::string& part : body->oneliners) joined += (joined.empty() ? "" : " ") + part;
    posting.author = body->author;
    posting.source = body->source;
    posting.text = PipeCodesToColorCodes(joined);
  } else {
    std::optional<std::string_view> firstLine;
    for (std::string_view line : lines.text) {
      if (!firstLine) firstLine = line;
    }
    posting.text = firstLine ? CleanField(*firstLine, kTextBytes) : "";
    posting.author = CleanField(message->from, kIbolAuthorBytes);
    posting.source = SourceAsShown(lines.origin->name);
  }
  if (WallEntriesOf(posting).empty()) return refuse("message " + msgid + " has no text");
  if (posting.author.empty()) posting.author = "Anonymous";
  posting.sig =
      ibol ? SignatureOfAuthor(posting.author) : CleanField(posting.author, kSignatureBytes);
  reading.verdict = MessageVerdict::kTaken;
  return reading;
}

std::optional<FtnAddress> MsgidBoard(std::string_view msgid) {
  return OriginPartBoard(msgid.substr(0, msgid.find(' ')));
}

std::string NetworkPosterName(const NetworkPosting& posting) {
  return "network " + FtnAddressText(posting.board) + ", Author: " + posting.author +
         ", Source: " + posting.source;
}

std::vector<TimedEntry> WallEntriesOf(const NetworkPosting& posting) {
  std::vector<std::string> parts = WrapIntoEntries(posting.text, kTextBytes, kEntriesPerPosting);
  std::vector<TimedEntry> entries;
  for (size_t k = 0; k < parts.size(); ++k) {
    std::string key = posting.msgid;
    if (parts.size() > 1) key += "#" + std::to_string(k + 1);
    entries.push_back({posting.time, key, posting.sig, std::move(parts[k]), posting.source});
  }
  return entries;
}

}  // namespace quilltag
