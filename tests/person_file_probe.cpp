// Appends person records to a data file through the register's own file
// class, in a process of its own: the data file tests run it under a
// file-size limit, or several copies at once.
//
//   person_file_probe append DATA RECORDS
//   person_file_probe cut DATA RECORDS
//
// Both read the 48-byte records in the file RECORDS, then wait until their
// standard input ends (so that copies started one by one can be let go
// together), then open DATA for appending.
//
// append: appends every record; exit status 0 when each append succeeded,
// else 1 with the reason on standard error.
//
// cut: for a test that starts it with a soft file-size limit that cuts the
// first record: appends the first record twice, closes the file, raises the
// soft limit to the hard one, opens the file again and appends it once more.
// Writes what each step gave on standard output, in one line:
//   append <0|1> error <errno> length <bytes of DATA> again <0|1> reopened <0|1>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "personreg/person.hpp"
#include "personreg/person_file.hpp"
#include "personreg/record_bytes.hpp"

namespace {

std::vector<personreg::person> read_records(const char* path) {
  std::vector<personreg::person> records;
  std::ifstream in(path, std::ios::binary);
  personreg::record_bytes bytes;
  while (in.read(reinterpret_cast<char*>(bytes.data()), bytes.size())) {
    personreg::person p;
    personreg::decode_record(bytes.data(), p);
    records.push_back(p);
  }
  return records;
}

void wait_for_the_end_of_input() {
  char ignored[64];
  for (ssize_t got = 1; got != 0;) {
    got = ::read(STDIN_FILENO, ignored, sizeof ignored);
    if (got < 0 && errno != EINTR) {
      return;
    }
  }
}

long long length_of(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

int append_all(const char* data, const std::vector<personreg::person>& records) {
  personreg::person_out_file out;
  system_floor::failure failed = out.open_for_appending(data);
  for (std::size_t k = 0; k < records.size() && !failed.failed(); ++k) {
    failed = out.append_record(records[k]).failure;
  }
  out.close();
  if (failed.failed()) {
    std::fprintf(stderr, "person_file_probe: append failed: %s\n", system_floor::reason_text(failed));
    return 1;
  }
  return 0;
}

int cut_by_the_limit(const char* data, const personreg::person& record) {
  std::string report;
  personreg::person_out_file out;
  out.open_for_appending(data);
  const personreg::appended first = out.append_record(record);
  report += "append " + std::to_string(first.saved());
  report += " error " + std::to_string(first.failure.error);
  report += " length " + std::to_string(length_of(data));
  report += " again " + std::to_string(out.append_record(record).saved());
  out.close();
  struct rlimit limit {};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  report += " reopened " + std::to_string(!out.open_for_appending(data).failed() && out.append_record(record).saved());
  std::fputs(report.c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: person_file_probe append|cut DATA RECORDS\n", stderr);
    return 2;
  }
  const std::string mode = argv[1];
  const std::vector<personreg::person> records = read_records(argv[3]);
  wait_for_the_end_of_input();
  if (mode == "append") {
    return append_all(argv[2], records);
  }
  if (mode == "cut" && !records.empty()) {
    return cut_by_the_limit(argv[2], records.front());
  }
  std::fputs("person_file_probe: unknown mode, or no record\n", stderr);
  return 2;
}
