#include "console/decimal_to_extended.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace console {
namespace {

// The decimal exponents past which no digits can make a finite value, or a
// value that rounds to anything but zero: 10^4933 is above the largest
// finite value (about 1.19e4932), 10^-4952 below half the smallest
// subnormal (2^-16446, about 1.82e-4951).
constexpr long long overflow_exponent = 4933;
constexpr long long underflow_exponent = -4952;

// Numbers of up to 19 digits (below 2^64) scaled by at most 10^27 (5^27 is
// below 2^64) take the short way.
constexpr std::size_t short_digits = 19;
constexpr long long short_exponent = 27;

// An unsigned integer of any size: 32-bit limbs, least significant first,
// with no zero limb at the top.
class big_unsigned {
 public:
  big_unsigned() = default;
  explicit big_unsigned(std::vector<std::uint32_t> limbs) : limbs_(std::move(limbs)) { trim(); }

  const std::vector<std::uint32_t>& limbs() const { return limbs_; }
  std::uint32_t limb(std::size_t i) const { return i < limbs_.size() ? limbs_[i] : 0; }

  std::size_t bit_length() const {
    if (limbs_.empty()) {
      return 0;
    }
    return 32 * limbs_.size() - static_cast<std::size_t>(std::countl_zero(limbs_.back()));
  }

  // this = this * factor + addend
  void multiply_add(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& l : limbs_) {
      const std::uint64_t v = std::uint64_t{l} * factor + carry;
      l = static_cast<std::uint32_t>(v);
      carry = v >> 32;
    }
    if (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry));
    }
  }

  void multiply_by_power_of_5(long long power) {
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

  void shift_left(std::size_t bits) {
    if (limbs_.empty() || bits == 0) {
      return;
    }
    const unsigned part = static_cast<unsigned>(bits % 32);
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

  // this = this / divisor; gives the remainder.
  std::uint32_t divide(std::uint32_t divisor) {
    std::uint64_t rest = 0;
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      const std::uint64_t v = (rest << 32) | limbs_[i];
      limbs_[i] = static_cast<std::uint32_t>(v / divisor);
      rest = v % divisor;
    }
    trim();
    return static_cast<std::uint32_t>(rest);
  }

  void set_lowest_bit() {
    if (limbs_.empty()) {
      limbs_.push_back(1);
    } else {
      limbs_[0] |= 1;
    }
  }

  // True when any of the lowest `bits` bits is 1.
  bool any_below(std::size_t bits) const {
    const std::size_t whole = bits / 32;
    for (std::size_t i = 0; i < whole && i < limbs_.size(); ++i) {
      if (limbs_[i] != 0) {
        return true;
      }
    }
    const unsigned part = static_cast<unsigned>(bits % 32);
    return part != 0 && (limb(whole) & ((std::uint32_t{1} << part) - 1)) != 0;
  }

  // The 64 bits from bit `from` up.
  std::uint64_t bits_64(std::size_t from) const {
    const std::size_t whole = from / 32;
    const unsigned part = static_cast<unsigned>(from % 32);
    std::uint64_t v = 0;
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

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) {
      limbs_.pop_back();
    }
  }

  std::vector<std::uint32_t> limbs_;
};

