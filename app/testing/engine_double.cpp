/*
 * Answers the engine's calls with values a test gives through set, and notes calls as text, in
 * order and with their arguments, for calls() to return. Notes and answers have separate locks,
 * each held for one statement, so a set on another thread can fall between a call's note and its
 * answer.
 */
#include "app/testing/engine_double.h"

namespace tavlin::testing {

void EngineDouble::note(std::string call) { calls_.lock()->push_back(std::move(call)); }

app::EngineStatus EngineDouble::status() {
  note("status");
  return answers_.lock()->status;
}

std::vector<app::RecentFile> EngineDouble::recent_files(std::size_t limit) {
  note("recent_files:" + std::to_string(limit));
  auto recent = answers_.lock()->recent;
  if (recent.size() > limit) recent.resize(limit);
  return recent;
}

void EngineDouble::pause() { note("pause"); }
void EngineDouble::resume() { note("resume"); }
void EngineDouble::resolve_mass_delete(bool restore) {
  note(restore ? "resolve_mass_delete:true" : "resolve_mass_delete:false");
}

std::filesystem::path EngineDouble::current_sync_folder() {
  note("current_sync_folder");
  return answers_.lock()->sync_folder;
}

std::optional<std::string> EngineDouble::open_folder_in_explorer() {
  note("open_folder_in_explorer");
  return answers_.lock()->open_folder_error;
}

// The time goes to last_since_ and not into the notes, so a test that compares calls() finds no
// entry for this call.
std::uint64_t EngineDouble::stamped_files_sent_since(std::int64_t unix_time) {
  *last_since_.lock() = unix_time;
  return answers_.lock()->stamped_sent;
}

std::uint64_t EngineDouble::activity_signature() {
  note("activity_signature");
  return answers_.lock()->signature;
}

void EngineDouble::sync_now() { note("sync_now"); }

void EngineDouble::set(Answers answers) { *answers_.lock() = std::move(answers); }
std::vector<std::string> EngineDouble::calls() { return calls_.copy(); }

}  // namespace tavlin::testing
