#pragma once
// The footnote list of html_txt: one line per link or image, gathered while
// the text is written and appended to it under the FOOTNOTES heading.

#include <string_view>

#include "html/decimal.h"

namespace zet::html::footnotes {

// Starts an empty list. The lines beyond what fits in memory go to a private
// temporary file (io::open_private_temp_file), made when first needed: never a
// file of the user's, never followed, never left behind. When it cannot be
// made, the run ends there with "Can't write to temporary file".
void open();

// Adds the line "L:n.  <tag text>" (letter L or I, n the number), ending in
// CR LF; each CR and LF of the tag text becomes a space, so that the line is
// one line, and a NUL ends the tag text. A tag text longer than
// footnote_text_limit keeps its first footnote_cut bytes and "...", in UTF-8
// (utf8) without the first bytes of a character whose last it would cut.
// Does nothing while the list is not open.
void add(char letter, const Decimal& number, std::string_view tag_text, bool utf8);

// Writes the heading and every line to the output stream, then closes the
// list. A line that could not be stored is reported, and then no heading is
// written; so is a temporary file that cannot be read back.
void append_to_output();

}  // namespace zet::html::footnotes
