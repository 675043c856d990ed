#include "personreg-file/record_edit.hpp"

#include <cassert>
#include <cstring>
#include <string_view>

#include "personreg-file/import_rows.hpp"
#include "personreg-file/rewrite.hpp"

namespace personreg_file {

namespace {

// Where each field is in the record, and how long it is.
struct field_place {
  std::size_t offset;
  std::size_t size;
};

constexpr field_place places[record_field_count] = {
    {personreg::record_layout::name, personreg::record_layout::name_size},
    {personreg::record_layout::age, 2},
    {personreg::record_layout::day, 2},
    {personreg::record_layout::month, 2},
    {personreg::record_layout::year, 2},
};

}  // namespace

void apply_edit(const record_edit& edit, unsigned char* record) {
  for (std::size_t k = 0; k < record_field_count; ++k) {
    if (edit.given[k]) {
      std::memcpy(record + places[k].offset, edit.values.data() + places[k].offset, places[k].size);
    }
  }
}

int set_record(const command_line& line, run_streams& streams) {
  // The command line gives set one number and at least one field.
  assert(line.operand_count == 1 && line.field_given);
  // The record a person of the fields given would have, the fields not
  // given taken as 0: its refusal, if any, is the one of the field given.
  record_edit edit;
  const auto given = [&](record_field field) {
    const char* value = line.fields[static_cast<std::size_t>(field)];
    return value != nullptr ? std::string_view(value) : std::string_view("0");
  };
  const char* name = line.fields[static_cast<std::size_t>(record_field::name)];
  const std::string_view numbers[4] = {given(record_field::age), given(record_field::day), given(record_field::month),
                                       given(record_field::year)};
  if (const char* why = make_record(name != nullptr ? name : "", numbers, nullptr, edit.values)) {
    file_line(streams, line.file, refusal_status) << "the change is refused: " << why << "; nothing was changed";
    return refusal_status;
  }
  for (std::size_t k = 0; k < record_field_count; ++k) {
    edit.given[k] = line.fields[k] != nullptr;
  }
  rewrite_request request;
  request.kind = rewrite_kind::set;
  request.numbers = line.operands;
  request.count = 1;
  request.edit = &edit;
  request.backup = line.backup;
  request.suffix = line.suffix;
  return rewrite_data_file(line.file, request, streams);
}

}  // namespace personreg_file
