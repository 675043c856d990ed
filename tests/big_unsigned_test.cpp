// Division of big unsigned integers, held against a division one bit at a
// time. The limb-by-limb division estimates each quotient limb and corrects
// it in branches that random limbs almost never reach; limbs made of the
// extreme values 0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE and 0xFFFFFFFF
// reach them often.

#include "numeric/big_unsigned.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using limbs = std::vector<std::uint32_t>;

bool at_least(const limbs& a, const limbs& b) {  // equal lengths
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) {
      return a[i] > b[i];
    }
  }
  return true;
}

// Quotient and remainder, one bit of the dividend at a time.
struct reference_division {
  limbs quotient;
  bool inexact;
};

reference_division divide_bitwise(const limbs& dividend, limbs divisor) {
  limbs rest(divisor.size() + 1, 0);
  divisor.push_back(0);
  limbs quotient(dividend.size(), 0);
  for (std::size_t bit = 32 * dividend.size(); bit-- > 0;) {
    std::uint32_t carry = (dividend[bit / 32] >> (bit % 32)) & 1;
    for (std::uint32_t& l : rest) {
      const std::uint32_t next = l >> 31;
      l = (l << 1) | carry;
      carry = next;
    }
    if (at_least(rest, divisor)) {
      std::uint32_t borrow = 0;
      for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::uint64_t take = std::uint64_t{divisor[i]} + borrow;
        borrow = rest[i] < take ? 1 : 0;
        rest[i] = static_cast<std::uint32_t>(rest[i] - take);
      }
      quotient[bit / 32] |= std::uint32_t{1} << (bit % 32);
    }
  }
  bool inexact = false;
  for (const std::uint32_t l : rest) {
    inexact = inexact || l != 0;
  }
  while (!quotient.empty() && quotient.back() == 0) {
    quotient.pop_back();
  }
  return {quotient, inexact};
}

TEST(big_unsigned, division_matches_a_division_bit_by_bit) {
  std::mt19937 rng(13);
  const std::uint32_t extremes[] = {0, 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
  const auto limb = [&] {
    return rng() % 2 == 0 ? extremes[rng() % std::size(extremes)] : static_cast<std::uint32_t>(rng());
  };
  int cases = 0;
  for (int i = 0; i < 50000; ++i) {
    limbs divisor(1 + rng() % 5);
    for (std::uint32_t& l : divisor) {
      l = limb();
    }
    if (divisor.back() == 0) {
      divisor.back() = static_cast<std::uint32_t>(1 + rng() % 3);
    }
    limbs dividend(rng() % 9);
    for (std::uint32_t& l : dividend) {
      l = limb();
    }
    const reference_division want = divide_bitwise(dividend, divisor);
    numeric::big_unsigned dividend_value(dividend);
    numeric::big_unsigned divisor_value(divisor);
    numeric::big_unsigned quotient;
    const bool inexact = numeric::divide(dividend_value, divisor_value, quotient);
    ++cases;
    if (!std::ranges::equal(quotient.limbs(), want.quotient) || inexact != want.inexact) {
      ADD_FAILURE() << "case " << i << ": " << dividend.size() << " limbs by " << divisor.size();
      break;
    }
  }
  EXPECT_EQ(cases, 50000);
}

}  // namespace
