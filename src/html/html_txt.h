#pragma once
// HTML to plain text, links and images numbered into a footnote list.

namespace zet::html {

void html_txt();

}  // namespace zet::html
