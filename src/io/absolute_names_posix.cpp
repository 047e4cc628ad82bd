/*
 * Settles whether an argument is a path by asking the file system.
 */
#include "io/absolute_names.h"

#include <string>
#include <sys/stat.h>

namespace zet::io {

bool is_absolute_name(std::string_view as_typed) {
    if (as_typed.empty() || as_typed[0] != '/') return false;
    std::string first_folder(as_typed.substr(0, as_typed.find('/', 1)));
    struct stat info;
    if (::stat(first_folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    // lstat does not follow links, so a dangling link counts too.
    return ::lstat(std::string(as_typed).c_str(), &info) == 0;
}

}  // namespace zet::io
