/*
 * Checks that a cancel raises the flag of the one path it names, against the process-wide table.
 */
#include "app/state/transfer.h"

#include <gtest/gtest.h>

namespace tavlin::app {
namespace {

TEST(CancelTransfer, RaisesTheFlagOfExactlyThatPathOnly) {
  // Has to precede the register call: the table outlives the test, and a cancel leaves its entry
  // in place.
  EXPECT_FALSE(cancel_transfer("C:/nothing/here.txt")) << "nothing enters transfers, so the table is empty";
  auto flag = std::make_shared<std::atomic<bool>>(false);
  register_transfer("/home/a/Tavlin/Big.mov", flag);
  EXPECT_FALSE(cancel_transfer("/home/a/tavlin/big.mov")) << "byte for byte, no case folding";
  EXPECT_FALSE(flag->load());
  EXPECT_TRUE(cancel_transfer("/home/a/Tavlin/Big.mov"));
  EXPECT_TRUE(flag->load());
  EXPECT_TRUE(cancel_transfer("/home/a/Tavlin/Big.mov")) << "the entry stays";
}

}  // namespace
}  // namespace tavlin::app
