#include "app/explorer/machine_registration.h"

#include <charconv>
#include <cstdio>
#include <iostream>

#include "app/explorer/details_lists.h"
#include "app/explorer/registration_failures.h"
#include "base/text.h"
#include "platform/shell/property_schemas.h"
#include "platform/system/environment.h"
#include "windows-shell/com-server/class_ids.h"

namespace tavlin::app {
namespace {

using platform::Hive;
using platform::RegValue;
namespace ids = shell;
namespace fs = std::filesystem;

constexpr std::string_view kOverlayRoot = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers\\";
constexpr std::string_view kHandlerRoot = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\";
constexpr std::string_view kOriginalHandlers = "Software\\Velquist\\OrvikFilesGarrowick\\OriginalHandlers";
constexpr std::string_view kFolderTypes = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FolderTypes\\";
constexpr std::string_view kGenericModifiers =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FolderTypes\\{5c4f28b5-f869-4e84-8e60-f11db97c5cc7}\\Modifiers";
constexpr std::string_view kSheetHandlerKeys[] = {
    "Software\\Classes\\*\\shellex\\PropertySheetHandlers\\OrvikFiles",
    "Software\\Classes\\AllFilesystemObjects\\shellex\\PropertySheetHandlers\\OrvikFiles"};
constexpr std::string_view kApprovedKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
constexpr std::string_view kSheetTitle = "Orvik Files -- Properties tab";

struct Overlay {
  std::string_view identifier;
  std::string_view clsid;
};
constexpr Overlay kOverlays[] = {{"  OrvikFilesStamped", ids::kStampedOverlayClass.text},
                                 {"  OrvikFilesStamping", ids::kStampingOverlayClass.text}};

std::string overlay_key(const Overlay& overlay) { return std::string(kOverlayRoot) + std::string(overlay.identifier); }
std::string handler_key(std::string_view extension) { return std::string(kHandlerRoot) + std::string(extension); }
std::string folder_type_key() { return std::string(kFolderTypes) + std::string(ids::kFolderTypeClass.text); }

fs::path schema_source(const fs::path& install_folder) { return install_folder / "shell" / "OrvikFiles.propdesc"; }

bool is_plain_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

std::string hex8(std::int32_t hr) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(hr));
  return text;
}

// A pair's text as a REG_DWORD: a decimal 32-bit number, 0 when it does not parse.
std::uint32_t dword_of(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int64_t number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  if (number < INT32_MIN || number > static_cast<std::int64_t>(UINT32_MAX)) return 0;
  return static_cast<std::uint32_t>(number);
}

platform::RegResult<void> write_pairs(std::string_view key, const NamePairs& pairs,
                                      std::initializer_list<std::string_view> dword_names) {
  for (const auto& [name, text] : pairs) {
    bool dword = false;
    for (auto d : dword_names) dword = dword || d == name;
    auto value = dword ? RegValue::dword(dword_of(text)) : RegValue::sz(text);
    if (auto done = write_value(Hive::LocalMachine, key, name, value); !done) return done;
  }
  return {};
}

// The text of a string value of any of the three string types, a list's texts joined by line feeds.
std::optional<std::string> string_of(const RegValue& value) {
  if (auto text = value.text()) return text;
  if (auto texts = value.texts()) {
    std::string joined;
    for (std::size_t i = 0; i < texts->size(); ++i) joined += (i ? "\n" : "") + (*texts)[i];
    return joined;
  }
  return std::nullopt;
}

platform::RegResult<void> write_property_handler_class(Hive hive, const fs::path& module) {
  const std::string key = class_key(ids::kPropertyHandlerClass.text);
  if (auto done = write_text(hive, key, "", "Orvik Files properties"); !done) return done;
  if (auto done = write_value(hive, key, "DisableProcessIsolation", RegValue::dword(1)); !done) return done;
  if (auto done = write_text(hive, key + "\\InprocServer32", "", module.string()); !done) return done;
  return write_text(hive, key + "\\InprocServer32", "ThreadingModel", "Both");
}

