// The desktop program. A registration switch does its Explorer work and ends; any other launch hands
// its arguments to a running instance, or becomes the running instance: the application context is
// built on a thread with a large stack, the UI host and the windows start, and the loop runs on this
// thread until Quit.
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "app/commands/command_table.h"
#include "app/program/app_context.h"
#include "app/program/composition.h"
#include "app/program/launch_switches.h"
#include "app/program/start_up.h"
#include "app/program/start_up_check.h"
#include "app/program/verb_hand_over.h"
#include "app/state/program_paths.h"
#include "app/ui/embedded_assets.h"
#include "app/web/web_base_url.h"
#include "core/app_identity.h"
#include "platform/loop/single_instance.h"
#include "platform/shell/opener.h"
#include "platform/system/environment.h"
#include "platform/system/process_exit.h"
#include "platform/system/thread_start.h"
#include "platform/ui/ui_setup.h"

namespace {

using namespace tavlin;

std::string working_folder() {
  std::error_code error;
  const auto folder = std::filesystem::current_path(error);
  return error ? std::string() : folder.string();
}

// The context is large: it is built on a thread of its own with an 8 MiB stack.
app::AppContext build_context_on_its_thread() {
  std::promise<app::AppContext> built;
  auto context = built.get_future();
  auto started = platform::start_thread({"", platform::kContextStackBytes}, [&built] {
    try {
      built.set_value(app::build_context(app::embedded_assets()));
    } catch (const std::exception& fault) {
      std::fprintf(stderr, "the generated application context failed during creation: %s\n", fault.what());
      platform::exit_now(platform::kFatalExitCode);
    }
  });
  if (!started) platform::fatal("unable to create thread with 8MiB stack: " + started.error());
  return context.get();
}

void handle_run_event(const platform::AppHandle&, platform::RunEvent& event) {
  // Closing the last window leaves the program running; only Quit, which carries a code, ends it.
  if (auto* exit = std::get_if<platform::ExitRequested>(&event); exit && !exit->code) exit->refuse();
}

}  // namespace

int main(int argc, char** argv) {
  // Two allocation arenas are plenty for threads that mostly wait; one each would keep memory they
  // freed long ago resident.
  mallopt(M_ARENA_MAX, 2);
  const std::vector<std::string> args(argv, argv + argc);
  const auto program = app::running_program_path();
  const app::OutputLines output{};
  if (const auto run = app::select_switch_run(args)) {
    app::run_switch(*run, program, app::registration_switch_seams(), output);
    return 0;
  }
  const auto web_base_url = app::web_base_url_from_environment();
  if (!web_base_url) platform::fatal(web_base_url.error());

  const auto& identity = process_identity();
  auto instance = platform::claim_or_hand_over(platform::instance_folder(identity.identifier), {args, working_folder()});
  auto loop = platform::AppLoop::create();
  const auto context = build_context_on_its_thread();

  const auto seams = std::make_shared<app::StartUpSeams>(app::start_up_seams());
  auto commands = app::command_seams();
  auto unconnected = app::unconnected_seams(*seams);
  for (auto& name : app::unconnected_seams(commands)) unconnected.push_back(std::move(name));
  auto table = std::make_shared<app::CommandTable>(loop, app::CommandTableOptions{*web_base_url, std::move(commands)});
  const auto mode = platform::ui_mode_from_environment();
  if (!mode) platform::fatal("building the application failed: " + mode.error());
  platform::UiHostOptions ui{context.assets.table(), context.policy, {},
                             [](const std::string& url) { return platform::open_url(url); }};
  auto stack = platform::start_ui(loop, std::move(ui), [table](platform::IpcCall&& call) { return table->invoke_handler(call); },
                                  *mode, platform::platform_root() / "browser-profile");
  if (!stack) platform::fatal("building the application failed: " + stack.error());
  // Without windows a person opens the printed addresses, so the browser's addresses are printed too.
  if (*mode == platform::UiMode::Print) platform::echo_opened_addresses(stdout);

  instance->serve(loop, [seams, output](const platform::AppHandle& app, const platform::Launch& launch) {
    app::on_second_instance(app, launch.args, *seams, output);
  });
  app::StartUpInputs inputs{args, *web_base_url, app::is_built_in_web_base_url(*web_base_url), program, {}};
  platform::exit_after_run(
      loop,
      [inputs, seams, output, unconnected](const platform::AppHandle& app) -> std::expected<void, std::string> {
        if (auto connected = app::require_connected(unconnected, output.err); !connected) return connected;
        return app::start_up(app, inputs, *seams, output);
      },
      handle_run_event);
}
