/*
 * Writes each record for the pages as ordered JSON, one key at a time. A key takes its place when
 * it is first assigned, so the order of the lines is the order in the text. Larger records are
 * built from smaller ones: optional records go through record_or_null, plain optional values
 * through or_null, and lists through texts or the vector template in the header. Nothing becomes
 * text until page_json_text, which is also where bad UTF-8 is dealt with.
 */
#include "app/ui/page_json.h"

namespace tavlin::app {

namespace {

// Only a missing value becomes null; a present false or empty string keeps its own form.
template <class T>
PageJson or_null(const std::optional<T>& value) {
  return value ? PageJson(*value) : PageJson(nullptr);
}

// For optionals holding a record that has its own page_json; or_null is for values the JSON
// library takes directly.
template <class T>
PageJson record_or_null(const std::optional<T>& value) {
  return value ? page_json(*value) : PageJson(nullptr);
}

PageJson texts(const std::vector<std::string>& items) {
  // Starting from array() makes an empty list come out as []; a default PageJson would be written
  // as null.
  PageJson out = PageJson::array();
  for (const auto& item : items) out.push_back(item);
  return out;
}

}  // namespace

PageJson page_json(const Button& button) {
  PageJson out;
  out["id"] = button.id;
  out["label"] = button.label;
  out["primary"] = button.primary;
  return out;
}

PageJson page_json(const MessageCard& card) {
  PageJson out;
  out["tone"] = tone_word(card.tone);
  out["lines"] = texts(card.lines);
  out["mono"] = or_null(card.mono);
  out["buttons"] = page_json(card.buttons);
  return out;
}

PageJson page_json(const InflightLine& line) {
  PageJson out;
  out["name"] = line.name;
  out["detail"] = line.detail;
  return out;
}

PageJson page_json(const CardView& view) {
  PageJson out;
  out["state"] = view.state;
  out["head"] = view.head;
  out["sub"] = view.sub;
  out["tone"] = tone_word(view.tone);
  out["inflight"] = record_or_null(view.inflight);
  out["alert"] = record_or_null(view.alert);
  out["footer"] = page_json(view.footer);
  out["files"] = texts(view.files);
  // Keys are spelled out by hand in camelCase, so renaming a field leaves the key the page
  // receives as it was.
  out["signedInAs"] = or_null(view.signed_in_as);
  return out;
}

PageJson page_json(const MenuItem& item) {
  PageJson out;
  out["id"] = item.id;
  out["label"] = item.label;
  out["separatorBefore"] = item.separator_before;
  return out;
}

PageJson page_json(const StatusRow& row) {
  PageJson out;
  out["name"] = row.name;
  out["folder"] = row.folder;
  out["size"] = row.size;
  out["icon"] = row.icon;
  out["why"] = row.why;
  return out;
}

PageJson page_json(const InflightEntry& entry) {
  PageJson out;
  out["name"] = entry.name;
  out["detail"] = entry.detail;
  out["percent"] = entry.percent;
  out["icon"] = entry.icon;
  return out;
}

PageJson page_json(const StatusWindowView& view) {
  PageJson out;
  out["state"] = view.state;
  out["head"] = view.head;
  out["sub"] = view.sub;
  out["paused"] = view.paused;
  out["inflight"] = record_or_null(view.inflight);
  out["failed"] = page_json(view.lists.failed);
  out["waiting"] = page_json(view.lists.waiting);
  out["stamped"] = page_json(view.lists.stamped);
  // The counts come from their own fields, not from the length of the arrays above, and nothing
  // here compares the two.
  out["failedCount"] = view.lists.failed_count;
  out["waitingCount"] = view.lists.waiting_count;
  out["stampedCount"] = view.lists.stamped_count;
  return out;
}

// With this overload the vector template also takes a list of FailureRow, as the status window's
// failed list needs.
PageJson page_json(const FailureRow& row) { return failure_row_json(row); }

PageJson page_json(const FolderRow& row) {
  PageJson out;
  out["folderKey"] = row.folder_key;
  out["label"] = row.label;
  out["path"] = row.path;
  out["status"] = row.status;
  return out;
}

PageJson page_json(const CreditsCard& card) {
  PageJson out;
  out["state"] = card.state;
  out["label"] = card.label;
  out["amount"] = card.amount;
  out["small"] = card.small;
  out["note"] = card.note;
  return out;
}

PageJson page_json(const OwnKeyCard& card) {
  PageJson out;
  out["state"] = card.state;
  out["title"] = card.title;
  out["line"] = card.line;
  out["button"] = or_null(card.button);
  return out;
}

PageJson page_json(const StampedFile& file) {
  PageJson out;
  out["name"] = file.name;
  out["when"] = file.when;
  return out;
}

PageJson page_json(const SetupRecord& record) {
  PageJson out;
  out["signedIn"] = record.signed_in;
  out["name"] = or_null(record.name);
  out["folder"] = record.folder;
  out["startWithWindows"] = record.start_with_windows;
  out["explorerMarks"] = record.explorer_marks;
  // Either null or a nested object with its own name and when.
  out["firstFile"] = record_or_null(record.first_file);
  out["setupDone"] = record.setup_done;
  return out;
}

PageJson page_json(const PrefsRecord& record) {
  PageJson out;
  out["folder"] = record.folder;
  out["startWithWindows"] = record.start_with_windows;
  out["explorerMarks"] = record.explorer_marks;
  out["pauseOnMassDelete"] = record.pause_on_mass_delete;
  out["signedIn"] = record.signed_in;
  out["accountName"] = or_null(record.account_name);
  out["noticesOn"] = record.notices_on;
  // A limit of 0 is written as 0 and an unset one as null, so the two stay apart.
  out["uploadLimitKbps"] = or_null(record.upload_limit_kbps);
  out["downloadLimitKbps"] = or_null(record.download_limit_kbps);
  out["pauseMetered"] = record.pause_metered;
  return out;
}

std::string page_json_text(const PageJson& value) {
  // An indent of -1 puts everything on one line, and false leaves non-ASCII letters as they are
  // instead of escaping them. The replace handler is needed because the default one throws on text
  // that is not UTF-8.
  return value.dump(-1, ' ', false, PageJson::error_handler_t::replace);
}

}  // namespace tavlin::app
