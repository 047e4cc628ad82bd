#pragma once
// Code page 437 <-> UTF-8, the -u forms of ibm_iso and iso_ibm.

namespace zet::filters {

// Bytes 128..255 become their characters in UTF-8; bytes 0..127 pass.
void ibm_iso_utf8();

// UTF-8 to code page 437: a character that code page 437 has becomes its byte,
// another of ISO 8859-1 goes by iso_ibm_map, any other becomes the first
// character of its canonical decomposition when code page 437 has that, else a
// space. A byte that begins no valid sequence is read as ISO 8859-1.
void iso_ibm_utf8();

}  // namespace zet::filters
