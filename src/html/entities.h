#pragma once
// The HTML entity names of the ISO 8859-1 codes 160 to 255: the one place they
// are spelled, read by code for text to HTML and searched by name for HTML to text.

#include <array>
#include <string_view>

namespace zet::html {

inline constexpr int first_entity_code = 160;

// Entry i names code 160 + i. Case is part of a name; "brkbar" and "hibar" are
// this table's own spellings of 166 and 175.
inline constexpr std::array<std::string_view, 96> entity_names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brkbar", "sect",    // 160..167
    "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "hibar",   // 168..175
    "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot",  // 176..183
    "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest",  // 184..191
    "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",  // 192..199
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",    // 200..207
    "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",   // 208..215
    "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",   // 216..223
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",  // 224..231
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",    // 232..239
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",  // 240..247
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",    // 248..255
};

}  // namespace zet::html
