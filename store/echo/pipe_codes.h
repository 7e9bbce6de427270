#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quilltag {

// The wall's colour codes (a backquote and one character, foreground only) and the pipe codes of
// the oneliner network. A pipe code is a bar and two characters:
//   |00-|15 foreground in the PC colour order, |16-|23 background, |24-|31 bright background;
//   |#0-|#9 the colour codes of one board package;
//   |AA-|ZZ two capital letters: screen codes on some board packages (|CL clears the screen,
//   |PA waits for a key, |DE waits a moment).
// A bar followed by anything else ("50|50", "|99", "a|b") is text.

// The length of the pipe code at text[i] (3), or 0 when none starts there.
size_t PipeCodeLength(std::string_view text, size_t i);

// The bar that leaves in place of a caller's typed bar where the other walls would read a pipe
// code: the code page's vertical line (179), which reads as a bar and which no wall acts on.
inline constexpr char kEscapedBar = '\xB3';

// A caller's text as it leaves for the other walls: every typed bar that would start a pipe code
// there becomes kEscapedBar, so that "|12" reads "│12" instead of turning the rest light red, and
// "|CL" cannot clear a reader's screen.
std::string EscapeTypedPipeCodes(std::string_view text);

// The text with each colour code written as the pipe code of the colour the door shows for it:
// `1-`9 are |01-|09, `0 |10, `! |11, `@ |12, `# |13, `$ |14, `% |15, any other character light
// grey (|07); typed bars that would start a pipe code are escaped (EscapeTypedPipeCodes). A
// backquote that ends a text of more than one character is dropped, as the door drops it when
// drawing.
std::string ColorCodesToPipeCodes(std::string_view text);

// The text as the wall shows it: foreground pipe codes become colour codes (|00, black, which the
// wall cannot show on its black ground, becomes dark grey); every other pipe code is dropped
// (an entry is always drawn on the wall's own ground, and no screen code of another package may
// show as text or act), and a backquote of the text becomes an apostrophe so that it cannot start
// a colour code nobody typed. A bar that starts no pipe code stays as it is.
std::string PipeCodesToColorCodes(std::string_view text);

// The pipe codes a caller of this wall may type: |00-|15 foreground, |16-|23 background.
inline constexpr int kLastTypedPipeCode = 23;

// The length of a pipe code a caller typed at text[i] (3), or 0: a bar followed by two digits
// from 00 to 23.
size_t TypedPipeCodeLength(std::string_view text, size_t i);

// A caller's typed text as it stands on the wall: each pipe code a caller may type becomes what
// the same code from the network becomes (PipeCodesToColorCodes: |01-|15 the colour code of that
// colour, |00 dark grey, the backgrounds nothing). Backquote codes stay as typed; a bar that starts
// no such code stays a bar. The result is never longer than the text.
std::string TypedPipeCodesToColorCodes(std::string_view text);

// The colour (0-15) the typed pipe code at text[i] turns the text after it, or -1 when it changes
// no colour on this wall (a background) or is none.
int ColorOfTypedPipeCode(std::string_view text, size_t i);

// The text without its colour codes (a trailing lone backquote goes too).
std::string WithoutColorCodes(std::string_view text);

}  // namespace quilltag
