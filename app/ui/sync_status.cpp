/*
 * Turns an EngineStatus into the texts and buttons the person sees. build_status_view visits the
 * status, lets a small builder for each state start from card and add what it needs, and sets the
 * signed-in name at the end. For Attention, attention_view picks one note to show out of possibly
 * many. The tray line, the notice texts and the note keys come from separate visits over the same
 * types, so a new type has to be added in several places. count_noun, human_size and
 * describe_activity also serve the status window, which keeps sizes and counts worded alike.
 */
#include "app/ui/sync_status.h"

#include <algorithm>
#include <cstdio>

#include "base/overloaded.h"

namespace tavlin::app {

namespace {

// The most names a deletion card lists. Its text and its button still give the full count.
constexpr std::size_t kListedNames = 200;
// A middle dot with a space on each side. It is wrapped in std::string where it is used, because a
// string and a string_view cannot be joined with + before C++26.
constexpr std::string_view kDot = " \u00b7 ";

std::string files(std::uint64_t n) { return count_noun(n, "file", "files"); }

// The flag marks "Sync now" as the primary button. The waiting card passes true; the up-to-date
// and syncing cards pass false.
std::vector<Button> default_footer(bool sync_now_primary) {
  return {{"sync-now", "Sync now", sync_now_primary}, {"open-folder", "Open folder", false},
          {"add-to-tavlin", "Add to Tavlin", false}};
}

// Sets the four parts that the cards share. Footer, alert, files and the inflight line keep their
// defaults, so a builder adds just those its state needs.
CardView card(std::string state, Tone tone, std::string head, std::string sub) {
  CardView view;
  view.state = std::move(state);
  view.tone = tone;
  view.head = std::move(head);
  view.sub = std::move(sub);
  return view;
}

// The min keeps the end iterator inside the vector: 250 names give the first 200, 3 names give 3,
// and an empty list stays empty.
std::vector<std::string> listed_names(const std::vector<std::string>& names) {
  return {names.begin(), names.begin() + static_cast<std::ptrdiff_t>(std::min(names.size(), kListedNames))};
}

// The verb goes with the number: "1 file was", but "0 files were" and "250 files were".
std::string was_were(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " file was" : " files were"); }

// A running upload wins. Otherwise the first recent file still marked as waiting is shown, and
// with neither the card has no such line.
std::optional<InflightLine> inflight_of(const status::Syncing& syncing, const std::vector<RecentFile>& recent) {
  if (const auto* up = std::get_if<activity::Uploading>(&syncing.activity)) {
    std::string detail = "Uploading";
    // With part of the file sent this reads like "2 KB of 5 MB", with only the total known "5 MB",
    // and with a total of 0 the word "Uploading" stays.
    if (up->sent > 0 && up->total > 0)
      detail = human_size(up->sent) + " of " + human_size(up->total);
    else if (up->total > 0)
      detail = human_size(up->total);
    return InflightLine{up->name, detail};
  }
  for (const auto& file : recent)
    if (file.waiting) return InflightLine{file.name, "Waiting for its stamp"};
  return std::nullopt;
}

CardView syncing_view(const status::Syncing& syncing, const std::vector<RecentFile>& recent) {
  const bool catching_up = std::holds_alternative<activity::CatchingUp>(syncing.activity);
  // Catching up leaves the file count out of the head. The other activities show it even when it
  // is 0, as "Syncing 0 files".
  CardView view = card("syncing", Tone::Busy, catching_up ? "Catching up" : "Syncing " + files(syncing.file_count),
                       describe_activity(syncing, syncing.bytes_left));
  view.footer = default_footer(false);
  view.inflight = inflight_of(syncing, recent);
  return view;
}

// Gives a pointer into the vector, or null when no note has this type. It holds only while the
// vector lives unchanged, so attention_view copies the texts into the card before it returns.
template <class Kind>
const Kind* first_note(const std::vector<Note>& notes) {
  for (const auto& note : notes)
    if (const auto* found = std::get_if<Kind>(&note)) return found;
  return nullptr;
}

// Counts notes, not files: one WebTrash note for 250 files would count as 1.
template <class Kind>
std::uint64_t count_notes(const std::vector<Note>& notes) {
  return static_cast<std::uint64_t>(std::ranges::count_if(notes, [](const Note& n) { return std::holds_alternative<Kind>(n); }));
}

// Shared by deletions on the web and deletions here. Both stop the sync until the person chooses,
// so the head and sub are the same and the state word, lines and buttons come from the caller.
CardView deletion_view(std::string state, std::uint64_t count, const std::vector<std::string>& names,
                       std::vector<std::string> lines, std::vector<Button> buttons) {
  CardView view = card(std::move(state), Tone::Bad, "Sync paused", "Waiting for you");
  view.files = listed_names(names);
  view.alert = MessageCard{Tone::Bad, std::move(lines), std::nullopt, std::move(buttons)};
  // Uses the count from the note and not the length of the cut list, so 250 deletions read "See
  // the 250 files" with 200 names listed.
  view.footer = {{"see-deleted", "See the " + std::to_string(count) + " files", false}};
  return view;
}

// Shows one card, chosen by the type of note and not by its place in the list: web deletions, then
// deletions here, conflicts, old folders and last the items not synced. A MassDelete followed by a
// WebTrash therefore shows the WebTrash. When several notes have the winning type, the first one
// supplies the details.
CardView attention_view(const std::vector<Note>& notes) {
  if (const auto* trash = first_note<note::WebTrash>(notes))
    return deletion_view("webTrash", trash->count, trash->names,
                         {was_were(trash->count) + " moved to Trash on the web.",
                          "Sync has paused, so nothing has changed here yet."},
                         {{"mass-delete-trash", "Move them to the Recycle Bin here", true},
                          {"mass-delete-restore", "Keep them here", false}});
  // The button ids are the same as for web deletions, but the labels point the other way: here
  // "mass-delete-trash" concerns Trash on the web and "mass-delete-restore" the folder on this
  // computer.
  if (const auto* mass = first_note<note::MassDelete>(notes))
    return deletion_view("massDelete", mass->count, mass->names,
                         {"You deleted " + files(mass->count) + " from your Tavlin folder.",
                          "Sync has paused, so nothing has changed on the web yet."},
                         {{"mass-delete-trash", "Move them to Trash on the web", true},
                          {"mass-delete-restore", "Put them back here", false}});
  if (const auto* conflict = first_note<note::Conflict>(notes)) {
    // The head counts the conflict notes while the alert describes the first. A conflict beside a
    // NotSynced note still reads "1 to check".
    CardView view = card("conflict", Tone::Warn,
                         "Up to date, " + std::to_string(count_notes<note::Conflict>(notes)) + " to check", "Both copies kept");
    // The second line ends without a full stop because the name of the copy follows it in a field
    // of its own.
    view.alert = MessageCard{Tone::Warn,
                             {conflict->file + " changed here and on the web at the same time.",
                              "Both are kept. The web one is beside yours as"},
                             conflict->copy,
                             {{"show-both", "Show both", false}, {"dismiss", "OK", false}}};
    return view;
  }
  if (first_note<note::OldFolders>(notes)) {
    CardView view = card("oldFolders", Tone::Warn, "Up to date", "Old Orvik Folders");
    view.alert = MessageCard{Tone::Warn,
                             {"Your old Orvik Folders aren't watched anymore. Move anything you want stamped into "
                              "your Tavlin folder."},
                             std::nullopt,
                             {{"open-folder", "Open Tavlin folder", true}, {"dismiss", "OK", false}}};
    return view;
  }
  // Reached when none of the four types above is present. With no notes at all the pointer is
  // null, the head reads "0 items not synced" and the card gets no alert. A new type of note also
  // ends here unless it gets a branch above, and the compiler does not point that out.
  const auto* not_synced = first_note<note::NotSynced>(notes);
  CardView view = card("notSynced", Tone::Warn,
                       count_noun(count_notes<note::NotSynced>(notes), "item", "items") + " not synced",
                       "Kept on this computer");
  // The reason is joined to another sentence, so it has to bring its own full stop: "Too deep."
  // becomes "Too deep. It stays here in your folder, untouched."
  if (not_synced)
    view.alert = MessageCard{Tone::Warn,
                             {not_synced->item, not_synced->reason + " It stays here in your folder, untouched."},
                             std::nullopt,
                             {{"open-folder", "Open folder", false}}};
  return view;
}

// Zero and one have sentences of their own; from two up the count goes in, as in "All 5 files
// stamped and on the web".
CardView up_to_date_view(std::uint64_t n) {
  const std::string sub = n == 0   ? "Nothing is waiting to sync"
                          : n == 1 ? "Your 1 file is stamped and on the web"
                                   : "All " + files(n) + " stamped and on the web";
  CardView view = card("upToDate", Tone::Ok, "Up to date", sub);
  view.footer = default_footer(false);
  return view;
}

CardView waiting_view(std::uint64_t n) {
  CardView view = n == 0 ? card("waiting", Tone::Busy, "Checking your folder", "Tavlin is looking for new files")
                         : card("waiting", Tone::Busy, files(n) + " waiting to sync", "Tavlin will send them in a moment");
  view.footer = default_footer(true);
  return view;
}

// Neither the card nor its alert has a button, so there is nothing to press while offline. The
// count changes the sub alone.
CardView offline_view(std::uint64_t n) {
  CardView view = card("offline", Tone::Warn, "Offline", n == 0 ? "Nothing waiting to sync" : files(n) + " wait to sync");
  view.alert = MessageCard{Tone::Warn,
                           {"Tavlin will sync when you're back online. Your files are safe in the folder."},
                           std::nullopt,
                           {}};
  return view;
}

}  // namespace

