#pragma once
// The line-end and NUL filters: byte filters with at most one byte of look-ahead.

namespace zet::filters {

void dos_unix();  // CR LF becomes LF; every other byte, a lone CR too, passes
void unix_dos();  // LF becomes CR LF; an existing CR LF becomes CR CR LF
void nulls();     // NUL bytes are dropped

}  // namespace zet::filters
