// One call in the command table's hands: its record, the loop and the table's options, with readers that
// reject the call on the first argument that cannot be read. Each reader answers none after it has
// rejected, so a handler simply returns.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/commands/command_args.h"
#include "app/commands/command_names.h"
#include "app/commands/command_seams.h"
#include "platform/loop/app_loop.h"
#include "platform/ui/ipc_call.h"

namespace tavlin::app {

struct CommandTableOptions {
  // The built-in address of the service's web site, the same value AppState holds.
  std::string web_base_url;
  CommandSeams seams;
};

// What every call of one table shares: the loop (not kept alive by the table) and the options.
struct TableShared {
  std::weak_ptr<platform::AppLoop> app;
  CommandTableOptions options;
};

class CommandCall {
 public:
  CommandCall(std::shared_ptr<TableShared> shared, CommandEntry entry, platform::IpcCall call)
      : shared_(std::move(shared)), entry_(entry), call_(std::move(call)) {}

  const std::string& name() const { return call_.command; }
  const CommandSeams& seams() const { return shared_->options.seams; }
  const std::string& web_base_url() const { return shared_->options.web_base_url; }

  // Framework arguments.
  platform::AppHandle app();
  std::optional<std::string> window();
  std::shared_ptr<AppState> state();
  std::shared_ptr<Engine> engine();
  // Page arguments.
  std::optional<std::string> text(const char* key);
  std::optional<std::optional<std::string>> optional_text(const char* key);
  std::optional<double> number(const char* key);
  std::optional<bool> boolean(const char* key);

  void resolve(const nlohmann::json& value) { call_.answer.resolve(value); }
  void reject(const std::string& text) { call_.answer.reject(text); }
  void answer(const Reply& reply);
  void answer(const std::expected<void, std::string>& done);
  void reject_unavailable();
  // The text for work that ended with an exception.
  std::string abnormal_end_text(const std::string& what) const;

 private:
  template <class T>
  std::optional<T> accept(ArgResult<T> read);

  std::shared_ptr<TableShared> shared_;
  CommandEntry entry_;
  platform::IpcCall call_;
};

using CommandHandler = void (*)(CommandCall&);
// The handler of each command, by its id.
CommandHandler handler_for(CommandId id);

}  // namespace tavlin::app