// Steps C5 and C6: keeps each replaced handler, then names ours; answers how many types got it.
platform::RegResult<int> take_over_handlers() {
  auto& reg = platform::registry();
  if (auto made = reg.create_key(Hive::LocalMachine, kOriginalHandlers); !made) return std::unexpected(made.error());
  int count = 0;
  for (const auto& extension : property_handler_extensions()) {
    const std::string key = handler_key(extension);
    if (auto made = reg.create_key(Hive::LocalMachine, key); !made) return std::unexpected(made.error());
    const std::string before = read_text(Hive::LocalMachine, key, "").value_or("");
    if (!before.empty() && !equals_ignoring_ascii_case(before, ids::kPropertyHandlerClass.text)) {
      if (auto kept = reg.set_value(Hive::LocalMachine, kOriginalHandlers, extension, RegValue::sz(before)); !kept)
        return std::unexpected(kept.error());
    }
    if (auto done = reg.set_value(Hive::LocalMachine, key, "", RegValue::sz(ids::kPropertyHandlerClass.text)); !done)
      return std::unexpected(done.error());
    ++count;
  }
  return count;
}

std::string could_not_register(const std::string& error) {
  return "columns: could not register them (" + error + "); administrator rights are needed";
}

// Step 3: the schema copied into place and registered; answers the note, or the line that ends it.
std::expected<std::string, std::string> place_schema(const fs::path& source, const SchemaCalls& schema) {
  const fs::path target = propdesc_path();
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (!ec) fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  if (ec) return std::unexpected(could_not_register(ec.message()));
  const std::int32_t hr = schema.register_schema ? schema.register_schema(target) : 0;
  if (hr < 0) return std::unexpected("columns: Windows refused the schema (0x" + hex8(hr) + ")");
  if (hr > 0) return "schema answered 0x" + hex8(hr) + ": some property was not accepted";
  return std::string("schema ok");
}

void remove_handlers(FailureLines& failed) {
  auto& reg = platform::registry();
  for (const auto& extension : property_handler_extensions()) {
    const std::string key = handler_key(extension);
    const auto current = read_text(Hive::LocalMachine, key, "");
    if (!current || !equals_ignoring_ascii_case(*current, ids::kPropertyHandlerClass.text)) continue;
    if (const auto original = read_text(Hive::LocalMachine, kOriginalHandlers, extension)) {
      failed.note(reg.set_value(Hive::LocalMachine, key, "", RegValue::sz(*original)), "columns: could not put back ",
                  Hive::LocalMachine, key);
    } else {
      failed.note(delete_and_prune(Hive::LocalMachine, key), "columns: could not remove ", Hive::LocalMachine, key);
    }
  }
  failed.note(delete_and_prune(Hive::LocalMachine, kOriginalHandlers), "columns: could not remove ",
              Hive::LocalMachine, kOriginalHandlers);
}

void remove_property_sheet(FailureLines& failed) {
  const std::string sheet = class_key(ids::kPropertySheetClass.text);
  failed.note(delete_and_prune(Hive::LocalMachine, sheet), "columns: could not remove ", Hive::LocalMachine, sheet);
  for (auto key : kSheetHandlerKeys)
    failed.note(delete_and_prune(Hive::LocalMachine, key), "columns: could not remove ", Hive::LocalMachine, key);
  failed.note(delete_and_prune(Hive::LocalMachine, kApprovedKey, ids::kPropertySheetClass.text),
              "columns: could not remove ", Hive::LocalMachine, kApprovedKey, ids::kPropertySheetClass.text);
}

void remove_schema(const SchemaCalls& schema, FailureLines& failed) {
  const fs::path path = propdesc_path();
  if (!is_plain_file(path)) return;
  const std::int32_t hr = schema.unregister_schema ? schema.unregister_schema(path) : 0;
  if (hr < 0) {
    // The schema stays registered, so its file must stay too.
    failed.lines.push_back("columns: Windows refused to remove the schema (0x" + hex8(hr) + ")");
    return;
  }
  std::error_code ec;
  if (!fs::remove(path, ec) && ec) {
    failed.lines.push_back("columns: could not remove " + path.string() + ": " + ec.message());
    return;
  }
  // The folder the registration made goes with its last file; anything else in it keeps it.
  (void)fs::remove(path.parent_path(), ec);
}

}  // namespace

const std::vector<std::string>& property_handler_extensions() {
  static const std::vector<std::string> extensions = {
      ".pdf", ".doc", ".docx", ".xls", ".xlsx", ".ppt", ".pptx", ".rtf", ".txt", ".csv", ".md", ".png", ".jpg",
      ".jpeg", ".gif", ".webp", ".dwg", ".dxf", ".rvt", ".zip", ".mp3", ".wav", ".mp4", ".mov", ".json"};
  return extensions;
}

SchemaCalls SchemaCalls::platform() {
  return {platform::register_property_schema, platform::unregister_property_schema};
}

