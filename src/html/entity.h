#pragma once
// Character entities of the HTML to text scanner.

namespace zet::html {

// After an "&": reads a well-formed entity ("&", a name of 1 to 11 bytes, ";")
// and writes the byte it stands for, or nothing when it stands for none; else
// writes the "&" and the name bytes read, and leaves the byte that ended them
// unread. &lt; &gt; &amp; &quot; in any case, &#nnn; and &#xhh; for 1 to 255,
// and the names of entity_names (exact first, then lowercased).
void decode_entity();

}  // namespace zet::html
