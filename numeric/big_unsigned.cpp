/*
 * Arithmetic on large unsigned integers kept as base-2^32 limbs, lowest first, changed in place
 * without heap use. Decimal digits enter through repeated multiply_add, which also does the
 * scaling by powers of 5; shifts scale by powers of 2. Reading the top limb, as bit_length and the
 * long division do, relies on it never being zero, so operations that can clear it end in trim.
 * Staying within capacity is the caller's duty, stated by the asserts.
 */
#include "numeric/big_unsigned.hpp"

#include <algorithm>
#include <bit>
#include <cassert>

namespace numeric {

big_unsigned::big_unsigned(std::span<const std::uint32_t> limbs) : size_(limbs.size()) {
  assert(limbs.size() <= capacity);
  std::copy(limbs.begin(), limbs.end(), limbs_);
  trim();
}

// Copies just the limbs in use; those above size_ may never have been written.
big_unsigned::big_unsigned(const big_unsigned& other) : size_(other.size_) {
  std::copy(other.limbs_, other.limbs_ + other.size_, limbs_);
}

big_unsigned& big_unsigned::operator=(const big_unsigned& other) {
  if (this != &other) {
    size_ = other.size_;
    std::copy(other.limbs_, other.limbs_ + other.size_, limbs_);
  }
  return *this;
}

void big_unsigned::push_back(std::uint32_t limb) {
  assert(size_ < capacity && "the value fits the limbs held");
  limbs_[size_++] = limb;
}

big_unsigned big_unsigned::from_decimal(std::string_view digits) {
  big_unsigned value;
  std::size_t i = 0;
  // A first group of 1 to 9 digits, then groups of 9.
  std::size_t group = digits.size() % 9 == 0 ? 9 : digits.size() % 9;
  // Eleven digits "12345678901" split into "12" and "345678901": the value becomes 12, then 12 *
  // 10^9 + 345678901. No digits at all give zero.
  while (i < digits.size()) {
    std::uint32_t chunk = 0;
    std::uint32_t scale = 1;
    for (std::size_t j = 0; j < group; ++j) {
      chunk = chunk * 10 + static_cast<std::uint32_t>(digits[i + j] - '0');
      scale *= 10;
    }
    value.multiply_add(scale, chunk);
    i += group;
    group = 9;
  }
  return value;
}

std::size_t big_unsigned::bit_length() const {
  if (size_ == 0) {
    return 0;
  }
  // The top limb is not zero, so its leading zeros number at most 31. Limbs {0, 1} give 64 - 31 =
  // 33.
  return 32 * size_ - static_cast<std::size_t>(std::countl_zero(limbs_[size_ - 1]));
}

void big_unsigned::multiply_add(std::uint32_t factor, std::uint32_t addend) {
  std::uint64_t carry = addend;
  for (std::size_t i = 0; i < size_; ++i) {
    // Cannot overflow: (2^32 - 1)^2 plus a carry below 2^32 stays under 2^64.
    const std::uint64_t v = std::uint64_t{limbs_[i]} * factor + carry;
    limbs_[i] = static_cast<std::uint32_t>(v);
    carry = v >> 32;
  }
  if (carry != 0) {
    push_back(static_cast<std::uint32_t>(carry));
  }
  // A factor of 0 leaves zero limbs behind.
  trim();
}

void big_unsigned::multiply_by_power_of_5(long long power) {
  // The largest power of 5 that fits 32 bits. A power of 30 takes two such steps, then one by 5^4
  // = 625; zero or less changes nothing.
  constexpr std::uint32_t five_to_13 = 1220703125;
  for (; power >= 13; power -= 13) {
    multiply_add(five_to_13, 0);
  }
  std::uint32_t rest = 1;
  for (; power > 0; --power) {
    rest *= 5;
  }
  if (rest != 1) {
    multiply_add(rest, 0);
  }
}

void big_unsigned::shift_left(std::size_t bits) {
  if (size_ == 0 || bits == 0) {
    return;
  }
  const unsigned part = static_cast<unsigned>(bits % 32);
  // Skipped for whole-limb shifts, since shifting a 32-bit limb by 32 is undefined.
  if (part != 0) {
    std::uint32_t carry = 0;
    for (std::size_t i = 0; i < size_; ++i) {
      const std::uint32_t next = limbs_[i] >> (32 - part);
      limbs_[i] = (limbs_[i] << part) | carry;
      carry = next;
    }
    if (carry != 0) {
      push_back(carry);
    }
  }
  const std::size_t whole = bits / 32;
  assert(size_ + whole <= capacity && "the value fits the limbs held");
  // Backward because the ranges overlap, with the target higher up.
  std::copy_backward(limbs_, limbs_ + size_, limbs_ + size_ + whole);
  std::fill(limbs_, limbs_ + whole, 0u);
  size_ += whole;
}

std::uint32_t big_unsigned::divide(std::uint32_t divisor) {
  std::uint64_t rest = 0;
  // From the top down, the rest stays below the divisor, so each quotient limb fits 32 bits.
  for (std::size_t i = size_; i-- > 0;) {
    const std::uint64_t v = (rest << 32) | limbs_[i];
    limbs_[i] = static_cast<std::uint32_t>(v / divisor);
    rest = v % divisor;
  }
  trim();
  return static_cast<std::uint32_t>(rest);
}

void big_unsigned::set_lowest_bit() {
  if (size_ == 0) {
    push_back(1);
  } else {
    limbs_[0] |= 1;
  }
}

bool big_unsigned::any_below(std::size_t bits) const {
  const std::size_t whole = bits / 32;
  for (std::size_t i = 0; i < whole && i < size_; ++i) {
    if (limbs_[i] != 0) {
      return true;
    }
  }
  const unsigned part = static_cast<unsigned>(bits % 32);
  return part != 0 && (limb(whole) & ((std::uint32_t{1} << part) - 1)) != 0;
}

std::uint64_t big_unsigned::bits_64(std::size_t from) const {
  const std::size_t whole = from / 32;
  const unsigned part = static_cast<unsigned>(from % 32);
  std::uint64_t v = 0;
  // An unaligned window touches three limbs. From bit 40, limb 1 moves right by 8, limb 2 left by
  // 24 and limb 3 left by 56; limbs past the top read as zero.
  for (std::size_t i = 0; i < 3; ++i) {
    const std::uint64_t l = limb(whole + i);
    const int at = static_cast<int>(32 * i) - static_cast<int>(part);
    if (at < 0) {
      v |= l >> -at;
    } else if (at < 64) {
      v |= l << at;
    }
  }
  return v;
}

void big_unsigned::trim() {
  while (size_ > 0 && limbs_[size_ - 1] == 0) {
    --size_;
  }
}

// Long division by limbs: each quotient limb is estimated from the leading
// limbs and corrected, with the divisor shifted until its top bit is set
// (the classic schoolbook algorithm).
big_quotient divide(big_unsigned dividend, const big_unsigned& divisor) {
  const std::size_t n = divisor.limbs().size();
  if (n == 1) {
    const bool inexact = dividend.divide(divisor.limbs()[0]) != 0;
    return {dividend, inexact};
  }
  if (dividend.limbs().size() < n) {
    const bool inexact = !dividend.limbs().empty();
    return {big_unsigned(), inexact};
  }
  // With the top bit of the divisor set, an estimate from its top limb is at most 2 too large.
  // Shifting both numbers alike keeps the quotient.
  const auto shift = static_cast<std::size_t>(std::countl_zero(divisor.limbs().back()));
  big_unsigned normalised = divisor;
  normalised.shift_left(shift);
  dividend.shift_left(shift);
  const std::span<const std::uint32_t> v = normalised.limbs();
  // The dividend's limbs with one more at the top, worked on in place.
  dividend.push_back(0);
  std::uint32_t* const u = dividend.limbs_;
  const std::size_t m = dividend.size_ - 1 - n;
  big_quotient result{big_unsigned(), false};
  std::uint32_t* const q = result.quotient.limbs_;
  result.quotient.size_ = m + 1;
  constexpr std::uint64_t base = std::uint64_t{1} << 32;
  for (std::size_t j = m + 1; j-- > 0;) {
    const std::uint64_t top = (std::uint64_t{u[j + n]} << 32) | u[j + n - 1];
    std::uint64_t estimate = top / v[n - 1];
    std::uint64_t rest = top % v[n - 1];
    // Checks the estimate against the next limb of each number. Once rest reaches 2^32 the test
    // can no longer hold, and rest << 32 would lose bits.
    while (estimate >= base || estimate * v[n - 2] > ((rest << 32) | u[j + n - 2])) {
      --estimate;
      rest += v[n - 1];
      if (rest >= base) {
        break;
      }
    }
    // u[j .. j+n] -= estimate * v, adding v back once if that went below 0.
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t p = estimate * v[i];
      const std::int64_t t = std::int64_t{u[i + j]} - borrow - static_cast<std::int64_t>(p & 0xFFFFFFFFu);
      u[i + j] = static_cast<std::uint32_t>(t);
      // A negative t carries into the borrow: u = 0 and p = 1 store 0xFFFFFFFF and borrow 1.
      borrow = static_cast<std::int64_t>(p >> 32) - (t >> 32);
    }
    const std::int64_t t = std::int64_t{u[j + n]} - borrow;
    u[j + n] = static_cast<std::uint32_t>(t);
    if (t < 0) {
      --estimate;
      std::uint64_t carry = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t s = std::uint64_t{u[i + j]} + v[i] + carry;
        u[i + j] = static_cast<std::uint32_t>(s);
        carry = s >> 32;
      }
      // The carry out of the top cancels the borrow; u[j + n] is not read again.
    }
    q[j] = static_cast<std::uint32_t>(estimate);
  }
  // What remains in the low n limbs is the remainder, still shifted, which does not affect whether
  // it is zero.
  for (std::size_t i = 0; i < n; ++i) {
    result.inexact = result.inexact || u[i] != 0;
  }
  result.quotient.trim();
  return result;
}

}  // namespace numeric
