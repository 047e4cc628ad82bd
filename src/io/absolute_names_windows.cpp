/*
 * Answers no for every argument, without asking the file system.
 */
#include "io/absolute_names.h"

namespace zet::io {

bool is_absolute_name(std::string_view) { return false; }

}  // namespace zet::io