big_unsigned from_digits(std::string_view digits) {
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

// value * 2^exponent, rounded.
extended_real rounded(bool negative, const big_unsigned& value, long long exponent) {
  const std::size_t length = value.bit_length();
  if (length <= 128) {
    return extended_real::rounded(negative, value.bits_64(64), value.bits_64(0), static_cast<int>(exponent));
  }
  const std::size_t from = length - 128;
  const std::uint64_t sticky = value.any_below(from) ? 1u : 0u;
  return extended_real::rounded(negative, value.bits_64(from + 64), value.bits_64(from) | sticky,
                                static_cast<int>(exponent + static_cast<long long>(from)));
}

// floor(dividend / divisor), its lowest bit set when there is a remainder:
// long division by limbs, each quotient limb estimated from the leading limbs
// and corrected (the classic algorithm, with the divisor shifted until its
// top bit is set).
big_unsigned quotient_jamming(big_unsigned dividend, const big_unsigned& divisor) {
  const std::size_t n = divisor.limbs().size();
  if (n == 1) {
    if (dividend.divide(divisor.limb(0)) != 0) {
      dividend.set_lowest_bit();
    }
    return dividend;
  }
  if (dividend.limbs().size() < n) {
    big_unsigned zero;
    zero.set_lowest_bit();  // a remainder only
    return zero;
  }
  const auto shift = static_cast<std::size_t>(std::countl_zero(divisor.limbs().back()));
  big_unsigned v_big = divisor;
  v_big.shift_left(shift);
  dividend.shift_left(shift);
  const std::vector<std::uint32_t>& v = v_big.limbs();
  std::vector<std::uint32_t> u = dividend.limbs();
  u.push_back(0);
  const std::size_t m = u.size() - 1 - n;
  std::vector<std::uint32_t> q(m + 1, 0);
  constexpr std::uint64_t base = std::uint64_t{1} << 32;
  for (std::size_t j = m + 1; j-- > 0;) {
    const std::uint64_t top = (std::uint64_t{u[j + n]} << 32) | u[j + n - 1];
    std::uint64_t estimate = top / v[n - 1];
    std::uint64_t rest = top % v[n - 1];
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
      u[j + n] = static_cast<std::uint32_t>(u[j + n] + carry);
    }
    q[j] = static_cast<std::uint32_t>(estimate);
  }
  big_unsigned quotient(std::move(q));
  for (std::size_t i = 0; i < n; ++i) {
    if (u[i] != 0) {
      quotient.set_lowest_bit();
      break;
    }
  }
  return quotient;
}

extended_real infinity(bool negative) {
  return extended_real::from_fields(extended_real::leading_bit, negative ? 0xFFFF : extended_real::exponent_mask);
}

extended_real zero(bool negative) { return extended_real::from_fields(0, negative ? extended_real::sign_bit : 0); }

// x * 2^power, for a normal x whose scaled value stays normal.
extended_real scaled(const extended_real& x, long long power) {
  return extended_real::from_fields(x.significand(), static_cast<std::uint16_t>(x.sign_exponent() + power));
}

// Up to 19 digits and 10^-27 to 10^27: the digits and the power of 5 are
// exact in extended precision, so one rounded product or quotient, scaled by
// the power of 2, is the correctly rounded value.
extended_real short_decimal(bool negative, std::string_view digits, long long exponent) {
  std::uint64_t value = 0;
  for (const char c : digits) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  std::uint64_t five = 1;
  for (long long k = exponent < 0 ? -exponent : exponent; k > 0; --k) {
    five *= 5;
  }
  const extended_real x = extended_real::rounded(negative, 0, value, 0);
  const extended_real y = extended_real::rounded(false, 0, five, 0);
  return scaled(exponent < 0 ? x / y : x * y, exponent);
}

}  // namespace

extended_real decimal_to_extended(bool negative, std::string_view digits, long long exponent) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) {
    return zero(negative);
  }
  const std::size_t last = digits.find_last_not_of('0');
  exponent += static_cast<long long>(digits.size() - 1 - last);  // trailing zeros only scale
  digits = digits.substr(first, last - first + 1);
  const auto count = static_cast<long long>(digits.size());
  if (count - 1 + exponent >= overflow_exponent) {
    return infinity(negative);
  }
  if (count + exponent <= underflow_exponent) {
    return zero(negative);
  }
  if (digits.size() <= short_digits && exponent >= -short_exponent && exponent <= short_exponent) {
    return short_decimal(negative, digits, exponent);
  }
  big_unsigned value = from_digits(digits);
  if (exponent >= 0) {
    value.multiply_by_power_of_5(exponent);
    return rounded(negative, value, exponent);
  }
  // value / 10^k = value / 5^k * 2^-k: the quotient scaled by 2^shift to
  // 67 or 68 bits, enough to round it with the remainder as a sticky bit.
  const long long k = -exponent;
  big_unsigned divisor;
  divisor.multiply_add(1, 1);
  divisor.multiply_by_power_of_5(k);
  const long long shift =
      67 - (static_cast<long long>(value.bit_length()) - static_cast<long long>(divisor.bit_length()));
  if (shift > 0) {
    value.shift_left(static_cast<std::size_t>(shift));
  } else {
    divisor.shift_left(static_cast<std::size_t>(-shift));
  }
  return rounded(negative, quotient_jamming(std::move(value), divisor), -shift - k);
}

}  // namespace console
