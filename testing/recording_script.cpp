/*
 * Writes an executable shell script and later reads back the files its runs leave in the records
 * folder. A run saves its input first, if asked to, and its arguments last, under a name that
 * appears only when they are complete. The reader looks for that name alone, so nothing but the
 * folder and the file extensions ties the two sides together.
 */
#include "testing/recording_script.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/temp_dir.h"

namespace tavlin::testing {

namespace {

// Nothing can be escaped inside single quotes, so a quote in the text closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

}  // namespace

RecordingScript::RecordingScript(const std::filesystem::path& folder, const std::string& name, ScriptOptions options)
    : program_(folder / name), records_(folder / (name + ".runs")) {
  std::filesystem::create_directories(records_);
  std::ostringstream script;
  script << "#!/bin/sh\n"
         << "r=" << shell_quoted(records_.string()) << "/$(date +%s%N)-$$\n";
  // cat reads to the end of the input before the arguments are written, so the input file is whole
  // by the time the run is counted.
  if (options.record_input) script << "cat > \"$r.input\"\n";
  // The rename keeps a polling reader from seeing half-written arguments.
  script << "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$r.tmp\"\n"
         << "mv \"$r.tmp\" \"$r.args\"\n";
  if (!options.prints.empty()) script << "printf '%s\\n' " << shell_quoted(options.prints) << "\n";
  script << "exit " << options.exit_code << "\n";
  write_file(program_, script.str());
  std::filesystem::permissions(program_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
}

std::vector<ScriptRun> RecordingScript::runs() const {
  std::vector<std::filesystem::path> done;
  for (const auto& entry : std::filesystem::directory_iterator(records_))
    if (entry.path().extension() == ".args") done.push_back(entry.path());
  // File names begin with the start time in nanoseconds, so sorting by name puts the oldest run
  // first; the process id separates runs with the same time.
  std::sort(done.begin(), done.end());
  std::vector<ScriptRun> runs;
  for (const auto& args_file : done) {
    ScriptRun run;
    std::istringstream lines(read_file(args_file));
    std::string line;
    std::getline(lines, line);
    const int count = std::stoi(line);
    for (int i = 0; i < count && std::getline(lines, line); ++i) run.args.push_back(line);
    auto input_file = args_file;
    input_file.replace_extension(".input");
    if (std::filesystem::exists(input_file)) run.input = read_file(input_file);
    runs.push_back(std::move(run));
  }
  return runs;
}

bool RecordingScript::wait_for_runs(std::size_t n, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (runs().size() < n) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace tavlin::testing