// Exactly 1 takes the singular, so 0 gives "0 files". The caller brings both forms, because the
// plural is not derived.
std::string count_noun(std::uint64_t n, std::string_view singular, std::string_view plural) {
  return std::to_string(n) + " " + std::string(n == 1 ? singular : plural);
}

std::string human_size(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = 1'048'576;
  constexpr std::uint64_t kGiB = 1'073'741'824;
  // Adding 1023 before the division rounds up, so 1025 bytes give "2 KB", and the max lifts 0
  // bytes to "1 KB". The unit is chosen before rounding, which is why 1'048'575 bytes read "1024
  // KB" and not "1 MB".
  if (bytes < kMiB) return std::to_string(std::max<std::uint64_t>(1, (bytes + 1023) / 1024)) + " KB";
  // Half a MiB is added to round to the nearest: 5'000'000 bytes are about 4.77 MiB and read "5
  // MB".
  if (bytes < kGiB) return std::to_string((bytes + kMiB / 2) / kMiB) + " MB";
  // 32 bytes are enough: the largest 64-bit count prints as "17179869184.0 GB", 16 characters and
  // the closing null.
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / static_cast<double>(kGiB));
  return text;
}

CardView build_status_view(const EngineStatus& status, const std::vector<RecentFile>& recent,
                           const std::optional<std::string>& signed_in_name) {
  // There is no catch-all lambda, so a status type added to the variant does not compile until it
  // has a case here. The lambdas must also agree on one return type, CardView.
  CardView view = std::visit(
      Overloaded{
          [](const status::UpToDate& s) { return up_to_date_view(s.count); },
          [](const status::Waiting& s) { return waiting_view(s.count); },
          [&recent](const status::Syncing& s) { return syncing_view(s, recent); },
          [](const status::Paused&) {
            CardView v = card("paused", Tone::Warn, "Paused", "Syncing is paused");
            v.footer = {{"resume", "Resume syncing", true}};
            return v;
          },
          [](const status::Offline& s) { return offline_view(s.count); },
          [](const status::SignedOut&) {
            CardView v = card("signedOut", Tone::Bad, "Signed out", "Sync is off");
            v.alert = MessageCard{
                Tone::Bad, {"Sign in again to keep your folder in sync."}, std::nullopt, {{"sign-in", "Sign in", true}}};
            return v;
          },
          [](const status::NeedsSetup&) {
            CardView v = card("needsSetup", Tone::Warn, "Finish setting up", "Pick your Tavlin folder to start syncing");
            v.footer = {{"finish-setup", "Finish setting up", true}};
            return v;
          },
          [](const status::Attention& s) { return attention_view(s.notes); },
      },
      status);
  // Set after the visit so that the card of each state carries it, including signed out and needs
  // setup.
  view.signed_in_as = signed_in_name;
  return view;
}

