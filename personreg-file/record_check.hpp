#pragma once
// `check`: one line per finding on standard output, each with its record
// number, after a first line with the number of whole records:
//   - a name with no zero byte in its 40 bytes;
//   - a birth date that is no date of the calendar (the Gregorian one, year
//     1 on), and an age below 0 or above 150;
//   - a torn tail, numbered as the record it would have been;
//   - a file the register counts wrongly: more than 1,365 records, or more
//     than 65,535 bytes (the register holds the length in 16 bits), said
//     once, at record 1,366.
// The status is 0 when there is no finding, 1 with findings, 2 when the
// file cannot be read. The time grows with the file, one pass, no memory
// per record.

#include <cstdint>

#include "personreg-file/report.hpp"

namespace personreg_file {

// The findings of one record, as bits.
enum record_finding : unsigned {
  name_without_zero = 1u << 0,
  no_calendar_date = 1u << 1,
  age_below_zero = 1u << 2,
  age_above_150 = 1u << 3,
};

unsigned record_findings(const unsigned char* record);
bool is_calendar_date(int day, int month, int year);

int check_records(const char* path, run_streams& streams);

}  // namespace personreg_file
