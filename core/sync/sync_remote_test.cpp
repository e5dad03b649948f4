/*
 * Checks that a changed-file error is recognised only when both the kind and the text match:
 * neither another decline nor the same text under `ServiceTrouble` passes.
 */
#include "core/sync/sync_remote.h"

#include <gtest/gtest.h>

namespace tavlin::sync {
namespace {

TEST(SyncRemote, ChangedFileIsADeclineOfItsOwn) {
  EXPECT_TRUE(is_file_changed(file_changed_error()));
  EXPECT_EQ(file_changed_error().text(), kFileChangedMessage);
  EXPECT_FALSE(is_file_changed(RemoteError{RemoteError::Declined{"no"}}));
  EXPECT_FALSE(is_file_changed(RemoteError{RemoteError::ServiceTrouble{std::string(kFileChangedMessage)}}));
}

}  // namespace
}  // namespace tavlin::sync
