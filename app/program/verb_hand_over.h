// Carrying out the verb switches of a launch, and the answer to a later launch while this instance
// runs: its verbs, or else the window that fits how far set-up has come.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "app/program/start_up_seams.h"
#include "platform/loop/app_loop.h"

namespace tavlin::app {

// Carries out the web-address requests, add requests and view places of the argument list (the
// program path first) and returns how many it recognised, carried out or not. Before the shared state
// is registered nothing is carried out.
std::size_t parse_verb_args(const platform::AppHandle& app, std::span<const std::string> args,
                            const StartUpSeams& seams, const OutputLines& out);
// Runs on the loop thread for each later launch, with that launch's whole argument list.
void on_second_instance(const platform::AppHandle& app, std::span<const std::string> args,
                        const StartUpSeams& seams, const OutputLines& out);

}  // namespace tavlin::app
