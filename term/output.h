#pragma once

#include <string>
#include <string_view>

#include "platform/color_code.h"
#include "platform/numeric.h"
#include "session/session.h"

namespace quilltag {

inline constexpr char kEsc = 27;
inline constexpr char kBackspace = 8;
inline constexpr char kCarriageReturn = 13;
inline constexpr char kDelete = 127;
// The right half block of code page 437, drawn where the next typed character goes, and that
// block followed by a backspace, which leaves the cursor on it.
inline constexpr char kCursorBlock = static_cast<char>(222);
inline constexpr char kBlockCursor[] = {kCursorBlock, kBackspace, '\0'};

// Converts the colour codes of a text to ANSI colour sequences, sends the result to the caller and
// renders the same bytes on the local screen. Ends the session when the carrier is lost. Every
// rendered byte passes the checkpoint, which may end the session too.
void PrintColor(CallerOutput& out, std::string_view text);

// What PrintColor does before it renders: the carrier check, then the text with its colour codes
// converted sent to the caller. Answers the bytes sent (the text itself, or `converted` holding
// them). Ends the session when the carrier is lost.
std::string_view SendColor(CallerOutput& out, std::string_view text, std::string& converted);

// The bytes as the plain-text wall sends them: escape sequences and control bytes other than
// carriage return and line feed left out.
std::string PlainTextOf(std::string_view bytes);

// The colour code conversion alone (what PrintColor sends for a text); the last colour code's
// sequence is left in LastColor. Never ends the session.
std::string ConvertColorCodes(CallerOutput& out, std::string_view text);

// The same, the converted text appended to `converted`.
void AppendConvertedColorCodes(CallerOutput& out, std::string_view text, std::string& converted);

// The ANSI colour sequence for a foreground and background colour number (always 10 bytes).
inline constexpr size_t kColorSequenceBytes = 10;
std::string ColorSequence(int fore, int back);
void AppendColorSequence(int fore, int back, std::string& to);

// Builds the colour sequence into LastColor and sends it unless silent is non-zero. May end the
// session (the carrier check).
void SetColor(CallerOutput& out, int fore, int back, int silent);

// The cursor-position sequence GotoXY sends; empty for a column outside 1-80 or a row outside 1-24.
std::string GotoSequence(int column, int row);
void AppendGotoSequence(int column, int row, std::string& to);

// Sends bytes whose colour codes are already converted, as they are, and renders them on the local
// screen; ends the session when the carrier is lost, as PrintColor. May end the session.
void PrintConverted(CallerOutput& out, std::string_view bytes);

// Sends a cursor-position sequence; a column outside 1-80 or a row outside 1-24 does nothing. May
// end the session (the carrier check).
void GotoXY(CallerOutput& out, int column, int row);

// Paints an empty white-on-blue field of the width and puts the cursor back at its start. May end
// the session (see PrintColor).
void InputField(CallerOutput& out, int width);

}  // namespace quilltag
