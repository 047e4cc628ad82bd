#pragma once
// Plain ISO 8859-1 text, or UTF-8 text (-u), to a small HTML page.

namespace zet::html {

void txt_html(bool utf8 = false);

}  // namespace zet::html