fs::path propdesc_path() {
  const auto data = platform::env_var("ProgramData");
  const fs::path base = data && !data->empty() ? fs::path(*data) : fs::path("C:\\ProgramData");
  return base / "Orvik Files" / "OrvikFiles.propdesc";
}

namespace {

platform::RegResult<void> write_overlay_classes(const fs::path& module) {
  for (const auto& overlay : kOverlays) {
    const std::string key = class_key(overlay.clsid);
    for (auto done : {write_text(Hive::CurrentUser, key, "", "Orvik Files badge"),
                      write_text(Hive::CurrentUser, key + "\\InprocServer32", "", module.string()),
                      write_text(Hive::CurrentUser, key + "\\InprocServer32", "ThreadingModel", "Apartment")})
      if (!done) return done;
  }
  return {};
}

}  // namespace

bool machine_badge_names(std::string_view clsid) {
  for (const auto& overlay : kOverlays) {
    if (!equals_ignoring_ascii_case(overlay.clsid, clsid)) continue;
    const auto named = read_text(Hive::LocalMachine, overlay_key(overlay), "");
    if (named && equals_ignoring_ascii_case(*named, clsid)) return true;
  }
  return false;
}

RegistrationResult register_overlay_handler(const std::optional<fs::path>& module, const fs::path& install_folder,
                                            bool machine_wide) {
  if (!module) return RegistrationOutcome{OutcomeKind::NoDll, {}};
  const auto registered = read_inproc_server(Hive::CurrentUser, ids::kStampedOverlayClass.text);
  if (is_other_install(registered, install_folder)) return RegistrationOutcome{OutcomeKind::LeftOther, *registered};
  if (auto written = write_overlay_classes(*module); !written) return std::unexpected(written.error());
  const Hive hive = machine_wide ? Hive::LocalMachine : Hive::CurrentUser;
  for (const auto& overlay : kOverlays)
    if (auto done = write_text(hive, overlay_key(overlay), "", overlay.clsid); !done) return std::unexpected(done.error());
  return RegistrationOutcome{OutcomeKind::Registered, {}};
}

RegistrationResult restore_badge_classes(const std::optional<fs::path>& module, const fs::path& install_folder) {
  if (!module) return RegistrationOutcome{OutcomeKind::NoDll, {}};
  const auto registered = read_inproc_server(Hive::CurrentUser, ids::kStampedOverlayClass.text);
  if (is_other_install(registered, install_folder)) return RegistrationOutcome{OutcomeKind::LeftOther, *registered};
  if (!badges_registered(true)) return RegistrationOutcome{OutcomeKind::AlreadyCurrent, {}};
  bool whole = true;
  for (const auto& overlay : kOverlays) whole = whole && read_inproc_server(Hive::CurrentUser, overlay.clsid) == module->string();
  if (whole) return RegistrationOutcome{OutcomeKind::AlreadyCurrent, {}};
  if (auto written = write_overlay_classes(*module); !written) return std::unexpected(written.error());
  return RegistrationOutcome{OutcomeKind::Registered, {}};
}

bool badges_registered(bool machine_wide) {
  const Hive hive = machine_wide ? Hive::LocalMachine : Hive::CurrentUser;
  for (const auto& overlay : kOverlays) {
    const auto named = read_text(hive, overlay_key(overlay), "");
    if (!named || !equals_ignoring_ascii_case(*named, overlay.clsid)) return false;
  }
  return true;
}

std::string register_badges(const fs::path& install_folder) {
  const auto result = register_overlay_handler(usable_module(install_folder, kOverlayModule), install_folder, true);
  if (!result) return "badges: could not register them (" + result.error().text() + "); administrator rights are needed";
  switch (result->kind) {
    case OutcomeKind::LeftOther: return "badges: left a registration that is not this install's (" + result->other_path + ")";
    case OutcomeKind::NoDll: return "badges: this install has no badge DLL";
    default: return "badges: registered (amber while stamping, green once stamped)";
  }
}

std::vector<std::string> remove_badges(bool machine_wide, const fs::path& install_folder,
                                       const std::function<void(std::string_view)>& err) {
  FailureLines failed;
  const Hive hive = machine_wide ? Hive::LocalMachine : Hive::CurrentUser;
  for (const auto& overlay : kOverlays) {
    failed.note(delete_and_prune(hive, overlay_key(overlay)), "badges: could not remove ", hive, overlay_key(overlay));
  }
  for (const auto& overlay : kOverlays) {
    const auto registered = read_inproc_server(Hive::CurrentUser, overlay.clsid);
    if (!registered) continue;
    if (!is_under_install_folder(*registered, install_folder)) {
      if (err) err("shell_ext: left a badge registration that isn't this install's (" + *registered + ")");
      continue;
    }
    // A machine-wide identifier that stays (removed by an administrator only) still needs its class.
    if (machine_badge_names(overlay.clsid)) continue;
    const std::string key = class_key(overlay.clsid);
    failed.note(delete_and_prune(Hive::CurrentUser, key), "badges: could not remove ", Hive::CurrentUser, key);
  }
  return failed.lines;
}

