#include "store/history_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/numeric.h"
#include "store/caller_match.h"

namespace quilltag {
namespace {

// The longest poster, author, board name, address and MSGID kept.
constexpr size_t kNameCap = 128;
// Numbers the door could never have given (a file edited by hand) are not read.
constexpr uint64_t kMostNumber = 1'000'000'000'000'000;

std::string Escaped(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (char c : field) {
    unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 32 || byte == 127) {
          char code[8];
          std::snprintf(code, sizeof code, "\\x%02x", byte);
          out += code;
        } else {
          out += c;
        }
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The field's bytes, or nothing when an escape is broken.
std::optional<std::string> Unescaped(std::string_view field, size_t cap) {
  std::string out;
  for (size_t i = 0; i < field.size() && out.size() < cap; ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    if (++i == field.size()) return std::nullopt;
    switch (field[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'x': {
        if (i + 2 >= field.size()) return std::nullopt;
        int high = HexDigit(field[i + 1]);
        int low = HexDigit(field[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

template <typename Number>
bool ReadNumber(std::string_view text, Number& value, int base = 10) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

std::string LineFields(const HistoryLine& line) {
  std::string out = std::to_string(line.number) + '\t' + std::to_string(line.posted) + '\t' +
                    std::to_string(line.removal) + '\t' + std::to_string(line.removedAt);
  for (const std::string* field : {&line.sig, &line.text, &line.poster}) {
    out += '\t' + Escaped(*field);
  }
  out += '\t' + Escaped(line.board ? line.board->name : "");
  out += '\t' + Escaped(line.board ? line.board->address : "");
  out += '\t' + Escaped(line.author);
  out += '\t' + Escaped(line.msgid);
  return out;
}

// The longest text a hook record keeps: a network message wrapped over several wall lines.
constexpr size_t kHookTextCap = 1024;

std::string HookFields(const HistoryLine& hook) {
  return std::to_string(hook.posted) + '\t' + Escaped(hook.sig) + '\t' + Escaped(hook.text) + '\t' +
         Escaped(hook.board ? hook.board->name : "") + '\t' +
         Escaped(hook.board ? hook.board->address : "");
}

std::optional<HistoryLine> ReadHook(const std::vector<std::string_view>& fields) {
  if (fields.size() != 6) return std::nullopt;
  HistoryLine hook;
  if (!ReadNumber(fields[1], hook.posted)) return std::nullopt;
  std::optional<std::string> sig = Unescaped(fields[2], kSignatureBytes);
  std::optional<std::string> text = Unescaped(fields[3], kHookTextCap);
  std::optional<std::string> boardName = Unescaped(fields[4], kNameCap);
  std::optional<std::string> boardAddress = Unescaped(fields[5], kNameCap);
  if (!sig || !text || !boardName || !boardAddress) return std::nullopt;
  hook.sig = std::move(*sig);
  hook.text = std::move(*text);
  if (!boardAddress->empty()) hook.board = HistoryBoard{std::move(*boardName), *boardAddress};
  return hook;
}

// A line record's fields after its kind; nothing when they do not read as one.
std::optional<HistoryLine> ReadLine(const std::vector<std::string_view>& fields) {
  if (fields.size() != 12) return std::nullopt;
  HistoryLine line;
  if (!ReadNumber(fields[1], line.number) || line.number == 0 || line.number > kMostNumber ||
      !ReadNumber(fields[2], line.posted) || !ReadNumber(fields[3], line.removal) ||
      line.removal > kMostNumber || !ReadNumber(fields[4], line.removedAt)) {
    return std::nullopt;
  }
  std::optional<std::string> sig = Unescaped(fields[5], kSignatureBytes);
  std::optional<std::string> text = Unescaped(fields[6], kTextBytes);
  std::optional<std::string> poster = Unescaped(fields[7], kCallerNameCap);
  std::optional<std::string> boardName = Unescaped(fields[8], kNameCap);
  std::optional<std::string> boardAddress = Unescaped(fields[9], kNameCap);
  std::optional<std::string> author = Unescaped(fields[10], kNameCap);
  std::optional<std::string> msgid = Unescaped(fields[11], kNameCap);
  if (!sig || !text || !poster || !boardName || !boardAddress || !author || !msgid) {
    return std::nullopt;
  }
  // The wall's own form: what the wall file could not hold is not a wall line.
  line.sig = TrimTrailingBlanks(*sig);
  line.text = TrimTrailingBlanks(*text);
  line.poster = std::move(*poster);
  if (!boardAddress->empty()) line.board = HistoryBoard{std::move(*boardName), *boardAddress};
  line.author = std::move(*author);
  line.msgid = std::move(*msgid);
  return line;
}

}  // namespace

namespace {

std::string StepRecords(const HistoryStep& step) {
  std::string out;
  for (const HistoryLine& line : step.added) out += "add\t" + LineFields(line) + "\n";
  for (const HistoryStep::Mark& mark : step.marks) {
    out += "mark\t" + std::to_string(mark.number) + '\t' + std::to_string(mark.removal) + '\t' +
           std::to_string(mark.at) + "\n";
  }
  for (const HistoryLine& hook : step.hooks) out += "hook\t" + HookFields(hook) + "\n";
  return out;
}

std::string Digests(const HistoryStep& step) {
  char digests[48];
  std::snprintf(digests, sizeof digests, "%016llx\t%016llx",
                static_cast<unsigned long long>(step.before),
                static_cast<unsigned long long>(step.after));
  return digests;
}

// FNV-1a over an appended step's records, as its done record gives it.
std::string RecordsDigest(std::string_view records) {
  uint64_t hash = 1469598103934665603ULL;
  for (char c : records) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace

std::string EncodeAppendedStep(const HistoryStep& step) {
  std::string records = "then\t" + Digests(step) + "\n" + StepRecords(step);
  return records + "done\t" + RecordsDigest(records) + "\n";
}

std::string EncodeHistory(const History& history, int wallNumber) {
  std::string out = "# QuillTag: the lines that stood on Wall." + TrimmedNumberText(wallNumber) +
                    ", oldest first; written by the door under the wall's lock.\n";
  out += "next\t" + std::to_string(history.next) + "\n";
  for (const HistoryLine& line : history.lines) out += "line\t" + LineFields(line) + "\n";
  if (history.step) out += "step\t" + Digests(*history.step) + "\n" + StepRecords(*history.step);
  return out;
}

History DecodeHistory(std::string_view text, bool withLines) {
  History history;
  uint64_t highest = 0;
  auto noteNumber = [&](uint64_t number) { highest = std::max(highest, number); };
  const std::string_view whole = text;
  // An appended step being read, and where its records begin in the text.
  std::optional<HistoryStep> open;
  size_t openAt = 0;
  bool torn = false;
  while (!text.empty() && !torn) {
    const size_t at = whole.size() - text.size();
    size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      // A last record without its line end: an append cut short (a whole file always ends so).
      if (open || history.appendedSteps > 0) break;
    }
    std::string_view record = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!open && history.appendedSteps == 0) history.wholeBytes = whole.size() - text.size();
    std::optional<HistoryStep>& target = open ? open : history.step;
    if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
    if (record.empty() || record.front() == '#') continue;
    if (!withLines && !history.step && record.substr(0, 5) == "line\t") {
      // Only the number and the removal: the first fields, split without keeping the rest.
      std::string_view rest = record.substr(5);
      std::string_view parts[3];
      for (std::string_view& part : parts) {
        size_t tab = rest.find('\t');
        part = rest.substr(0, tab);
        rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
      }
      uint64_t number = 0;
      uint64_t removal = 0;
      if (ReadNumber(parts[0], number) && number <= kMostNumber && ReadNumber(parts[2], removal) &&
          removal <= kMostNumber) {
        noteNumber(std::max(number, removal));
      }
      continue;
    }
    std::vector<std::string_view> fields = Fields(record);
    const std::string_view kind = fields[0];
    if (kind == "next" && fields.size() == 2) {
      uint64_t next = 0;
      if (ReadNumber(fields[1], next) && next <= kMostNumber) {
        history.next = std::max(history.next, next);
      }
    } else if (kind == "line" && !history.step) {
      if (std::optional<HistoryLine> line = ReadLine(fields)) {
        noteNumber(std::max(line->number, line->removal));
        if (history.lines.size() >= kHistoryLimit) history.lines.erase(history.lines.begin());
        history.lines.push_back(std::move(*line));
      }
    } else if (kind == "step" && fields.size() == 3 && !history.step &&
               history.appendedSteps == 0) {
      HistoryStep step;
      if (ReadNumber(fields[1], step.before, 16) && ReadNumber(fields[2], step.after, 16)) {
        history.step = std::move(step);
      }
    } else if (kind == "then") {
      HistoryStep step;
      if (open || fields.size() != 3 || !ReadNumber(fields[1], step.before, 16) ||
          !ReadNumber(fields[2], step.after, 16)) {
        torn = true;
        break;
      }
      open = std::move(step);
      openAt = at;
    } else if (kind == "done") {
      if (!open || fields.size() != 2 ||
          fields[1] != RecordsDigest(whole.substr(openAt, at - openAt))) {
        torn = true;
        break;
      }
      // The step before counted when this one began from its wall.
      if (history.step && history.step->after == open->before) ApplyStep(history, *history.step);
      history.step = std::move(open);
      open.reset();
      ++history.appendedSteps;
      history.wholeBytes = whole.size() - text.size();
    } else if (kind == "add" && target) {
      if (std::optional<HistoryLine> line = ReadLine(fields)) {
        noteNumber(std::max(line->number, line->removal));
        if (target->added.size() < kHistoryLimit) {
          target->added.push_back(std::move(*line));
        }
      }
    } else if (kind == "mark" && target && fields.size() == 4) {
      HistoryStep::Mark mark;
      if (ReadNumber(fields[1], mark.number) && ReadNumber(fields[2], mark.removal) &&
          mark.removal <= kMostNumber && ReadNumber(fields[3], mark.at) &&
          target->marks.size() < kHistoryLimit) {
        noteNumber(mark.removal);
        target->marks.push_back(mark);
      }
    } else if (kind == "hook" && target && target->hooks.size() < kHistoryLimit) {
      if (std::optional<HistoryLine> hook = ReadHook(fields)) {
        target->hooks.push_back(std::move(*hook));
      }
    }
  }
  // A file edited by hand without a last line end is written whole, never appended to.
  if (history.appendedSteps == 0 && !whole.empty() && whole.back() != '\n') history.wholeBytes = 0;
  // A file edited by hand never makes the door give a number twice.
  if (highest >= history.next) history.next = highest + 1;
  return history;
}

}  // namespace quilltag
