/*
 * Puts a recording script in the clipboard tool's place and compares what it received with what
 * was copied.
 */
#include "platform/shell/clipboard.h"

#include <gtest/gtest.h>

#include "testing/recording_script.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tavlin::platform {
namespace {

using tavlin::testing::RecordingScript;
using tavlin::testing::ScopedEnv;
using tavlin::testing::ScriptOptions;
using tavlin::testing::TempDir;

TEST(Clipboard, TheTextGoesOnStandardInputExactlyAndTheToolIsWaitedFor) {
  TempDir temp;
  // The script is set to end with status 3, so a copy that succeeds shows that the status is
  // ignored.
  RecordingScript tool(temp.path(), "clip", ScriptOptions::reading_input(3));
  ScopedEnv env("TAVLIN_CLIPBOARD", tool.program().string());
  const std::string link = "https://files.example.test/files/?doc=k%C3%BC&act=readonly";
  ASSERT_TRUE(copy_text(link));  // its exit status is not examined
  ASSERT_EQ(tool.runs().size(), 1u);  // already finished: copy_text waited
  EXPECT_EQ(tool.runs()[0].input, link);
  EXPECT_TRUE(tool.runs()[0].args.empty());
  // These 307200 bytes exceed the usual 65536 of a Linux pipe, so the text arrives whole only if
  // it is fed while the tool reads.
  std::string big(300 * 1024, 'x');  // more than a pipe holds
  ASSERT_TRUE(copy_text(big));
  EXPECT_EQ(tool.runs().at(1).input, big);
}

TEST(Clipboard, AToolThatCannotStartIsAnError) {
  TempDir temp;
  ScopedEnv env("TAVLIN_CLIPBOARD", (temp / "missing").string());
  EXPECT_FALSE(copy_text("x"));
}

}  // namespace
}  // namespace tavlin::platform
