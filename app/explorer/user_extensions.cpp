#include "app/explorer/user_extensions.h"

#include "app/explorer/machine_registration.h"
#include "base/text.h"
#include "windows-shell/com-server/class_ids.h"

namespace tavlin::app {
namespace {

using platform::Hive;
namespace ids = shell;

constexpr std::string_view kSheetHandlerKey = "Software\\Classes\\*\\shellex\\PropertySheetHandlers\\OrvikFiles";
constexpr std::string_view kShellKeys[] = {"Software\\Classes\\*\\shell\\OrvikFiles",
                                           "Software\\Classes\\Directory\\shell\\OrvikFiles"};
constexpr std::string_view kColumnHandlerRoots[] = {"Software\\Classes\\Folder\\shellex\\ColumnHandlers\\",
                                                    "Software\\Classes\\Directory\\shellex\\ColumnHandlers\\"};
constexpr std::string_view kOldBadgeKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers\\OrvikFilesProven";
constexpr std::string_view kColumnsTitle = "Orvik Files columns";

struct Row {
  std::string key;
  std::string_view name;
  std::string text;
};

platform::RegResult<void> write_rows(const std::vector<Row>& rows) {
  for (const auto& row : rows)
    if (auto done = write_text(Hive::CurrentUser, row.key, row.name, row.text); !done) return done;
  return {};
}

std::vector<Row> menu_rows(const std::string& module) {
  const std::string command = class_key(ids::kExplorerCommandClass.text);
  const std::string sheet = class_key(ids::kPropertySheetClass.text);
  std::vector<Row> rows = {
      {command, "", "Orvik Files"},
      {command + "\\InprocServer32", "", module},
      {command + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {sheet, "", "Orvik Files -- Properties tab"},
      {sheet + "\\InprocServer32", "", module},
      {sheet + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {std::string(kSheetHandlerKey), "", std::string(ids::kPropertySheetClass.text)},
  };
  for (auto key : kShellKeys) {
    rows.push_back({std::string(key), "MUIVerb", "Tavlin"});
    rows.push_back({std::string(key), "ExplorerCommandHandler", std::string(ids::kExplorerCommandClass.text)});
    rows.push_back({std::string(key), "SubCommands", ""});
  }
  return rows;
}

std::vector<Row> column_rows(const std::string& module) {
  const std::string handler = class_key(ids::kColumnHandlerClass.text);
  std::vector<Row> rows = {
      {handler, "", std::string(kColumnsTitle)},
      {handler + "\\InprocServer32", "", module},
      {handler + "\\InprocServer32", "ThreadingModel", "Apartment"},
  };
  for (auto root : kColumnHandlerRoots)
    rows.push_back({std::string(root) + std::string(ids::kColumnHandlerClass.text), "", std::string(kColumnsTitle)});
  return rows;
}

bool reads(std::string_view key, std::string_view name, std::string_view expected) {
  return read_text(Hive::CurrentUser, key, name) == std::optional<std::string>(expected);
}

bool menu_current(const std::string& module, const std::optional<std::string>& registered) {
  if (registered != module) return false;
  if (!reads(kSheetHandlerKey, "", ids::kPropertySheetClass.text)) return false;
  for (auto key : kShellKeys)
    if (!reads(key, "ExplorerCommandHandler", ids::kExplorerCommandClass.text) || !reads(key, "MUIVerb", "Tavlin"))
      return false;
  return true;
}

bool columns_current(const std::string& module, const std::optional<std::string>& registered) {
  if (registered != module) return false;
  for (auto root : kColumnHandlerRoots)
    if (!reads(std::string(root) + std::string(ids::kColumnHandlerClass.text), "", kColumnsTitle)) return false;
  return true;
}

// One part's registration: NoDll, LeftOther, AlreadyCurrent or the rows written.
template <class Current, class Rows>
RegistrationResult register_part(const std::optional<std::filesystem::path>& module, std::string_view clsid,
                                 const std::filesystem::path& install_folder, Current current, Rows rows) {
  if (!module) return RegistrationOutcome{OutcomeKind::NoDll, {}};
  const auto registered = read_inproc_server(Hive::CurrentUser, clsid);
  if (is_other_install(registered, install_folder)) return RegistrationOutcome{OutcomeKind::LeftOther, *registered};
  const std::string text = module->string();
  if (current(text, registered)) return RegistrationOutcome{OutcomeKind::AlreadyCurrent, {}};
  if (auto written = write_rows(rows(text)); !written) return std::unexpected(written.error());
  return RegistrationOutcome{OutcomeKind::Registered, {}};
}

void print_outcome(const RegistrationResult& result, std::string_view what, std::string_view left_what,
                   const OutputLines& sink) {
  if (!result) {
    sink.err("shell_ext: could not register the " + std::string(what) + ": " + result.error().text());
  } else if (result->kind == OutcomeKind::LeftOther) {
    sink.err("shell_ext: left a " + std::string(left_what) + " registration that isn't this install's: " + result->other_path);
  } else {
    sink.out("shell_ext: " + std::string(what) + " " + std::string(outcome_name(result->kind)));
  }
}

RegistrationResult menu_on(const UserExtensionsInput& input, const AddVerbOperations& verbs, const OutputLines& sink) {
  const auto module = usable_module(input.install_folder, kContextMenuModule);
  if (module && !input.program.empty() && verbs.current && verbs.add && !verbs.current(input.program)) {
    if (auto added = verbs.add(input.program); !added)
      sink.err("shell_ext: could not register the right-click items: " + added.error());
    else
      sink.out("shell_ext: right-click Add to Tavlin registered (the old Copy to Tavlin folder item removed)");
  }
  auto result = register_part(module, ids::kExplorerCommandClass.text, input.install_folder, menu_current, menu_rows);
  print_outcome(result, "context menu", "context menu", sink);
  return result;
}

// Runs `remove` when the class is this install's, reports another's, and passes over a class nobody has.
template <class Remove>
void remove_if_ours(std::string_view clsid, std::string_view what, const std::filesystem::path& install_folder,
                    const ClassRemovalReport& report, Remove remove) {
  const auto registered = read_inproc_server(Hive::CurrentUser, clsid);
  if (!registered) return;
  if (!is_under_install_folder(*registered, install_folder)) {
    if (report.other) report.other(what, *registered);
    return;
  }
  remove();
}

// A key that stays is found again by the next run, so a failure only goes without its line.
void delete_tree(std::string_view key, const ClassRemovalReport& report, const std::string& line) {
  if (platform::registry().delete_tree(Hive::CurrentUser, key) && report.removed) report.removed(line);
}

void menu_off(const UserExtensionsInput& input, const AddVerbOperations& verbs, const OutputLines& sink) {
  if (verbs.remove)
    for (const auto& line : verbs.remove()) sink.out("shell_ext: " + line);
  remove_menu_classes(input.install_folder, {{}, [&](std::string_view, std::string_view registered) {
                                               sink.err("shell_ext: left a registration that isn't this install's (" +
                                                        std::string(registered) + ")");
                                             }});
}

void columns_off(const UserExtensionsInput& input, const OutputLines& sink) {
  remove_column_classes(input.install_folder, {{}, [&](std::string_view, std::string_view registered) {
                                                 sink.err("shell_ext: left a registration that isn't this install's (" +
                                                          std::string(registered) + ")");
                                               }});
}

}  // namespace

void remove_menu_classes(const std::filesystem::path& install_folder, const ClassRemovalReport& report) {
  remove_if_ours(ids::kExplorerCommandClass.text, "context menu", install_folder, report, [&] {
    for (auto key : kShellKeys) {
      const auto handler = read_text(Hive::CurrentUser, key, "ExplorerCommandHandler");
      if (handler && equals_ignoring_ascii_case(*handler, ids::kExplorerCommandClass.text))
        delete_tree(key, report, "context menu: removed " + std::string(key));
    }
    delete_tree(class_key(ids::kExplorerCommandClass.text), report, "context menu: removed its CLSID");
    delete_tree(kSheetHandlerKey, report, "context menu: removed " + std::string(kSheetHandlerKey));
    delete_tree(class_key(ids::kPropertySheetClass.text), report, "context menu: removed the Properties tab's CLSID");
  });
}

void remove_column_classes(const std::filesystem::path& install_folder, const ClassRemovalReport& report) {
  remove_if_ours(ids::kStampedOverlayClass.text, "overlay", install_folder, report, [&] {
    delete_tree(kOldBadgeKey, report, "overlay: removed its identifier");
    // The badges registered machine-wide name the same class.
    if (!machine_badge_names(ids::kStampedOverlayClass.text))
      delete_tree(class_key(ids::kStampedOverlayClass.text), report, "overlay: removed its CLSID");
  });
  remove_if_ours(ids::kColumnHandlerClass.text, "columns", install_folder, report, [&] {
    for (auto root : kColumnHandlerRoots)
      delete_tree(std::string(root) + std::string(ids::kColumnHandlerClass.text), report,
                  "columns: removed " + std::string(root));
    delete_tree(class_key(ids::kColumnHandlerClass.text), report, "columns: removed its CLSID");
  });
}

void remove_property_handler_class(const std::filesystem::path& install_folder, const ClassRemovalReport& report) {
  remove_if_ours(ids::kPropertyHandlerClass.text, "columns", install_folder, report, [&] {
    delete_tree(class_key(ids::kPropertyHandlerClass.text), report, "columns: removed the property handler's CLSID");
  });
}

std::optional<RegistrationResult> register_user_extensions(const UserExtensionsInput& input, const AddVerbOperations& verbs,
                                                           const OutputLines& sink) {
  std::optional<RegistrationResult> menu;
  if (input.menu) menu = menu_on(input, verbs, sink);
  else menu_off(input, verbs, sink);
  if (input.columns) {
    const auto module = usable_module(input.install_folder, kColumnModule);
    auto result = register_part(module, ids::kColumnHandlerClass.text, input.install_folder, columns_current, column_rows);
    print_outcome(result, "columns", "column", sink);
    const auto badges = restore_badge_classes(usable_module(input.install_folder, kOverlayModule), input.install_folder);
    if (!badges || badges->kind == OutcomeKind::Registered) print_outcome(badges, "badges", "badge", sink);
  } else {
    columns_off(input, sink);
  }
  return menu;
}

}  // namespace tavlin::app
