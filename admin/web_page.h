#pragma once

#include <string>
#include <string_view>

#include "admin/web_wall.h"

namespace quilltag::admin {

// index.html: the caller's screen as a grid of 25 rows of 80 characters in the sixteen colours
// (the rows aria-hidden), the entries as a list for screen readers, a Content-Security-Policy
// that allows only the folder's own style sheet, script and wall.json, and a refresh every
// minute when scripts are off. Every character from the wall is escaped.
std::string WebPage(const WebWall& web);

// wall.css: the grid's colours, the font stack and the scaling to the window's width.
std::string WebStyleSheet();

// wall.js: asks for wall.json every few seconds and, when its version differs from the page's,
// puts the newly written page's wall in place of the shown one.
std::string WebScript();

// The colour a screen colour number (0-15) is drawn in, as CSS ("#55ffff").
std::string CssColor(int color);

// The Content-Security-Policy every page carries: the folder's own style sheet, script and
// wall.json only.
std::string_view WebPolicy();

}  // namespace quilltag::admin
