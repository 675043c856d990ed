#pragma once
// A part of a text, cut to the text. std::string_view::substr throws for a
// start past the end, and a throw would link the C++ runtime's exception
// machinery into a program that has none (cmake/console_program.cmake).

#include <cstddef>
#include <string_view>

namespace personreg_file {

inline std::string_view text_part(std::string_view text, std::size_t from, std::size_t count = std::string_view::npos) {
  if (from > text.size()) {
    from = text.size();
  }
  const std::size_t left = text.size() - from;
  return {text.data() + from, count < left ? count : left};
}

}  // namespace personreg_file
