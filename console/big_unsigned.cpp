/*
 * Unsigned whole numbers of any size, held as 32-bit limbs with the least significant first and
 * zero as no limbs at all. A value is built from decimal digits, scaled by powers of 5 and of 2,
 * and divided; bit_length, bits_64 and any_below then read out its size, a 64-bit window and
 * whether anything lies under a given bit. The top limb is kept nonzero by trim, which bit_length
 * and the long division rely on.
 */
#include "console/big_unsigned.hpp"

#include <bit>
#include <utility>

namespace console {

big_unsigned::big_unsigned(std::vector<std::uint32_t> limbs) : limbs_(std::move(limbs)) { trim(); }

// The digits must all be '0' to '9', as nothing checks them; an empty text gives zero. Nine digits
// a group keep both chunk and scale (at most 10^9) within 32 bits. "12345678901" is taken as 12,
// then 12 * 10^9 + 345678901.
big_unsigned big_unsigned::from_decimal(std::string_view digits) {
  big_unsigned value;
  std::size_t i = 0;
  // A first group of 1 to 9 digits, then groups of 9.
  std::size_t group = digits.size() % 9 == 0 ? 9 : digits.size() % 9;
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
  if (limbs_.empty()) {
    return 0;
  }
  return 32 * limbs_.size() - static_cast<std::size_t>(std::countl_zero(limbs_.back()));
}

void big_unsigned::multiply_add(std::uint32_t factor, std::uint32_t addend) {
  std::uint64_t carry = addend;
  for (std::uint32_t& l : limbs_) {
    // Cannot overflow: (2^32 - 1)^2 + (2^32 - 1) is still below 2^64, and the carry fits one limb.
    const std::uint64_t v = std::uint64_t{l} * factor + carry;
    l = static_cast<std::uint32_t>(v);
    carry = v >> 32;
  }
  if (carry != 0) {
    limbs_.push_back(static_cast<std::uint32_t>(carry));
  }
  trim();
}

void big_unsigned::multiply_by_power_of_5(long long power) {
  // The largest power of 5 that fits 32 bits. A power of 30 takes two of these steps and a last
  // factor of 5^4 = 625.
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
  if (limbs_.empty() || bits == 0) {
    return;
  }
  const unsigned part = static_cast<unsigned>(bits % 32);
  // Skipped for whole-limb shifts, where l >> 32 would be undefined.
  if (part != 0) {
    std::uint32_t carry = 0;
    for (std::uint32_t& l : limbs_) {
      const std::uint32_t next = l >> (32 - part);
      l = (l << part) | carry;
      carry = next;
    }
    if (carry != 0) {
      limbs_.push_back(carry);
    }
  }
  limbs_.insert(limbs_.begin(), bits / 32, 0u);
}

std::uint32_t big_unsigned::divide(std::uint32_t divisor) {
  std::uint64_t rest = 0;
  for (std::size_t i = limbs_.size(); i-- > 0;) {
    // The divisor must not be 0. As rest stays below it, each partial quotient fits one limb.
    const std::uint64_t v = (rest << 32) | limbs_[i];
    limbs_[i] = static_cast<std::uint32_t>(v / divisor);
    rest = v % divisor;
  }
  trim();
  return static_cast<std::uint32_t>(rest);
}

void big_unsigned::set_lowest_bit() {
  if (limbs_.empty()) {
    limbs_.push_back(1);
  } else {
    limbs_[0] |= 1;
  }
}

bool big_unsigned::any_below(std::size_t bits) const {
  const std::size_t whole = bits / 32;
  for (std::size_t i = 0; i < whole && i < limbs_.size(); ++i) {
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
  // A 64-bit window that starts inside a limb touches three: from = 40 places limbs 1, 2 and 3 at
  // -8, 24 and 56.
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
  while (!limbs_.empty() && limbs_.back() == 0) {
    limbs_.pop_back();
  }
}

// Long division by limbs: each quotient limb is estimated from the leading
// limbs and corrected, with the divisor shifted until its top bit is set
// (the classic schoolbook algorithm).
big_quotient divide(big_unsigned dividend, const big_unsigned& divisor) {
  const std::size_t n = divisor.limbs().size();
  if (n == 1) {
    const bool inexact = dividend.divide(divisor.limbs()[0]) != 0;
    return {std::move(dividend), inexact};
  }
  // Fewer limbs mean a smaller number, so the quotient is 0 and the dividend itself is the
  // remainder.
  if (dividend.limbs().size() < n) {
    const bool inexact = !dividend.limbs().empty();
    return {big_unsigned(), inexact};
  }
  // Shifting both numbers alike leaves the quotient unchanged and the remainder zero or nonzero as
  // before. The set top bit keeps each estimate close to the true limb.
  const auto shift = static_cast<std::size_t>(std::countl_zero(divisor.limbs().back()));
  big_unsigned normalised = divisor;
  normalised.shift_left(shift);
  dividend.shift_left(shift);
  const std::vector<std::uint32_t>& v = normalised.limbs();
  std::vector<std::uint32_t> u = dividend.limbs();
  u.push_back(0);
  const std::size_t m = u.size() - 1 - n;
  std::vector<std::uint32_t> q(m + 1, 0);
  constexpr std::uint64_t base = std::uint64_t{1} << 32;
  for (std::size_t j = m + 1; j-- > 0;) {
    const std::uint64_t top = (std::uint64_t{u[j + n]} << 32) | u[j + n - 1];
    std::uint64_t estimate = top / v[n - 1];
    std::uint64_t rest = top % v[n - 1];
    // The estimate is never too small. Once rest reaches base the test could no longer hold, and
    // rest << 32 would lose bits.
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
      // A negative t shifts to -1, which raises the borrow: 0 - 1 stores 0xFFFFFFFF and borrows 1.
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
  bool inexact = false;
  // What is left in the low n limbs is the shifted remainder.
  for (std::size_t i = 0; i < n; ++i) {
    inexact = inexact || u[i] != 0;
  }
  return {big_unsigned(std::move(q)), inexact};
}

}  // namespace console
