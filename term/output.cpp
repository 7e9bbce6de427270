#include "term/output.h"

#include <array>

#include "platform/palette.h"
#include "term/ansi_screen.h"

namespace quilltag {

void AppendColorSequence(int fore, int back, std::string& to) {
  char intensity = '0';
  char foreDigit = '0';
  if (fore >= 0 && fore <= 15) {
    intensity = fore >= 8 ? '1' : '0';
    foreDigit = static_cast<char>('0' + AnsiColorOf(fore));
  }
  char backDigit = (back >= 0 && back <= 7) ? static_cast<char>('0' + AnsiColorOf(back)) : '0';
  const char sequence[kColorSequenceBytes] = {kEsc,      '[', intensity, ';',       '3',
                                              foreDigit, ';', '4',       backDigit, 'm'};
  to.append(sequence, kColorSequenceBytes);
}

std::string ColorSequence(int fore, int back) {
  std::string sequence;
  AppendColorSequence(fore, back, sequence);
  return sequence;
}

std::string ConvertColorCodes(CallerOutput& out, std::string_view text) {
  std::string converted;
  AppendConvertedColorCodes(out, text, converted);
  return converted;
}

void AppendConvertedColorCodes(CallerOutput& out, std::string_view text, std::string& converted) {
  size_t start = converted.size();
  converted.reserve(start + text.size() + 16);
  // Codes are replaced left to right, each once; the inserted sequences hold no backquote.
  size_t i = 0;
  size_t lastColor = std::string::npos;
  while (i < text.size()) {
    size_t code = text.find('`', i);
    if (code == std::string_view::npos || code + 1 == text.size()) {
      converted.append(text.substr(i));
      break;
    }
    converted.append(text.substr(i, code - i));
    lastColor = converted.size();
    AppendColorSequence(ColorOfCode(text[code + 1]), 0, converted);
    i = code + 2;
  }
  if (lastColor != std::string::npos)
    out.LastColor.assign(converted, lastColor, kColorSequenceBytes);
  if (text.size() != 1 && converted.size() > start && converted.back() == '`') converted.pop_back();
}

std::string PlainTextOf(std::string_view bytes) {
  std::string plain;
  plain.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == kEsc) {
      // A CSI sequence runs to its final byte; any other escape takes the one byte after it.
      if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
        i += 2;
        while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7e)) ++i;
      } else {
        ++i;
      }
      continue;
    }
    if ((c < 32 && c != '\r' && c != '\n') || c == kDelete) continue;
    plain += static_cast<char>(c);
  }
  return plain;
}

std::string_view SendColor(CallerOutput& out, std::string_view text, std::string& converted) {
  if (out.link.SerialCarrierLost() != 0) out.poll.Exit();
  if (out.PlainText) {
    converted = PlainTextOf(ConvertColorCodes(out, text));
    out.link.SerialSendString(converted);
    return converted;
  }
  if (text.find('`') == std::string_view::npos) {
    out.link.SerialSendString(text);
    return text;
  }
  converted = ConvertColorCodes(out, text);
  out.link.SerialSendString(converted);
  return converted;
}

void PrintColor(CallerOutput& out, std::string_view text) {
  std::string converted;
  AnsiToScreen(out, SendColor(out, text, converted));
}

void SetColor(CallerOutput& out, int fore, int back, int silent) {
  std::string sequence = ColorSequence(fore, back);
  out.poll.CheckCarrier();
  if (silent == 0) PrintColor(out, sequence);
  out.LastColor = std::move(sequence);
}

std::string GotoSequence(int column, int row) {
  std::string sequence;
  AppendGotoSequence(column, row, sequence);
  return sequence;
}

void AppendGotoSequence(int column, int row, std::string& to) {
  if (column < 1 || column > 80 || row < 1 || row > 24) return;
  // Both numbers have at most two digits here: the sequence is built in place.
  char sequence[8] = {'\x1b', '['};
  size_t length = 2;
  auto put = [&](int value, char after) {
    if (value >= 10) sequence[length++] = static_cast<char>('0' + value / 10);
    sequence[length++] = static_cast<char>('0' + value % 10);
    sequence[length++] = after;
  };
  put(row, ';');
  put(column, 'H');
  to.append(sequence, length);
}

void GotoXY(CallerOutput& out, int column, int row) {
  std::string sequence = GotoSequence(column, row);
  if (sequence.empty()) return;
  out.poll.CheckCarrier();
  PrintColor(out, sequence);
}

void PrintConverted(CallerOutput& out, std::string_view bytes) {
  if (out.link.SerialCarrierLost() != 0) out.poll.Exit();
  if (out.PlainText) {
    std::string plain = PlainTextOf(bytes);
    out.link.SerialSendString(plain);
    AnsiToScreen(out, plain);
    return;
  }
  out.link.SerialSendString(bytes);
  AnsiToScreen(out, bytes);
}

void InputField(CallerOutput& out, int width) {
  SetColor(out, 15, 1, 0);
  std::string field(static_cast<size_t>(width > 0 ? width : 0), ' ');
  field.append(field.size(), kBackspace);
  PrintColor(out, field);
}

}  // namespace quilltag
