#pragma once
// Plain ISO 8859-1 text to a small HTML page.

namespace zet::html {

void txt_html();

}  // namespace zet::html
