#pragma once
// Where the standard descriptors stand to a file that a run keeps records
// in: output or a report line written into it would land between its
// records. Every program that writes the data file asks this before its
// first byte.

namespace personreg {

struct standard_streams_on_file {
  bool output = false;  // standard output (1) is the file
  bool errors = false;  // standard error (2) is the file
};

// Whether standard output and standard error are the file at `path`
// (links followed, by device and index, so that another name of the same
// file counts). Neither, when nothing is there or it cannot be told: a
// name that leads nowhere holds no records to break.
standard_streams_on_file standard_streams_on(const char* path);

}  // namespace personreg
