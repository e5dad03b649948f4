// What the program already told the person about sync: which notice a status calls for, so the same
// one is not shown twice while its cause lasts, and which attention notes the person dismissed.
// Works on AppState::notices; each operation takes one of its locks and calls out under none.
#pragma once

#include <optional>
#include <string>

#include "app/state/engine_status.h"
#include "app/state/notices.h"

namespace tavlin::app {

struct Notice {
  std::string key;
  std::string title;
  std::string body;
  bool operator==(const Notice&) const = default;
};

// The first notice of the status whose key was not shown yet; every key it calls for is remembered.
std::optional<Notice> pick_notice(Notices& notices, const EngineStatus& status);
bool is_dismissed(Notices& notices, const Note& note);
void dismiss(Notices& notices, const Note& note);
void forget_mass_delete_notes(Notices& notices);
// Shorter than the notice key for the two deletion kinds: the count alone, no name.
std::string dismissal_key(const Note& note);

}  // namespace tavlin::app
