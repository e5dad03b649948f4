/*
 * Lists the files and empty folders of the Tavlin folder, turns the list into the JSON of a
 * report, and decides when a report may be posted. The walk first gathers paths only, then sorts
 * and cuts them, and reads size, time and fingerprint for the files that remain. Each path passes
 * through tree_relative_path and check_tree_path before it enters the tree. The pacing lives in a
 * TreeReportGate: should_send_tree_report reads it before a post, record_tree_report_outcome
 * updates it afterwards, and note_tree_change marks that there is something new to send.
 */
#include "core/service/device_tree_report.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "base/folder_walk.h"
#include "base/text.h"
#include "core/index/path_rules.h"
#include "core/service/display_texts.h"

namespace tavlin::service {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Takes the number of failures before the present one: 0 gives 60 seconds, 3 gives 600, and 4 or
// more give 900.
std::chrono::seconds tree_backoff_for(std::uint32_t failures) {
  constexpr std::int64_t kSteps[] = {60, 120, 300, 600};
  return std::chrono::seconds(failures < std::size(kSteps) ? kSteps[failures] : 900);
}

bool is_hex64(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

std::vector<std::string> parts_of(const fs::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) {
    std::string text = part.string();
    // Iterating a path that ends in "/" yields an empty last part. Dropping it lets "/a/b/" and
    // "/a/b" compare as the same root.
    if (!text.empty()) parts.push_back(std::move(text));
  }
  return parts;
}

// A listed file; its details are read only once it is among the entries sent.
struct ListedFile {
  std::string rel;
  fs::path file;
};

// Size and time when the file's details can be read, and the fingerprint when the lookup knows it.
TreeEntry describe_file(ListedFile listed, const TreeLookup& lookup) {
  TreeEntry entry{std::nullopt, std::move(listed.rel), std::nullopt, std::nullopt};
  // One stat for both.
  struct stat st{};
  // A file that has vanished or cannot be read since the walk is still reported, by its path
  // alone.
  if (::stat(listed.file.c_str(), &st) != 0) return entry;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  entry.size_bytes = size;
  const auto modified = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  const auto unix = time_result_to_unix(modified);
  // Without a usable time the entry keeps its size, and the lookup, which needs the time, is not
  // asked.
  if (!unix) return entry;
  entry.modified_at = time_text(*unix);
  if (lookup) {
    auto sha = lookup(listed.file, size, *unix);
    // Anything but 64 hex digits is dropped; upper case is accepted and sent as lower case.
    if (sha && is_hex64(*sha)) entry.sha256 = lower_ascii(*sha);
  }
  return entry;
}

}  // namespace

std::optional<std::string> check_tree_path(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string forward(text);
  std::replace(forward.begin(), forward.end(), '\\', '/');
  if (forward.front() == '/') return std::nullopt;
  const char first = forward[0];
  bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
  // Refuses "C:/x" and also "C:x", which has no slash after the colon.
  if (forward.size() >= 2 && letter && forward[1] == ':') return std::nullopt;
  bool control = false;
  std::size_t chars = 0;
  // Counts code points, not bytes, so 300 accented letters still fit. The ranges cover the control
  // characters below the space, DEL, and 0x80 to 0x9F.
  for_each_code_point(text, [&](char32_t c) {
    ++chars;
    control = control || c <= 0x1F || (c >= 0x7F && c <= 0x9F);
  });
  if (control || chars > 300) return std::nullopt;
  // Split the "/" form, so that a "\" can never smuggle in a ".." part.
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t end = forward.find('/', start);
    std::string_view part = std::string_view(forward).substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A trailing "/" leaves an empty last part, so "a/" is refused. The count rises only for parts
    // that pass the other tests, and the thirteenth is refused.
    if (part.empty() || part == "." || part == ".." || ++count > 12) return std::nullopt;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Returns the text as it was given, with any "\" unchanged; the "/" form serves only the checks.
  return std::string(text);
}

