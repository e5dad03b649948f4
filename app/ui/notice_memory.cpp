/*
 * Decides which sync notice to show, and remembers what was shown and what was dismissed.
 * pick_notice turns a status into the notices it wants, drops remembered keys by forget_rule, then
 * adds the wanted keys and returns the first notice that was new. Shown and dismissed keys are
 * separate sets: the second is filled by dismiss and read by is_dismissed, both through
 * dismissal_key.
 */
#include "app/ui/notice_memory.h"

#include <algorithm>
#include <string>

#include "base/overloaded.h"
#include <vector>

#include "app/ui/sync_status.h"

namespace tavlin::app {

namespace {

std::vector<Notice> notices_for(const EngineStatus& status) {
  if (std::holds_alternative<status::SignedOut>(status))
    return {{"signed-out", "Tavlin is signed out", "Sign in again to keep your folder in sync."}};
  if (const auto* offline = std::get_if<status::Offline>(&status)) {
    const std::uint64_t n = offline->count;
    std::string body = n == 0 ? "It will sync when you're back online. Your files are safe in the folder."
                              : std::to_string(n) + (n == 1 ? " file" : " files") +
                                    " wait to sync when you're back online. Your files are safe in the folder.";
    // The key leaves out the count, so going from 3 waiting files to 4 makes no new notice.
    return {{"offline", "Tavlin is offline", std::move(body)}};
  }
  std::vector<Notice> out;
  if (const auto* attention = std::get_if<status::Attention>(&status)) {
    for (const auto& note : attention->notes) {
      auto text = notice_text(note);
      out.push_back({note_key(note), std::move(text.title), std::move(text.body)});
    }
  }
  return out;
}

enum class Forget { Everything, Unlisted, Nothing };

// Syncing, waiting and paused keep the remembered keys, so going offline, syncing briefly and
// going offline again shows one notice. Offline, signed out and attention drop the keys they do
// not want: a conflict shown before going offline is shown again afterwards.
Forget forget_rule(const EngineStatus& status) {
  if (std::holds_alternative<status::UpToDate>(status)) return Forget::Everything;
  if (std::holds_alternative<status::Offline>(status) || std::holds_alternative<status::SignedOut>(status) ||
      std::holds_alternative<status::Attention>(status))
    return Forget::Unlisted;
  return Forget::Nothing;
}

}  // namespace

std::optional<Notice> pick_notice(Notices& notices, const EngineStatus& status) {
  // Built before the lock is taken, so no notice text is made while it is held.
  auto wanted = notices_for(status);
  auto shown = notices.shown_keys.lock();
  switch (forget_rule(status)) {
    case Forget::Everything: shown->clear(); break;
    case Forget::Unlisted:
      std::erase_if(*shown, [&wanted](const std::string& key) {
        return std::ranges::none_of(wanted, [&key](const Notice& n) { return n.key == key; });
      });
      break;
    case Forget::Nothing: break;
  }
  std::optional<Notice> first_new;
  // The insert stands first so that it runs for each notice. With the two tests swapped, keys
  // after the first new one would go unrecorded and show up on the next call.
  for (auto& notice : wanted)
    if (shown->insert(notice.key).second && !first_new) first_new = std::move(notice);
  return first_new;
}

bool is_dismissed(Notices& notices, const Note& note) {
  const std::string key = dismissal_key(note);
  return notices.dismissed_keys.lock()->contains(key);
}

void dismiss(Notices& notices, const Note& note) {
  std::string key = dismissal_key(note);
  notices.dismissed_keys.lock()->insert(std::move(key));
}

void forget_mass_delete_notes(Notices& notices) {
  // The dismissed keys are left alone, so a count dismissed earlier stays dismissed.
  std::erase_if(*notices.notes.lock(), [](const Note& n) { return std::holds_alternative<note::MassDelete>(n); });
}

std::string dismissal_key(const Note& note) {
  // Each kind of note needs a lambda here, or the visit does not compile, and all of them must
  // return std::string.
  return std::visit(Overloaded{
                        [](const note::MassDelete& n) { return "mass-delete:" + std::to_string(n.count); },
                        [](const note::WebTrash& n) { return "web-trash:" + std::to_string(n.count); },
                        [](const note::Conflict& n) { return "conflict:" + n.file + ":" + n.copy; },
                        [](const note::NotSynced& n) { return "not-synced:" + n.item + ":" + n.reason; },
                        [](const note::OldFolders&) { return std::string("old-folders"); },
                    },
                    note);
}

}  // namespace tavlin::app