std::string register_columns(const fs::path& install_folder, const SchemaCalls& schema) {
  const auto module = usable_module(install_folder, kColumnModule);
  if (!module || !is_plain_file(schema_source(install_folder))) return "columns: this install has no property handler";
  for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine})
    if (auto done = write_property_handler_class(hive, *module); !done) return could_not_register(done.error().text());
  const auto note = place_schema(schema_source(install_folder), schema);
  if (!note) return note.error();
  const auto count = take_over_handlers();
  if (!count) return could_not_register(count.error().text());
  register_machine_property_sheet(install_folder);
  if (auto done = register_folder_type(); !done) return could_not_register(done.error().text());
  install_details_lists(DetailsStore{}, property_handler_extensions());
  return "columns: registered (Stamped, Shared and Also in are in Details for " + std::to_string(*count) +
         " file types; " + *note + ")";
}

bool columns_registered() {
  if (!is_plain_file(propdesc_path())) return false;
  for (const auto& extension : property_handler_extensions()) {
    const auto named = read_text(Hive::LocalMachine, handler_key(extension), "");
    if (!named || !equals_ignoring_ascii_case(*named, ids::kPropertyHandlerClass.text)) return false;
  }
  return true;
}

std::vector<std::string> remove_columns(const SchemaCalls& schema) {
  FailureLines failed;
  remove_handlers(failed);
  remove_property_sheet(failed);
  for (auto& line : restore_details_lists(DetailsStore{}, property_handler_extensions())) failed.lines.push_back(std::move(line));
  failed.note(delete_and_prune(Hive::LocalMachine, folder_type_key()), "columns: could not remove ", Hive::LocalMachine,
              folder_type_key());
  remove_schema(schema, failed);
  const std::string handler = class_key(ids::kPropertyHandlerClass.text);
  for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine})
    failed.note(delete_and_prune(hive, handler), "columns: could not remove ", hive, handler);
  return failed.lines;
}

void register_machine_property_sheet(const fs::path& install_folder) {
  if (!install_folder_owns(install_folder)) return;
  const std::string module = (install_folder / "shell" / kContextMenuModule).string();
  const std::string sheet = class_key(ids::kPropertySheetClass.text);
  const std::string clsid(ids::kPropertySheetClass.text);
  // The Properties tab is a nicety: a protected key stops it, and the columns go on.
  (void)[&]() -> platform::RegResult<void> {
    for (auto done : {write_text(Hive::LocalMachine, sheet, "", kSheetTitle),
                      write_text(Hive::LocalMachine, sheet + "\\InprocServer32", "", module),
                      write_text(Hive::LocalMachine, sheet + "\\InprocServer32", "ThreadingModel", "Apartment")})
      if (!done) return done;
    for (auto key : kSheetHandlerKeys)
      if (auto done = write_text(Hive::LocalMachine, key, "", clsid); !done) return done;
    return write_text(Hive::LocalMachine, kApprovedKey, clsid, kSheetTitle);
  }();
}

platform::RegResult<void> register_folder_type() {
  const std::string key = folder_type_key();
  if (auto done = write_pairs(key, folder_type_values(), {"LayoutType", "PerceivedType"}); !done) return done;
  auto& reg = platform::registry();
  if (reg.open_key(Hive::LocalMachine, kGenericModifiers, platform::Access::Read)) {
    const std::string modifiers = key + "\\Modifiers";
    if (auto made = reg.create_key(Hive::LocalMachine, modifiers); !made) return std::unexpected(made.error());
    const auto values = reg.values(Hive::LocalMachine, kGenericModifiers);
    for (const auto& named : values ? *values : std::vector<platform::NamedValue>{}) {
      const auto text = string_of(named.value);
      if (!text) continue;
      if (auto done = reg.set_value(Hive::LocalMachine, modifiers, named.name, RegValue::sz(*text)); !done) return done;
    }
  }
  return write_pairs(key + "\\TopViews\\{00000000-0000-0000-0000-000000000000}", top_view_values(),
                     {"Order", "LogicalViewMode"});
}

}  // namespace tavlin::app
