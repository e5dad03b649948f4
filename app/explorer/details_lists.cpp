/*
 * Puts the program's own properties at the head of the Details lists of file classes and takes
 * them off again. Installing finds the list in force for an extension, records what the machine
 * side held, then writes the new list. Restoring starts from that record, and puts the old value
 * back, strips only the own entries from a list edited since, or deletes the value. DetailsStore
 * does the registry work for both, and the two value tables at the top of the public part describe
 * the view itself.
 */
#include "app/explorer/details_lists.h"

#include "app/explorer/extension_registration.h"
#include "app/explorer/registration_failures.h"
#include "base/utf8.h"

namespace tavlin::app {
namespace {

using platform::Hive;
using platform::registry;

constexpr std::string_view kSavedDetailsKey = "Software\\Velquist\\OrvikFilesGarrowick\\OriginalDetails";
constexpr std::string_view kListNames[] = {"PreviewDetails", "FullDetails"};
constexpr std::string_view kPrefix = "prop:";
// The same three names as in kOwnPropertyList, which must change together: the joined text tells
// whether a list is still headed by them, while these names find them one by one anywhere in a
// list.
constexpr std::string_view kOwnNames[] = {"Velquist.OrvikFiles.Stamped", "Velquist.OrvikFiles.Shared",
                                          "Velquist.OrvikFiles.AlsoIn"};

std::string machine_class_key(std::string_view key) { return "Software\\Classes\\" + std::string(key); }

std::optional<std::string> text_value(Hive hive, std::string_view key, std::string_view name) {
  auto text = registry().get_text(hive, key, name);
  if (!text) return std::nullopt;
  return std::move(*text);
}

struct ColumnEntry {
  std::string_view name;
  int width = 0;  // 0: none given
};

// Builds entries such as "0(34)System.ItemNameDisplay" with a width and "0System.Size" without
// one; the second group gets "1" in front instead. A separator goes in only once there is text
// beyond "prop:", so the list neither begins nor ends with one.
std::string column_list() {
  constexpr ColumnEntry first[] = {{"System.ItemNameDisplay", 34}, {"System.DateModified"}, {"System.ItemTypeText"},
                                   {"System.Size"}, {"Velquist.OrvikFiles.Stamped", 14},
                                   {"Velquist.OrvikFiles.Shared", 16}};
  constexpr std::string_view second[] = {"Velquist.OrvikFiles.AlsoIn", "System.DateCreated", "System.Author",
                                         "System.Keywords", "System.Title"};
  std::string out(kPrefix);
  auto add = [&](std::string entry) {
    if (out.size() > kPrefix.size()) out += ';';
    out += entry;
  };
  for (const auto& e : first)
    add(e.width ? "0(" + std::to_string(e.width) + ")" + std::string(e.name) : "0" + std::string(e.name));
  for (auto name : second) add("1" + std::string(name));
  return out;
}

// The list text trimmed, with a leading "prop:" taken off.
std::string bare_list(std::string_view text) {
  // Trimmed first, so that "  prop:A;B " also loses its prefix and gives "A;B".
  std::string list = trim_unicode(text);
  if (list.starts_with(kPrefix)) list.erase(0, kPrefix.size());
  return list;
}

// Compares raw text, so all three names must stand at the very start, in order and without stars.
// Anything else counts as a list that someone has edited.
bool begins_with_own_list(std::string_view list) {
  return list.size() >= kOwnPropertyList.size() && list.substr(0, kOwnPropertyList.size()) == kOwnPropertyList;
}

// Keys in the order they are searched, most specific first. An extension .pdf with the ProgID
// Acme.Pdf and no perceived type gives Acme.Pdf, SystemFileAssociations\.pdf and "*". The
// perceived type is looked up on the extension, then on its association.
std::vector<std::string> candidate_keys(const DetailsStore& store, const std::string& extension) {
  std::vector<std::string> keys;
  if (auto prog_id = store.read_class_value(extension, ""); prog_id && !prog_id->empty()) keys.push_back(*prog_id);
  keys.push_back("SystemFileAssociations\\" + extension);
  auto perceived = store.read_class_value(extension, "PerceivedType");
  if (!perceived || perceived->empty()) perceived = store.read_class_value("SystemFileAssociations\\" + extension, "PerceivedType");
  if (perceived && !perceived->empty()) keys.push_back("SystemFileAssociations\\" + *perceived);
  keys.push_back("*");
  return keys;
}

void install_one(const DetailsStore& store, const std::string& extension, std::string_view list_name) {
  const auto found = first_key_with_value(candidate_keys(store, extension), store, list_name);
  // Only a ProgID is written where its list was found. A list that came from "*" or from a
  // perceived type serves other extensions too, so its text is copied to this extension's own
  // association and the shared key stays as it is.
  std::string class_key = "SystemFileAssociations\\" + extension;
  if (found && found->first != "*" && !found->first.starts_with("SystemFileAssociations\\")) class_key = found->first;

  const std::string saved_name = extension + "|" + std::string(list_name);
  // Saved on the first install only. A second install would find the program's own list there and
  // overwrite the record of what came before.
  if (!store.read_saved_details(saved_name)) {
    // Read again from the machine side, because the list found above may belong to the user's
    // side, where nothing is written. The record is "S", the class key, a line break and the old
    // value, or "A" and the key alone when the machine had no value.
    const auto before = store.read_machine_class_value(class_key, list_name);
    (void)store.write_saved_details(saved_name, before ? "S" + class_key + "\n" + *before : "A" + class_key);
  }
  const std::string list = bare_list(found ? found->second : std::string());
  std::string fresh;
  // A list that already has the own head is written back as it is, so installing twice adds
  // nothing.
  if (begins_with_own_list(list)) {
    fresh = std::string(kPrefix) + list;
  } else {
    // Own entries further down are taken out before the head goes on, so none appears twice:
    // "A;*Velquist.OrvikFiles.Shared;B" ends up as the own list followed by A;B.
    const std::string rest = strip_own_properties(list);
    fresh = std::string(kPrefix) + std::string(kOwnPropertyList) + (rest.empty() ? "" : ";" + rest);
  }
  // Installing passes over a protected class so the others still get their lists.
  (void)store.write_machine_class_value(class_key, list_name, fresh);
}

void restore_one(const DetailsStore& store, const std::string& extension, std::string_view list_name,
                 FailureLines& failed) {
  const std::string saved_name = extension + "|" + std::string(list_name);
  const auto saved = store.read_saved_details(saved_name);
  // No record means that there is nothing to undo for this list, so the class is not touched.
  if (!saved) return;
  // The first line break ends the class key; later ones belong to the value. In
  // "SAcme.Pdf\nprop:System.Title" it is at 9, so the key is the 8 bytes after the letter. The
  // break, not the letter, decides whether there is an old value.
  const auto line_end = saved->find('\n');
  const std::size_t key_end = line_end == std::string::npos ? saved->size() : line_end;
  // An empty record has no letter to skip: substr(1) would throw on it, so it gives an empty key.
  const std::string class_key = key_end > 0 ? saved->substr(1, key_end - 1) : std::string();
  std::optional<std::string> saved_value;
  if (line_end != std::string::npos) saved_value = saved->substr(line_end + 1);

  const std::string key_path = machine_class_key(class_key);
  // When the value has gone since the install, it is not brought back; only the record is removed.
  if (const auto current = store.read_machine_class_value(class_key, list_name)) {
    const std::string list = bare_list(*current);
    std::optional<std::string> put_back;
    if (begins_with_own_list(list)) {
      // Unchanged at the head since installing, so the old value returns word for word; if there
      // was none, put_back stays empty and the value is deleted.
      put_back = saved_value;
    } else if (const std::string rest = strip_own_properties(list); !rest.empty() || saved_value) {
      // An edited list keeps the user's entries and loses only the own ones. It is deleted only if
      // nothing remains and no value was saved.
      put_back = std::string(kPrefix) + rest;
    }
    if (put_back) {
      failed.note(store.write_machine_class_value(class_key, list_name, *put_back), "columns: could not put back ",
                  Hive::LocalMachine, key_path, list_name);
    } else {
      failed.note(store.delete_machine_class_value(class_key, list_name), "columns: could not remove ",
                  Hive::LocalMachine, key_path, list_name);
    }
  }
  // With the record gone, a later install saves the lists afresh.
  failed.note(store.delete_saved_details(saved_name), "columns: could not remove ", Hive::LocalMachine,
              kSavedDetailsKey, saved_name);
}

}  // namespace

NamePairs top_view_values() {
  return {{"ColumnList", column_list()},
          {"LogicalViewMode", "1"},
          {"Name", "NoName"},
          {"Order", "0"},
          {"SortByList", "prop:System.ItemNameDisplay"}};
}

NamePairs folder_type_values() {
  return {{"CanonicalName", "OrvikFiles"},
          {"LayoutType", "1"},
          {"PerceivedType", "0"},
          {"Theme", "default"},
          {"MostRelevant",
           "prop:System.Kind;System.DateModified;System.StructuredQuery.Virtual.Type;System.Size;"
           "System.ItemNameDisplay;System.ItemFolderPathDisplay;System.ItemAuthor;System.Keywords"}};
}

std::optional<std::string> DetailsStore::read_class_value(std::string_view key, std::string_view name) const {
  return text_value(Hive::ClassesRoot, key, name);
}

std::optional<std::string> DetailsStore::read_machine_class_value(std::string_view key, std::string_view name) const {
  return text_value(Hive::LocalMachine, machine_class_key(key), name);
}

platform::RegResult<void> DetailsStore::write_machine_class_value(std::string_view key, std::string_view name,
                                                                  std::string_view text) const {
  const std::string path = machine_class_key(key);
  // The key is created first because an extension may have no association key on the machine side
  // yet.
  if (auto made = registry().create_key(Hive::LocalMachine, path); !made) return std::unexpected(made.error());
  return registry().set_value(Hive::LocalMachine, path, name, platform::RegValue::sz(text));
}

platform::RegResult<void> DetailsStore::delete_machine_class_value(std::string_view key, std::string_view name) const {
  return delete_and_prune(Hive::LocalMachine, machine_class_key(key), name);
}

std::optional<std::string> DetailsStore::read_saved_details(std::string_view name) const {
  return text_value(Hive::LocalMachine, kSavedDetailsKey, name);
}

platform::RegResult<void> DetailsStore::write_saved_details(std::string_view name, std::string_view text) const {
  if (auto made = registry().create_key(Hive::LocalMachine, kSavedDetailsKey); !made) return std::unexpected(made.error());
  return registry().set_value(Hive::LocalMachine, kSavedDetailsKey, name, platform::RegValue::sz(text));
}

platform::RegResult<void> DetailsStore::delete_saved_details(std::string_view name) const {
  if (auto gone = registry().delete_value(Hive::LocalMachine, kSavedDetailsKey, name); !gone) return gone;
  auto left = registry().value_names(Hive::LocalMachine, kSavedDetailsKey);
  if (!left) return std::unexpected(left.error());
  // Other lists still have their records here, so the key stays until the last one is removed.
  if (!left->empty()) return {};
  return delete_and_prune(Hive::LocalMachine, kSavedDetailsKey);
}

std::optional<std::pair<std::string, std::string>> first_key_with_value(const std::vector<std::string>& candidates,
                                                                        const DetailsStore& store,
                                                                        std::string_view name) {
  for (const auto& key : candidates) {
    auto value = store.read_class_value(key, name);
    // A blank or non-text value does not end the search, so an empty list on a ProgID does not
    // hide one on the association.
    if (value && !trim_unicode(*value).empty()) return std::pair{key, std::move(*value)};
  }
  return std::nullopt;
}

std::string strip_own_properties(std::string_view list) {
  std::string out;
  std::size_t start = 0;
  // With <= the empty piece after a final separator is still visited and dropped; the next start
  // is past the end and stops the loop.
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view entry = list.substr(start, end - start);
    // Stars are ignored for the comparison only; an entry that is kept goes out with its stars and
    // spaces.
    std::string_view name = entry;
    while (name.starts_with('*')) name.remove_prefix(1);
    bool own = false;
    for (auto own_name : kOwnNames) own = own || name == own_name;
    if (!entry.empty() && !own) {
      if (!out.empty()) out += ';';
      out += entry;
    }
    start = end + 1;
  }
  return out;
}

// Two extensions may share a ProgID. The second then saves a list that already has the own head,
// which does no harm: once the first has been restored, restoring the second only strips own
// entries.
void install_details_lists(const DetailsStore& store, const std::vector<std::string>& extensions) {
  for (const auto& extension : extensions)
    for (auto list_name : kListNames) install_one(store, extension, list_name);
}

std::vector<std::string> restore_details_lists(const DetailsStore& store, const std::vector<std::string>& extensions) {
  FailureLines failed;
  for (const auto& extension : extensions)
    for (auto list_name : kListNames) restore_one(store, extension, list_name, failed);
  return failed.lines;
}

}  // namespace tavlin::app
