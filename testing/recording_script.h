// A small shell script standing in for a desktop tool (opener, folder picker, clipboard). Each run
// records its arguments, and its standard input when asked, in a folder of its own; it can print a
// scripted answer and end with a chosen code. Tests point TAVLIN_OPENER and friends at program().
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tavlin::testing {

struct ScriptOptions {
  bool record_input = false;
  std::string prints;  // written to standard output
  int exit_code = 0;

  static ScriptOptions printing(std::string text) { return {false, std::move(text), 0}; }
  static ScriptOptions exiting(int code) { return {false, "", code}; }
  static ScriptOptions reading_input(int code = 0) { return {true, "", code}; }
};

struct ScriptRun {
  std::vector<std::string> args;
  std::string input;
};

class RecordingScript {
 public:
  RecordingScript(const std::filesystem::path& folder, const std::string& name, ScriptOptions options = {});
  const std::filesystem::path& program() const { return program_; }
  // Finished runs, oldest first.
  std::vector<ScriptRun> runs() const;
  // Polls until at least n runs have finished; false when the time runs out first.
  bool wait_for_runs(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  std::filesystem::path program_;
  std::filesystem::path records_;
};

}  // namespace tavlin::testing
