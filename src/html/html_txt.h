#pragma once
// HTML to plain text, links and images numbered into a footnote list.

namespace zet::html {

// xref: links and images are numbered into the footnote list.
void html_txt(bool xref);

}  // namespace zet::html
