#include "app/explorer/sparse_package.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "testing/recording_script.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

using testing::RecordingScript;
using testing::ScopedEnv;
using testing::ScriptOptions;
using testing::TempDir;
namespace fs = std::filesystem;

// A stand-in interpreter made of one shell body, for the cases a recording script cannot play.
fs::path shell_stand_in(const TempDir& dir, const std::string& body) {
  auto program = dir / "powershell";
  testing::write_file(program, "#!/bin/sh\n" + body + "\n");
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

std::vector<std::string> expected_args(const std::string& command) {
  return {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", command};
}

TEST(SparsePackage, QuotesEveryMarkThatEndsALiteral) {
  struct Case {
    std::string text, quoted;
  } cases[] = {
      {"", "''"},
      {"'", "''''"},
      {"\u2018", "'\u2018\u2018'"},
      {"\u2019", "'\u2019\u2019'"},
      {"\u201A", "'\u201A\u201A'"},
      {"\u201B", "'\u201B\u201B'"},
      {"Dad\u2019s files", "'Dad\u2019\u2019s files'"},
      {"C:\\a b\\it's", "'C:\\a b\\it''s'"},
  };
  for (const auto& c : cases) EXPECT_EQ(ps_quote(c.text), c.quoted) << c.text;
}

TEST(SparsePackage, WithoutAnInterpreterNothingRunsAndNothingIsReported) {
  ScopedEnv none(kPowerShellEnvVar, std::nullopt);
  EXPECT_EQ(run_powershell("Get-Date").error(), "PowerShell is not available on this system");
  EXPECT_FALSE(sparse_package_installed());
  EXPECT_EQ(remove_sparse_package(), std::nullopt);
  ScopedEnv relative(kPowerShellEnvVar, "powershell");
  EXPECT_FALSE(run_powershell("Get-Date").has_value());
}

TEST(SparsePackage, RunsTheInterpreterWithTheFixedArgumentsAndTheQuotedName) {
  TempDir dir;
  RecordingScript ps(dir.path(), "powershell", ScriptOptions::printing("  Velquist.Pkg_1.0_x64  "));
  ScopedEnv env(kPowerShellEnvVar, ps.program().string());
  EXPECT_TRUE(sparse_package_installed());
  EXPECT_EQ(remove_sparse_package(), "sparse package: removed");
  auto runs = ps.runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].args, expected_args(package_query_command()));
  EXPECT_EQ(runs[2].args, expected_args(package_remove_command()));
  EXPECT_EQ(package_query_command(),
            "$p = Get-AppxPackage -Name 'Velquist.OrvikFilesGarrowickContextMenu' ; if ($p) { $p.PackageFullName }");
  EXPECT_EQ(run_powershell("x")->output, "Velquist.Pkg_1.0_x64");
}

TEST(SparsePackage, AFailureGivesTheFirstLineThatIsNotBlank) {
  TempDir dir;
  auto install = dir / "install";
  testing::write_file(install / "shell" / "OrvikFilesContextMenu.msix", std::string(1025, 'p'));
  ScopedEnv env(kPowerShellEnvVar,
                shell_stand_in(dir, "echo '   ' >&2; echo ' Deployment failed: 0x80073CF3 ' >&2; echo more >&2; exit 1")
                    .string());
  auto added = add_sparse_package(install);
  EXPECT_EQ(added.kind, SparseAdd::Kind::Failed);
  EXPECT_EQ(added.failure, "Deployment failed: 0x80073CF3");
}

TEST(SparsePackage, OnlyARegularFileOverAKilobyteIsOffered) {
  TempDir dir;
  RecordingScript ps(dir.path(), "powershell");
  ScopedEnv env(kPowerShellEnvVar, ps.program().string());
  auto package = [&](const std::string& install) { return dir / install / "shell" / "OrvikFilesContextMenu.msix"; };
  testing::write_file(package("small"), std::string(1024, 'p'));
  fs::create_directories(package("folder"));
  testing::write_file(dir / "real.msix", std::string(4096, 'p'));
  fs::create_directories(package("link").parent_path());
  fs::create_symlink(dir / "real.msix", package("link"));
  for (auto install : {"small", "folder", "link", "missing"}) {
    EXPECT_EQ(add_sparse_package(dir / install).kind, SparseAdd::Kind::NoPackageFile) << install;
  }
  EXPECT_EQ(add_sparse_package({}).kind, SparseAdd::Kind::NoPackageFile);
  EXPECT_TRUE(ps.runs().empty());

  testing::write_file(package("it's"), std::string(1025, 'p'));
  EXPECT_EQ(add_sparse_package(dir / "it's").kind, SparseAdd::Kind::Added);
  ASSERT_EQ(ps.runs().size(), 1u);
  auto shell = (dir / "it's" / "shell").string();
  auto quote = [](std::string s) {
    std::string out;
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return "'" + out + "'";
  };
  EXPECT_EQ(ps.runs()[0].args.back(), "$ErrorActionPreference='Stop'; Add-AppxPackage -Path " +
                                          quote(shell + "/OrvikFilesContextMenu.msix") + " -ExternalLocation " +
                                          quote(shell) + " -ForceUpdateFromAnyVersion");
}

TEST(SparsePackage, LargeOutputSlowAndLingeringChildrenNeverHang) {
  TempDir dir;
  {
    ScopedEnv env(kPowerShellEnvVar, shell_stand_in(dir, "head -c 3000000 /dev/zero | tr '\\0' x; exit 0").string());
    auto big = run_powershell("x");
    ASSERT_TRUE(big.has_value());
    EXPECT_TRUE(big->success);
    EXPECT_EQ(big->output.size(), std::size_t{1} << 20);
  }
  {
    ScopedEnv env(kPowerShellEnvVar, shell_stand_in(dir, "exec sleep 30").string());
    auto slow = run_powershell("x", {.time = std::chrono::milliseconds(200)});
    ASSERT_TRUE(slow.has_value());
    EXPECT_FALSE(slow->success);
    EXPECT_EQ(slow->output, "PowerShell did not finish in 60 seconds");
  }
  {
    // The grandchild keeps standard output open long after the interpreter has ended.
    ScopedEnv env(kPowerShellEnvVar, shell_stand_in(dir, "sleep 5 & echo done; exit 0").string());
    auto started = std::chrono::steady_clock::now();
    auto lingering = run_powershell("x", {.time = std::chrono::seconds(20)});
    ASSERT_TRUE(lingering.has_value());
    EXPECT_TRUE(lingering->success);
    EXPECT_EQ(lingering->output, "done");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  }
}

}  // namespace
}  // namespace tavlin::app
