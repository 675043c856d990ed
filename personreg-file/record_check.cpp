/*
 * Checks the data file in one pass and writes a line for each thing found wrong. check_records
 * draws records from a record_source; record_findings turns each into a set of bits, and
 * write_record_findings turns the bits into lines. Only after the last record are the torn tail
 * and the register's limits looked at, as both need the final count. A failed open or read ends
 * the check with the failure status and without the closing count line.
 */
#include "personreg-file/record_check.hpp"

#include <cstring>

#include "personreg-file/record_source.hpp"
#include "personreg/person_file.hpp"
#include "personreg/record_bytes.hpp"

namespace personreg_file {

// Leap years follow the Gregorian rule: 1900 divides by 100 but not by 400, so its February has 28
// days, while that of 2000 has 29.
bool is_calendar_date(int day, int month, int year) {
  static constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Must come before the table is read: month - 1 is the index, and a month of 0 or 13 would fall
  // outside its 12 entries.
  if (year < 1 || month < 1 || month > 12 || day < 1) {
    return false;
  }
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int days = month == 2 && leap ? 29 : month_days[month - 1];
  return day <= days;
}

// Only gathers bits and writes nothing; one record may have several. The search for a zero covers
// all 40 bytes of the name field, so 39 characters and a zero pass, and 40 bytes without a zero
// are a finding.
unsigned record_findings(const unsigned char* record) {
  unsigned found = 0;
  if (std::memchr(record + personreg::record_layout::name, 0, personreg::record_layout::name_size) == nullptr) {
    found |= name_without_zero;
  }
  const int age = personreg::get_int16(record + personreg::record_layout::age);
  const int day = personreg::get_int16(record + personreg::record_layout::day);
  const int month = personreg::get_int16(record + personreg::record_layout::month);
  const int year = personreg::get_int16(record + personreg::record_layout::year);
  if (!is_calendar_date(day, month, year)) {
    found |= no_calendar_date;
  }
  // Both limits are themselves allowed: ages 0 and 150 give no finding, -1 and 151 do.
  if (age < 0) {
    found |= age_below_zero;
  }
  if (age > 150) {
    found |= age_above_150;
  }
  return found;
}

namespace {

// `number` counts from 1, as next() has already counted the record when it is passed here. The
// values are written as stored, however odd.
void write_record_findings(console::text_writer& out, std::uint64_t number, const unsigned char* record,
                           unsigned found) {
  const numeric::widths::int16 age = personreg::get_int16(record + personreg::record_layout::age);
  if ((found & name_without_zero) != 0) {
    out << "record " << number << ": the name has no zero byte in its 40 bytes\n";
  }
  if ((found & no_calendar_date) != 0) {
    out << "record " << number << ": the birth date (day, month, year) "
        << personreg::get_int16(record + personreg::record_layout::day) << " "
        << personreg::get_int16(record + personreg::record_layout::month) << " "
        << personreg::get_int16(record + personreg::record_layout::year) << " is no calendar date\n";
  }
  if ((found & age_below_zero) != 0) {
    out << "record " << number << ": the age " << age << " is below 0\n";
  }
  if ((found & age_above_150) != 0) {
    out << "record " << number << ": the age " << age << " is above 150\n";
  }
}

// Its block comes from the block pool at its first read; at namespace scope
// (no guard).
record_source source;

}  // namespace

int check_records(const char* path, run_streams& streams) {
  if (const system_floor::failure opened = source.open(path, &streams.report); opened.failed()) {
    streams.open_failure(opened);
    return system_failure_status;
  }
  bool findings = false;
  // Each finding is written as it is found; the count of whole records,
  // known at the end, comes last.
  while (const unsigned char* record = source.next()) {
    const unsigned found = record_findings(record);
    if (found != 0) {
      findings = true;
      write_record_findings(streams.out, source.count(), record, found);
    }
  }
  // Asked before the tail is used: next() gives null for a read error as well as at the end, and
  // sets the tail in both cases.
  if (const system_floor::failure read = source.read_failure(); read.failed()) {
    streams.failure(read);
    return system_failure_status;
  }
  const std::uint64_t whole = source.count();
  // A file of 100 bytes has 2 whole records of 48 and a tail of 4, which is reported as record 3.
  if (source.tail() != 0) {
    findings = true;
    streams.out << "record " << whole + 1 << ": a torn tail of " << source.tail() << " bytes, not a whole record ("
                << command_hint{path, "repair"} << " cuts it)\n";
  }
  const std::uint64_t length = whole * personreg::record_size + source.tail();
  // The second test matters only at exactly 1365 whole records: they take 65520 bytes, so a tail
  // of 16 or more passes 65535 although the number of records is still within the limit.
  if (whole > personreg::most_records_counted || length > personreg::most_bytes_counted) {
    findings = true;
    // The count comes from the register's own functions, fed with the low 32 bits of the length,
    // so that the message gives the number the register would arrive at.
    const numeric::widths::int16 counted = personreg::record_count(
        personreg::end_position(numeric::widths::low_32_bits(static_cast<std::int64_t>(length & 0xFFFFFFFFu))));
    // Read as unsigned, so that a count with its top bit set is not shown as negative.
    const numeric::widths::int32 shown = numeric::widths::int32{numeric::widths::as_unsigned_16(counted)};
    // The first record past the register's counting.
    const numeric::widths::int32 first_past = numeric::widths::int32{personreg::most_records_counted + 1};
    if (whole > personreg::most_records_counted) {
      streams.out << "record " << first_past << ": past the " << numeric::widths::int32{personreg::most_records_counted}
                  << " records that the register counts: it counts " << shown << " of the " << whole << "\n";
    } else {
      streams.out << "record " << first_past << ": the file is " << length << " bytes long, past the "
                  << numeric::widths::int32{personreg::most_bytes_counted}
                  << " that the register counts right: it counts " << shown << " records\n";
    }
  }
  streams.out << path << ": " << whole << (whole == 1 ? " whole record" : " whole records")
              << (findings ? "\n" : ", no findings\n");
  return findings ? refusal_status : unchanged_status;
}

}  // namespace personreg_file