std::optional<std::string> tree_relative_path(const fs::path& root, const fs::path& full) {
  auto root_parts = parts_of(root);
  auto full_parts = parts_of(full);
  // Compares whole parts, so "/home/Tavlin2/x" is not taken to lie below "/home/Tavlin". The root
  // itself gives none.
  if (full_parts.size() <= root_parts.size() || !std::equal(root_parts.begin(), root_parts.end(), full_parts.begin()))
    return std::nullopt;
  std::string rel;
  for (std::size_t i = root_parts.size(); i < full_parts.size(); ++i) {
    const std::string& part = full_parts[i];
    // A "\" is legal in a file name here, but check_tree_path would read it as a separator. Text
    // that is not UTF-8 must stay out because nlohmann::json by default throws when it writes it.
    if (part == "." || part == ".." || !is_valid_utf8(part) || part.find_first_of("/\\") != std::string::npos)
      return std::nullopt;
    if (!rel.empty()) rel += '/';
    rel += part;
  }
  return check_tree_path(rel);
}

std::expected<TavlinTree, std::error_code> walk_tavlin_tree(const fs::path& root, const TreeLookup& lookup) {
  std::error_code ec;
  // Opened only to learn whether the root can be listed. The loop below passes over failed steps,
  // so this is the one place where the walk returns an error.
  fs::directory_iterator probe(root, ec);
  if (ec) return std::unexpected(ec);

  TavlinTree tree;
  std::set<std::string> listed;
  std::set<fs::path> with_content;
  std::vector<fs::path> folders;
  std::vector<ListedFile> files;
  fs::path last_marked;
  FolderWalker walker(root);
  std::size_t number = 0;
  while (number < kMaxTreeWalkEntries) {
    WalkStep step = next_entry_without_reparse(walker);
    if (std::holds_alternative<WalkEnd>(step)) break;
    auto* entry = std::get_if<WalkEntry>(&step);
    if (!entry) continue;
    // Counts folders, links and ignored names too, so the limit bounds the work of the walk and
    // not the number of files found.
    ++number;
    if (entry->depth == 0) continue;
    if (entry->is_folder()) {
      folders.push_back(entry->path);
      // A folder counts as content of its parent even when it is empty itself. With "a/b" and
      // nothing in b, only "a/b" is listed as empty.
      with_content.insert(entry->path.parent_path());
      continue;
    }
    // Comes before the mark below, so a folder that holds only links and ignored names is listed
    // as empty.
    if (entry->is_link() || index::is_ignored_name(entry->path)) continue;
    // A folder's files come one after another: its mark is made once.
    if (entry->path.parent_path() != last_marked) {
      last_marked = entry->path.parent_path();
      // Marked before the path is checked: a folder whose only file cannot be sent is not empty.
      with_content.insert(last_marked);
    }
    auto rel = tree_relative_path(root, entry->path);
    if (!rel) {
      ++tree.skipped;
      continue;
    }
    if (!listed.insert(*rel).second) continue;
    files.push_back({std::move(*rel), entry->path});
  }

  // Sorting before the cut makes the files kept independent of the order of the walk. Of 3200
  // files, the last 200 by path are left out and counted in omitted.
  std::sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) { return a.rel < b.rel; });
  if (files.size() > kMaxTreeEntries) {
    tree.omitted = files.size() - kMaxTreeEntries;
    files.resize(kMaxTreeEntries);
  }
  for (auto& listed : files) tree.entries.push_back(describe_file(std::move(listed), lookup));
  for (const auto& folder : folders) {
    if (with_content.count(folder)) continue;
    auto rel = tree_relative_path(root, folder);
    if (!rel) {
      ++tree.skipped;
      continue;
    }
    tree.empty_folders.push_back(std::move(*rel));
  }
  std::sort(tree.empty_folders.begin(), tree.empty_folders.end());
  // Removes neighbours only, so it relies on the sort just before.
  tree.empty_folders.erase(std::unique(tree.empty_folders.begin(), tree.empty_folders.end()), tree.empty_folders.end());
  if (tree.empty_folders.size() > kMaxEmptyFolders) tree.empty_folders.resize(kMaxEmptyFolders);
  return tree;
}

