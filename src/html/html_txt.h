#pragma once
// HTML to plain text, links and images numbered into a footnote list.

namespace zet::html {

// xref: links and images are numbered into the footnote list. utf8: the
// output is UTF-8 whatever the page (-u); without it, a page that declares
// UTF-8 is written in UTF-8 and any other in the bytes it has, its entities
// in ISO 8859-1.
void html_txt(bool xref, bool utf8 = false);

}  // namespace zet::html