CardView add_stamps_tonight(CardView view, std::uint64_t held) {
  // Tests the state word and not the head, so an "oldFolders" card, whose head also says "Up to
  // date", is left alone. The sub is replaced, not extended: with 1 file held, the number of
  // stamped files no longer shows.
  if (held > 0 && view.state == "upToDate") view.sub = files(held) + std::string(kDot) + "Stamps tonight";
  return view;
}

// Reads the bytes_left argument and not syncing.bytes_left, so a caller that wants the engine's
// number has to pass it, as syncing_view does.
std::string describe_activity(const status::Syncing& syncing, std::uint64_t bytes_left) {
  // The written return types are needed: some lambdas return a literal and others a string, and
  // std::visit wants one type from them all.
  return std::visit(
      Overloaded{
          [&](const activity::Sending&) -> std::string {
            // Zero has to be caught first, because human_size(0) would say "1 KB" left.
            return bytes_left == 0 ? "Sending your files"
                                   : "Stamping and uploading" + std::string(kDot) + human_size(bytes_left) + " left";
          },
          [](const activity::Settling& s) -> std::string { return "Waiting for " + files(s.count) + " to settle"; },
          [](const activity::BatterySaver&) -> std::string { return "Paused while Battery Saver is on"; },
          [&](const activity::Uploading& u) -> std::string {
            // The file's own progress comes first, once something has been sent and the total is
            // known. Otherwise bytes_left is used: 0 of 2048 sent with 4096 left reads "4 KB
            // left".
            if (u.sent > 0 && u.total > 0)
              return "Uploading " + u.name + std::string(kDot) + human_size(u.sent) + " of " + human_size(u.total);
            if (bytes_left == 0) return "Uploading " + u.name;
            return "Uploading " + u.name + std::string(kDot) + human_size(bytes_left) + " left";
          },
          [](const activity::Checking&) -> std::string { return "Checking now\u2026"; },
          [](const activity::CatchingUp&) -> std::string { return "Catching up with changes from the web\u2026"; },
      },
      syncing.activity);
}

