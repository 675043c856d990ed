// The streams' blocks: a stream made after another has gone takes the
// block that one gave back, instead of new memory from the system.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "console/block_cursor.hpp"
#include "console/block_pool.hpp"
#include "console/text_writer.hpp"
#include "tests/support/unique_fd.hpp"

namespace {

// A cursor that has read one byte from a pipe: its bytes lie at the start
// of its block, so next() tells which block it holds.
struct reading_cursor {
  console::block_cursor cursor;
  const unsigned char* block = nullptr;

  reading_cursor() {
    const test_support::pipe_ends pipe = test_support::make_pipe();
    EXPECT_EQ(::write(pipe.write.get(), "k", 1), 1);
    EXPECT_EQ(cursor.refill(pipe.read.get()), 1);
    block = cursor.next();
  }
};

TEST(block_pool, a_stream_made_after_another_has_gone_takes_its_block) {
  // What the first stream does before it goes, and so which block it gives
  // back: a reader's (its bytes show where), or a writer's (taken after a
  // reader's block came back, so it is that one).
  const struct {
    const char* why;
    std::function<const unsigned char*()> first_stream_gone;  // the block it gave back
  } cases[] = {
      {"a reader after a reader",
       [] {
         const reading_cursor first;
         return first.block;
       }},
      {"a reader after a writer that wrote",
       [] {
         const unsigned char* block = reading_cursor().block;  // given back at once
         std::string text;
         {
           console::text_writer writer(text);
           writer << "taken";  // the writer takes the block the reader gave back
           const reading_cursor meanwhile;
           EXPECT_NE(meanwhile.block, block) << "two live streams hold one block";
         }  // the reader's block goes back first, then the writer's
         EXPECT_EQ(text, "taken");
         return block;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const unsigned char* const given_back = c.first_stream_gone();
    const reading_cursor next;
    EXPECT_EQ(next.block, given_back);
  }
}

TEST(block_pool, a_held_block_is_given_back_when_it_goes) {
  const unsigned char* first = nullptr;
  {
    const console::block_pool::held_block held;
    first = held.bytes();
    ASSERT_NE(first, nullptr);
    const console::block_pool::held_block second;
    EXPECT_NE(second.bytes(), first);
  }
  const console::block_pool::held_block again;
  EXPECT_EQ(again.bytes(), first) << "the last given back is taken first";
}

}  // namespace
