/*
 * Carries out the verbs of a command line for the running program: add paths go to the seam on
 * threads of their own, while web requests and view places are handled one after another on the
 * calling thread. A later instance hands its arguments over the same way, and a window is shown
 * only when they held no verb.
 */
#include "app/program/verb_hand_over.h"

#include <algorithm>
#include <optional>

#include "app/program/verb_args.h"
#include "app/state/sync_wire.h"
#include "app/web/web_links.h"
#include "core/index/file_records.h"
#include "platform/shell/clipboard.h"
#include "platform/shell/opener.h"
#include "platform/system/thread_start.h"

namespace tavlin::app {
namespace {

// A failed look-up reads as a file the index does not hold: the plain files page.
std::optional<std::string> entity_id_for(AppState& state, const std::string& path) {
  // The guard ends with this function, so the index is no longer locked when the caller copies or
  // opens the address.
  auto index = state.index.lock();
  auto found = index::web_entity_for_path(*index, path);
  if (!found || !*found) return std::nullopt;
  return (*found)->first;
}

void carry_out(AppState& state, const VerbRequest& request, const OutputLines& out) {
  const auto address = verb_address(state.web_base_url, request.verb, entity_id_for(state, request.path));
  if (request.verb == Verb::Copy) {
    if (auto copied = platform::copy_text(address); !copied) {
      out.err("web_links: could not copy the link: " + copied.error());
    }
    return;
  }
  if (auto opened = platform::open_url(address); !opened) {
    out.err("web_links: could not open " + address + ": " + opened.error());
  }
}

bool setup_is_done(AppState& state) {
  auto index = state.index.lock();
  return setup_done(*index);
}

}  // namespace

std::size_t parse_verb_args(const platform::AppHandle& app, std::span<const std::string> args,
                            const StartUpSeams& seams, const OutputLines& out) {
  const auto requests = verb_requests(args);
  const auto places = view_places(args);
  const auto add_paths = collect_verb_paths(args);
  const std::size_t count = requests.size() + places.size() + add_paths.size();
  const auto state = app->try_get<AppState>();
  // The count covers what was recognised, not what succeeded, so the caller learns of the verbs
  // even when there is no state to act on.
  if (!state) return count;

  if (seams.add_to_tavlin) {
    for (const auto& path : add_paths) {
      // The thread can outlive this call, so it holds its own copies of the handles, the path and
      // the seam.
      platform::start_thread_or_die({}, [app, state, path, add = seams.add_to_tavlin] { add(app, state, path); });
    }
  }
  for (const auto& request : requests) carry_out(*state, request, out);
  // A place that cannot be opened is not worth a message: the person sees no page and can try again.
  for (const auto& place : places) (void)platform::open_url(place_link(state->web_base_url, place));
  return count;
}

void on_second_instance(const platform::AppHandle& app, std::span<const std::string> args,
                        const StartUpSeams& seams, const OutputLines& out) {
  const std::size_t handled = parse_verb_args(app, args, seams, out);
  const auto state = app->try_get<AppState>();
  // This only chooses between the plain set-up page and its step 2; once set-up is done the
  // popover is shown either way.
  const bool signed_in = state && state->signed_in();
  const bool done = state && setup_is_done(*state);
  if (handled != 0) return;
  // The program's own path is skipped, and the minimum keeps the start within an empty list.
  if (std::find(args.begin() + std::min<std::size_t>(1, args.size()), args.end(), "--background") != args.end()) return;
  // The instance goes on whether or not the window could be shown.
  if (done) {
    if (seams.show_popover_window) (void)seams.show_popover_window(app, "popover.html");
  } else if (seams.show_setup_window) {
    (void)seams.show_setup_window(app, signed_in ? "setup.html#2" : "setup.html");
  }
}

}  // namespace tavlin::app
