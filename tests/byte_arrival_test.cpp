// The bounded wait for input behind the key wait's multi-byte keys: signals
// that interrupt it must not cut it short (the rest of a key would then be
// left for the next read).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "console/byte_arrival.hpp"
#include "tests/support/unique_fd.hpp"

namespace {

using namespace std::chrono_literals;

std::atomic<int> interruptions{0};

void count_interruption(int) { interruptions.fetch_add(1); }

// A SIGUSR1 handler without SA_RESTART, as a program of its own may have:
// every signal makes a waiting poll return EINTR. The old one is put back.
class interrupting_handler {
 public:
  interrupting_handler() {
    struct sigaction action {};
    action.sa_handler = count_interruption;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, &previous_);
  }
  ~interrupting_handler() { ::sigaction(SIGUSR1, &previous_, nullptr); }
  interrupting_handler(const interrupting_handler&) = delete;
  interrupting_handler& operator=(const interrupting_handler&) = delete;

 private:
  struct sigaction previous_ {};
};

// Signals the waiting thread every 2 ms for `signalling`, then writes one
// byte into the pipe when `byte` is set.
void interrupt_then_write(pthread_t waiter, std::chrono::milliseconds signalling, int fd, bool byte) {
  const auto until = std::chrono::steady_clock::now() + signalling;
  while (std::chrono::steady_clock::now() < until) {
    ::pthread_kill(waiter, SIGUSR1);
    std::this_thread::sleep_for(2ms);
  }
  if (byte) {
    (void)!::write(fd, "x", 1);
  }
}

TEST(byte_arrival, signals_during_the_wait_do_not_cut_it_short) {
  const interrupting_handler handler;
  const test_support::pipe_ends fds = test_support::make_pipe();
  {
    SCOPED_TRACE("a byte that comes after many interruptions is still seen");
    interruptions = 0;
    std::thread interrupter(interrupt_then_write, ::pthread_self(), 100ms, fds.write.get(), true);
    EXPECT_TRUE(console::byte_arrives_within(fds.read.get(), 5000));
    interrupter.join();
    EXPECT_GT(interruptions.load(), 0) << "the wait was interrupted";
    char taken = 0;
    ASSERT_EQ(::read(fds.read.get(), &taken, 1), 1);
  }
  {
    SCOPED_TRACE("without a byte the wait lasts its whole time, interrupted or not");
    interruptions = 0;
    const auto start = std::chrono::steady_clock::now();
    std::thread interrupter(interrupt_then_write, ::pthread_self(), 100ms, fds.write.get(), false);
    EXPECT_FALSE(console::byte_arrives_within(fds.read.get(), 200));
    interrupter.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_GT(interruptions.load(), 0);
  }
}

TEST(byte_arrival, a_descriptor_past_1024_is_waited_on_like_any_other) {
  // A program may inherit many open descriptors; the terminal it opens for a
  // key wait then gets a number past what an fd_set holds.
  constexpr int high = 1100;
  struct rlimit files {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  if (files.rlim_max != RLIM_INFINITY && files.rlim_max <= high) {
    GTEST_SKIP() << "the hard limit of open files (" << files.rlim_max << ") does not reach descriptor " << high;
  }
  const struct rlimit previous = files;
  if (files.rlim_cur == RLIM_INFINITY || files.rlim_cur <= high) {
    files.rlim_cur = high + 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
  }
  const test_support::pipe_ends fds = test_support::make_pipe();
  ASSERT_EQ(::dup2(fds.read.get(), high), high);
  test_support::unique_fd high_copy(high);
  EXPECT_FALSE(console::byte_arrives_within(high, 20));
  (void)!::write(fds.write.get(), "x", 1);
  EXPECT_TRUE(console::byte_arrives_within(high, 5000));
  high_copy.reset();  // before the limit of open files goes back
  ::setrlimit(RLIMIT_NOFILE, &previous);
}

}  // namespace
