#pragma once
// A small value that this thread shares with its own signal handlers.
//
// The language promises two kinds of object to a signal handler: a lock-free
// atomic, and a volatile std::sig_atomic_t. Machines without a lock-free
// atomic of the value's size (armv5, whose atomics are calls into the
// C library's helpers, and RISC-V for small types) take the second, with a
// signal fence on each side of every access, so that what the program
// writes before a store is seen by a handler that reads the value after it.
// The values held are ints and bools, which fit a sig_atomic_t.

#include <atomic>
#include <csignal>
#include <type_traits>

namespace system_floor {

template <class T>
class signal_shared {
  static_assert(std::is_same_v<T, int> || std::is_same_v<T, bool>);

 public:
  constexpr explicit signal_shared(T value) noexcept : value_(held(value)) {}
  signal_shared(const signal_shared&) = delete;
  signal_shared& operator=(const signal_shared&) = delete;

  T load() const noexcept {
    if constexpr (lock_free) {
      return value_.load();
    } else {
      std::atomic_signal_fence(std::memory_order_seq_cst);
      const T value = static_cast<T>(value_);
      std::atomic_signal_fence(std::memory_order_seq_cst);
      return value;
    }
  }

  void store(T value) noexcept {
    if constexpr (lock_free) {
      value_.store(value);
    } else {
      std::atomic_signal_fence(std::memory_order_seq_cst);
      value_ = held(value);
      std::atomic_signal_fence(std::memory_order_seq_cst);
    }
  }

 private:
  static constexpr bool lock_free = std::atomic<T>::is_always_lock_free;
  using storage = std::conditional_t<lock_free, std::atomic<T>, volatile std::sig_atomic_t>;

  static constexpr auto held(T value) noexcept {
    if constexpr (lock_free) {
      return value;
    } else {
      return static_cast<std::sig_atomic_t>(value);
    }
  }

  storage value_;
};

}  // namespace system_floor
