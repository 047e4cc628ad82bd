#pragma once
// The HTML entity names that zet knows: the one place they are spelled. The
// names of the ISO 8859-1 codes 160 to 255 are read by code for text to HTML
// and searched by name for HTML to text; the names and codes of the common
// characters beyond 255 are read back as plain text.

#include <array>
#include <string_view>

namespace zet::html {

inline constexpr int first_entity_code = 160;

// Entry i names code 160 + i. Case is part of a name.
inline constexpr std::array<std::string_view, 96> entity_names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",    // 160..167
    "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",    // 168..175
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

// Older spellings of 166 and 175, still read.
struct OldEntityName {
    std::string_view name;
    int code;
};
inline constexpr std::array<OldEntityName, 2> old_entity_names = {
    {{"brkbar", 166}, {"hibar", 175}}};

// Characters beyond 255 that pages use often, read as the plain text shown,
// by name and by number. Case is part of a name; a text has 1 to 4 bytes.
struct TextEntity {
    std::string_view name;
    int code;
    std::string_view text;
};

inline constexpr std::array<TextEntity, 33> text_entities = {{
    {"OElig", 338, "OE"},  {"oelig", 339, "oe"},    {"Scaron", 352, "S"},   // 338..352
    {"scaron", 353, "s"},  {"fnof", 402, "f"},      {"circ", 710, "^"},     // 353..710
    {"tilde", 732, "~"},   {"ensp", 8194, " "},     {"emsp", 8195, " "},    // 732..8195
    {"thinsp", 8201, " "}, {"ndash", 8211, "-"},    {"mdash", 8212, "--"},  // 8201..8212
    {"lsquo", 8216, "'"},  {"rsquo", 8217, "'"},    {"sbquo", 8218, "'"},   // 8216..8218
    {"ldquo", 8220, "\""}, {"rdquo", 8221, "\""},   {"bdquo", 8222, "\""},  // 8220..8222
    {"bull", 8226, "*"},   {"hellip", 8230, "..."}, {"prime", 8242, "'"},   // 8226..8242
    {"Prime", 8243, "\""}, {"lsaquo", 8249, "<"},   {"rsaquo", 8250, ">"},  // 8243..8250
    {"euro", 8364, "EUR"}, {"trade", 8482, "(TM)"}, {"larr", 8592, "<-"},   // 8364..8592
    {"rarr", 8594, "->"},  {"harr", 8596, "<->"},   {"minus", 8722, "-"},   // 8594..8722
    {"ne", 8800, "!="},    {"le", 8804, "<="},      {"ge", 8805, ">="},     // 8800..8805
}};

}  // namespace zet::html
