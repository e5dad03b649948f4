/*
 * Turns the engine status and the three lists into one view for the status window.
 * build_status_window_view takes the words from headline, a ladder of rules where the first match
 * wins, and the file in transfer from inflight_of, which gives nothing unless an upload is
 * running. The lists are read for their totals and then handed on whole. file_kind, which picks an
 * icon word from a file name, also fills the icon of the transfer entry.
 */
#include "app/ui/status_window.h"

#include <algorithm>

#include "app/ui/sync_status.h"
#include "base/text.h"

namespace tavlin::app {

namespace {

struct Headline {
  std::string state;
  std::string head;
  std::string sub;
};

std::string files_noun(std::uint64_t n) { return count_noun(n, "file", "files"); }

Headline working_headline(const EngineStatus& status) {
  if (const auto* waiting = std::get_if<status::Waiting>(&status)) {
    std::string head = waiting->count > 0 ? files_noun(waiting->count) + " in progress" : "Looking at your folders";
    return {"working", std::move(head), "Tavlin is looking for new files."};
  }
  // std::get throws unless the status is Syncing. headline calls this for Waiting or Syncing
  // alone, and Waiting has returned above.
  const auto& syncing = std::get<status::Syncing>(status);
  std::string head;
  if (std::holds_alternative<activity::CatchingUp>(syncing.activity)) {
    head = "Catching up";
  } else {
    head = syncing.file_count > 0 ? files_noun(syncing.file_count) + " in progress" : "Looking at your folders";
  }
  return {"working", std::move(head), describe_activity(syncing, syncing.bytes_left)};
}

// The order of these rules decides the words. A pause, Battery Saver, being offline, signed out or
// not set up hides failures; failures hide running work; running work hides files held for
// tonight. Syncing with 2 failed and 3 waiting gives the head "2 couldn't be stamped" and the sub
// "3 to go."
Headline headline(const StatusWindowInput& in) {
  const EngineStatus& status = in.status;
  const auto* syncing = std::get_if<status::Syncing>(&status);
  if (std::holds_alternative<status::Paused>(status))
    return {"paused", "Paused", "You paused stamping. Resume and Tavlin carries on."};
  if (syncing && std::holds_alternative<activity::BatterySaver>(syncing->activity))
    return {"paused", "Paused", "Paused while Battery Saver is on."};
  if (std::holds_alternative<status::Offline>(status))
    return {"offline", "Offline", "Tavlin carries on when you're back online. Your files are safe."};
  if (std::holds_alternative<status::SignedOut>(status))
    return {"signedOut", "Signed out", "Sign in again and Tavlin carries on."};
  if (std::holds_alternative<status::NeedsSetup>(status))
    return {"needsSetup", "Finish setting up", "Pick your Tavlin folder to start."};
  if (in.lists.failed_count > 0) {
    std::string sub = in.lists.waiting_count > 0 ? std::to_string(in.lists.waiting_count) + " to go." : "The rest is stamped.";
    return {"failed", std::to_string(in.lists.failed_count) + " couldn't be stamped", std::move(sub)};
  }
  if (syncing || std::holds_alternative<status::Waiting>(status)) return working_headline(status);
  // UpToDate and Attention are the statuses that come this far, so from here the list totals alone
  // choose the words.
  if (in.lists.waiting_count > 0)
    return {"waiting", "Stamps tonight", files_noun(in.lists.waiting_count) + " wait for the end of the day."};
  std::string sub = in.lists.stamped_count > 0 ? files_noun(in.lists.stamped_count) + " stamped today. Nothing is waiting."
                                         : "Nothing is waiting.";
  return {"stamped", "All stamped", std::move(sub)};
}

std::optional<InflightEntry> inflight_of(const EngineStatus& status) {
  const auto* syncing = std::get_if<status::Syncing>(&status);
  if (!syncing) return std::nullopt;
  const auto* uploading = std::get_if<activity::Uploading>(&syncing->activity);
  if (!uploading) return std::nullopt;
  // These values stand when the total is 0: the engine's own percent, or 0 without one, and the
  // word Uploading. The check below also keeps the share from dividing by zero.
  InflightEntry entry{uploading->name, "Uploading", syncing->percent.value_or(0), file_kind(uploading->name)};
  if (uploading->total > 0) {
    const double share = 100.0 * static_cast<double>(uploading->sent) / static_cast<double>(uploading->total);
    // The cap at 99 keeps a fully sent file from showing 100 while it is still in flight: 4000 of
    // 4000 gives 99, 1000 of 4000 gives 25. The cast drops the fraction.
    entry.percent = static_cast<std::uint8_t>(std::clamp(share, 0.0, 99.0));
    entry.detail = uploading->sent > 0
                       ? human_size(uploading->sent) + " of " + human_size(uploading->total)
                       : human_size(uploading->total);
  }
  return entry;
}

}  // namespace

StatusWindowView build_status_window_view(StatusWindowInput input) {
  Headline words = headline(input);
  StatusWindowView view;
  view.state = std::move(words.state);
  view.head = std::move(words.head);
  view.sub = std::move(words.sub);
  // True for the Paused status alone. Battery Saver also gives the state word "paused" but leaves
  // this false.
  view.paused = std::holds_alternative<status::Paused>(input.status);
  view.inflight = inflight_of(input.status);
  // Moved last, once headline and inflight_of have read the input. The input is a by-value
  // parameter, so a caller that passes a named object keeps its own rows.
  view.lists = std::move(input.lists);
  return view;
}

std::string file_kind(std::string_view name) {
  const auto dot = name.rfind('.');
  // No dot, or a dot at the very end, means no extension: "README" and "photo." both give "doc".
  // Only the last part counts, so "archive.tar.gz" is judged by "gz".
  if (dot == std::string_view::npos || dot + 1 == name.size()) return "doc";
  const std::string extension = lower_ascii(name.substr(dot + 1));
  const auto is_one_of = [&](std::initializer_list<std::string_view> words) {
    return std::ranges::find(words, extension) != words.end();
  };
  if (extension == "pdf") return "pdf";
  if (is_one_of({"jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff", "webp", "heic"})) return "img";
  if (is_one_of({"xls", "xlsx", "csv", "ods"})) return "sheet";
  if (is_one_of({"dwg", "dxf", "rvt", "skp"})) return "dwg";
  return "doc";
}

}  // namespace tavlin::app
