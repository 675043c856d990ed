// The one reader of the data file's records, under the register and
// personreg-file alike: records whole in the block taken where they lie,
// records cut by a block's end gathered whole, a torn tail found, a read
// error told.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <string>

#include "console/block_cursor.hpp"
#include "personreg/record_reader.hpp"
#include "tests/support/files.hpp"
#include "tests/support/unique_fd.hpp"

namespace {

using test_support::temporary_directory;
using test_support::unique_fd;

// Bytes that differ from one offset to the next within a record and from
// one record to the next, so that a byte out of place shows.
std::string numbered_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t at = 0; at < size; ++at) {
    bytes[at] = static_cast<char>((at * 7 + at / 48) & 0xFFu);
  }
  return bytes;
}

struct read_out {
  std::string records;  // the whole records, one after the other
  std::string tail;     // the bytes of the record that was not whole
  int error = 0;
};

// Every record of `fd`, read as the register and personreg-file read them.
read_out read_every_record(int fd) {
  console::block_cursor block;
  read_out out;
  for (;;) {
    if (const unsigned char* record = personreg::take_whole_record(block)) {
      out.records.append(reinterpret_cast<const char*>(record), personreg::record_size);
      continue;
    }
    personreg::record_bytes into;
    into.fill(0xEE);
    const personreg::gathered_record gathered = personreg::gather_record(block, fd, into.data());
    if (!gathered.whole()) {
      out.tail.assign(reinterpret_cast<const char*>(into.data()), gathered.found);
      out.error = gathered.error;
      for (std::size_t k = gathered.found; k < into.size(); ++k) {
        EXPECT_EQ(into[k], 0xEE) << "byte " << k << " past the bytes found was written";
      }
      return out;
    }
    out.records.append(reinterpret_cast<const char*>(into.data()), personreg::record_size);
  }
}

TEST(record_reader, every_record_comes_whole_and_in_order_across_blocks_then_the_torn_tail) {
  constexpr std::size_t block = console::block_cursor::block_size;
  const struct {
    std::size_t length;
    const char* why;
  } cases[] = {
      {0, "an empty file"},
      {47, "only a torn tail"},
      {48, "one record"},
      {65520, "1,365 records end inside the first block"},
      {block, "a tail of 16 bytes at the block's very end"},
      {65540, "a torn tail cut by the block's end"},
      {65568, "record 1,366 cut by the block's end"},
      {2 * block, "two blocks: a record cut by the first end, a tail up to the second"},
      {2 * block + 16, "two blocks and a whole record across the second end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    temporary_directory dir;
    const std::string path = dir.file("inform.dat");
    const std::string bytes = numbered_bytes(c.length);
    test_support::write_file(path, bytes);
    const unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    const read_out out = read_every_record(fd.get());
    const std::size_t whole = c.length / personreg::record_size * personreg::record_size;
    EXPECT_EQ(out.error, 0);
    EXPECT_TRUE(out.records == bytes.substr(0, whole)) << out.records.size() << " bytes of whole records";
    EXPECT_TRUE(out.tail == bytes.substr(whole)) << out.tail.size() << " bytes of tail";
  }
}

TEST(record_reader, a_read_that_fails_is_told_with_its_errno) {
  temporary_directory dir;
  const unique_fd directory(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(directory);
  const struct {
    int fd;
    int error;
    const char* why;
  } cases[] = {
      {directory.get(), EISDIR, "a directory cannot be read"},
      {-1, EBADF, "no open file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const read_out out = read_every_record(c.fd);
    EXPECT_EQ(out.records, "");
    EXPECT_EQ(out.tail, "");
    EXPECT_EQ(out.error, c.error);
  }
}

}  // namespace
