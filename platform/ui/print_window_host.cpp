#include "platform/ui/print_window_host.h"

#include "base/output_line.h"

namespace tavlin::platform {

PrintWindowHost::PrintWindowHost(std::shared_ptr<UiHost> ui, std::FILE* out) : ui_(std::move(ui)), out_(out) {}

void PrintWindowHost::print_boot(const std::string& label) {
  std::optional<std::string> id = ids_.with([&](auto& ids) -> std::optional<std::string> {
    auto it = ids.find(label);
    return it == ids.end() ? std::nullopt : std::optional(it->second);
  });
  if (!id) return;
  write_line(out_, "ui: " + label + " window: " + ui_->boot_address(*id));
}

WindowResult PrintWindowHost::create(const WindowSpec& spec) {
  WindowResult made = HeadlessWindowHost::create(spec);
  if (!made) return made;
  std::string id = ui_->open_window(spec.label, spec.page);
  ids_.lock()->insert_or_assign(spec.label, id);
  just_opened_.lock()->insert(spec.label);
  print_boot(spec.label);
  return made;
}

WindowResult PrintWindowHost::show(const std::string& label) { return HeadlessWindowHost::show(label); }

WindowResult PrintWindowHost::unminimize(const std::string& label) { return HeadlessWindowHost::unminimize(label); }

// Bringing a window forward ends with focus. The focus that follows opening it adds no second
// address to the one the opening printed.
WindowResult PrintWindowHost::focus(const std::string& label) {
  WindowResult done = HeadlessWindowHost::focus(label);
  if (done && !just_opened_.lock()->erase(label)) print_boot(label);
  return done;
}

WindowResult PrintWindowHost::close(const std::string& label) {
  WindowResult done = HeadlessWindowHost::close(label);
  if (!done) return done;
  std::optional<std::string> id = ids_.with([&](auto& ids) -> std::optional<std::string> {
    auto it = ids.find(label);
    if (it == ids.end()) return std::nullopt;
    std::string gone = it->second;
    ids.erase(it);
    return gone;
  });
  if (id) ui_->close_window(*id);
  return done;
}

}  // namespace tavlin::platform
