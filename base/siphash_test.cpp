/*
 * Checks the one-call hash against a published vector, and the incremental hash against the
 * one-call hash.
 */
#include "base/siphash.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavlin {
namespace {

// The SipHash paper's vector: key 00..0f, message 00..0e.
TEST(SipHash, MatchesThePublishedTwoFourVector) {
  SipKey key{};
  for (std::uint8_t i = 0; i < 16; ++i) key[i] = i;
  std::vector<std::uint8_t> message;
  for (std::uint8_t i = 0; i < 15; ++i) message.push_back(i);
  EXPECT_EQ(siphash(key, 2, 4, message), 0xa129ca6149be45e5ULL);
}

TEST(SipHash, PiecesHashLikeTheWholeAndRoundsMatter) {
  const std::vector<std::uint8_t> whole = {'a', 'b', 0xFF, 'c', 0xFF};
  SipHash13 pieces;
  // The split falls after the third byte, so neither piece fills an 8-byte SipHash word.
  pieces.update(std::span(whole).first(3));
  pieces.update(std::span(whole).subspan(3));
  const std::uint64_t one_three = siphash(SipKey{}, 1, 3, whole);
  EXPECT_EQ(pieces.finish(), one_three);
  // Same key and data with other rounds must differ, which shows that the round parameters take
  // effect.
  EXPECT_NE(one_three, siphash(SipKey{}, 2, 4, whole));
}

}  // namespace
}  // namespace tavlin
