#pragma once
// The names a rewrite makes beside the data file for its own use, as
// suffixes of the data file's name. Under the lock a rewrite cleans up any
// it finds left by one that did not end; a backup suffix may name none of
// them.

#include <string_view>

namespace personreg_file {

inline constexpr std::string_view new_file_suffix = ".rewrite-new";
inline constexpr std::string_view own_link_suffix = ".rewrite-old";

inline constexpr std::string_view working_suffixes[] = {new_file_suffix, own_link_suffix};

}  // namespace personreg_file