// An error means the sync root could not be listed; a value without a tree means there is no sync
// root. Roots after the first of that kind are not looked at.
std::expected<std::optional<TavlinTree>, std::error_code> tree_of_sync_folder(const std::vector<ReportRoot>& roots,
                                                                              const TreeLookup& lookup) {
  for (const auto& root : roots) {
    if (root.kind != DeviceFolderKind::Sync) continue;
    auto tree = walk_tavlin_tree(root.path, lookup);
    if (!tree) return std::unexpected(tree.error());
    return std::optional<TavlinTree>(std::move(*tree));
  }
  return std::optional<TavlinTree>();
}

json tree_entry_json(const TreeEntry& entry) {
  json out = json::object();
  // An unknown detail is left out of the object and not sent as null.
  if (entry.size_bytes) out["sizeBytes"] = *entry.size_bytes;
  out["path"] = entry.path;
  if (entry.modified_at) out["modifiedAt"] = *entry.modified_at;
  if (entry.sha256) out["sha256"] = *entry.sha256;
  return out;
}

json build_tree_report(std::string_view reported_at, const TavlinTree& tree) {
  json entries = json::array();
  // The limits are applied again because a TavlinTree can also be filled by something other than
  // the walk.
  for (std::size_t i = 0; i < tree.entries.size() && i < kMaxTreeEntries; ++i) entries.push_back(tree_entry_json(tree.entries[i]));
  json empty = json::array();
  for (std::size_t i = 0; i < tree.empty_folders.size() && i < kMaxEmptyFolders; ++i) empty.push_back(tree.empty_folders[i]);
  // Sent even when empty: the service may require the member.
  return {{"reportedAt", std::string(reported_at)}, {"entries", std::move(entries)}, {"emptyFolders", std::move(empty)}};
}

bool should_send_tree_report(const TreeReportGate& gate, ReportClock::time_point now,
                             std::optional<std::string_view> credential) {
  if (!credential) return false;
  if (gate.refused_credential && *gate.refused_credential == *credential) return false;
  // A refusal and a running retry wait are checked before the credential is compared, so they hold
  // back a new credential too.
  if (gate.refused) return false;
  if (gate.retry_at && now < *gate.retry_at) return false;
  if (!gate.last_sent_at || !gate.last_credential || gate.last_credential->empty() || *gate.last_credential != *credential)
    return true;
  // An unchanged tree is not sent again, however long ago the last report was.
  if (!gate.changed) return false;
  // The cast drops fractions: 59.9 seconds count as 59 and still wait, and 60 is enough.
  return std::chrono::duration_cast<std::chrono::seconds>(now - *gate.last_sent_at).count() > 59;
}

void record_tree_report_outcome(TreeReportGate& gate, ReportClock::time_point now, std::string_view credential,
                                const ReportOutcome& outcome) {
  if (std::holds_alternative<ReportOutcome::Accepted>(outcome.kind)) {
    gate.last_sent_at = now;
    gate.last_credential = std::string(credential);
    gate.changed = false;
    gate.refused = false;
    gate.refused_credential.reset();
    gate.retry_at.reset();
    gate.failures = 0;
  } else if (std::holds_alternative<ReportOutcome::Refused>(outcome.kind)) {
    gate.refused = true;
    // Once a change lifts the refusal, the 60 seconds run from this time if the credential is the
    // one last accepted.
    gate.last_sent_at = now;
  } else if (std::holds_alternative<ReportOutcome::SignedOut>(outcome.kind)) {
    gate.refused_credential = std::string(credential);
  } else {
    // Uses the count before it is raised, so the first failure waits 60 seconds and the second
    // 120.
    gate.retry_at = now + tree_backoff_for(gate.failures);
    ++gate.failures;
  }
}

void note_tree_change(TreeReportGate& gate) {
  gate.changed = true;
  // Lifts only the refusal of the content. A signed-out credential and a retry wait stay in force,
  // since a changed file cures neither.
  gate.refused = false;
}

}  // namespace tavlin::service