std::string tray_status_line(const EngineStatus& status) {
  return std::visit(
      Overloaded{
          [](const status::UpToDate&) -> std::string { return "Tavlin: up to date"; },
          [](const status::Waiting& s) -> std::string {
            return s.count == 0 ? "Tavlin: checking your folder" : "Tavlin: " + files(s.count) + " waiting to sync";
          },
          [](const status::Syncing& s) -> std::string {
            // Catching up has a line of its own. The other activities, Battery Saver among them,
            // show the file count.
            if (std::holds_alternative<activity::CatchingUp>(s.activity)) return "Tavlin: catching up with the web";
            return "Tavlin: syncing " + files(s.file_count);
          },
          [](const status::Paused&) -> std::string { return "Tavlin: paused"; },
          [](const status::Offline&) -> std::string { return "Tavlin: offline"; },
          [](const status::SignedOut&) -> std::string { return "Tavlin: signed out"; },
          [](const status::NeedsSetup&) -> std::string { return "Tavlin: finish setting up"; },
          [](const status::Attention&) -> std::string { return "Tavlin: needs your attention"; },
      },
      status);
}

// A notice has a title and a body but no buttons, so the two deletion notices end by sending the
// person to the program to choose.
NoticeText notice_text(const Note& note) {
  return std::visit(
      Overloaded{
          [](const note::MassDelete& n) -> NoticeText {
            return {"You deleted " + files(n.count) + " from Tavlin",
                    "Sync has paused, so nothing has changed on the web yet. Open Tavlin to choose."};
          },
          [](const note::WebTrash& n) -> NoticeText {
            return {was_were(n.count) + " moved to Trash on the web",
                    "Sync has paused, so nothing has changed here yet. Open Tavlin to choose."};
          },
          [](const note::Conflict& n) -> NoticeText {
            return {"Both copies kept",
                    n.file + " changed here and on the web at the same time. The web one is beside yours."};
          },
          [](const note::NotSynced& n) -> NoticeText { return {"Kept on this computer", n.item + ": " + n.reason}; },
          [](const note::OldFolders&) -> NoticeText {
            return {"Old Orvik Folders",
                    "Your old Orvik Folders aren't watched anymore. Move anything you want stamped into your Tavlin "
                    "folder."};
          },
      },
      note);
}

// A change in a part of the key makes it a new notice: a deletion that grows from 2 to 3 files
// goes from "mass-delete:2:a" to "mass-delete:3:a". Of the names only the first is used, so lists
// that differ further down but have the same count share a key. Old folders have one fixed key.
std::string note_key(const Note& note) {
  // Guards names[0], which must not be read on an empty list. A WebTrash of 1 without names gives
  // "web-trash:1:".
  const auto first = [](const std::vector<std::string>& names) { return names.empty() ? std::string() : names[0]; };
  return std::visit(
      Overloaded{
          [&](const note::MassDelete& n) { return "mass-delete:" + std::to_string(n.count) + ":" + first(n.names); },
          [&](const note::WebTrash& n) { return "web-trash:" + std::to_string(n.count) + ":" + first(n.names); },
          [](const note::Conflict& n) { return "conflict:" + n.file + ":" + n.copy; },
          [](const note::NotSynced& n) { return "not-synced:" + n.item + ":" + n.reason; },
          [](const note::OldFolders&) { return std::string("old-folders"); },
      },
      note);
}

// The third entry changes its id together with its label, so the id names the action that the
// person reads. The order matters too: the tests look entries up by position.
std::vector<MenuItem> menu_items(bool paused, const std::optional<std::string>& display_name) {
  // An empty name counts as no name, or the label would begin with the dot.
  const bool named = display_name && !display_name->empty();
  return {
      {"sync-now", "Sync now", false},
      {"see-status", "See all", false},
      {paused ? "resume" : "pause", paused ? "Resume syncing" : "Pause syncing", false},
      {"preferences", "Preferences", false},
      {"open-web", "Open Tavlin on the web", false},
      {"your-thread", "Your thread", false},
      {"switch-account", named ? *display_name + std::string(kDot) + "Switch account" : "Switch account", true},
      {"help", "Help", false},
      {"quit", "Quit Tavlin", true},
  };
}

}  // namespace tavlin::app
