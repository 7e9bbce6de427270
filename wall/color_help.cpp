#include "wall/color_help.h"

#include "term/key_input.h"
#include "term/output.h"
#include "term/status_line.h"

namespace quilltag {

void ShowColorHelp(KeyInput& in, const CallerValues& caller, const std::string& programVersion) {
  CallerOutput& out = in.output;
  const std::string& crlf = out.CrLf;
  ClearAndStatus(out, caller, programVersion);
  PrintColor(out, crlf);
  PrintColor(out,
             "`2 If you are familiar with Tobin Reeve's FANG color coding style (also used" + crlf);
  PrintColor(
      out, "`2 in my own Zephyrine and Cloud Gate games) then you already know how to use" + crlf);
  PrintColor(out, "`2 Color Codes.  To put color into your messages, use the `0");
  // A lone backquote is sent as it is, so the caller sees the key itself.
  PrintColor(out, "`");
  PrintColor(out, "`2 (backwards" + crlf);
  PrintColor(out, "`2 apostrophe) key in combination with a number or letter for the color:" +
                      crlf + crlf);
  PrintColor(out, "   `11  `22  `33  `44  `55  `66  `77  `88  `99  `00  `!!  `@@  `##  `$$  `%%`2" +
                      crlf + crlf);
  // The example is split so that none of its backquotes meets a code character in one text.
  PrintColor(out, " If you typed ");
  PrintColor(out, "`");
  PrintColor(out, "%T");
  PrintColor(out, "`");
  PrintColor(out, "4");
  PrintColor(out, "esting, you would see `%T`4esting `2when it gets posted." + crlf + crlf);
  PressAnyKey(in);
}

}  // namespace quilltag
