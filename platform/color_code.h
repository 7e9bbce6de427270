#pragma once

namespace quilltag {

// The colour (0-15) a colour code's character (the one after a backquote) stands for; light gray
// for any other character.
int ColorOfCode(char code);

}  // namespace quilltag
