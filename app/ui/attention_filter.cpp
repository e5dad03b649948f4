/*
 * Takes dismissed notes out of its own copy of an attention status, asking is_dismissed about
 * each; NotSynced is tested first, so its dismissal is never looked up.
 */
#include "app/ui/attention_filter.h"

#include <utility>
#include <vector>

#include "app/ui/notice_memory.h"

namespace tavlin::app {

EngineStatus filter_attention(EngineStatus status, Notices& notices) {
  auto* attention = std::get_if<status::Attention>(&status);
  if (!attention) return status;
  std::erase_if(attention->notes, [&notices](const Note& note) {
    return !std::holds_alternative<note::NotSynced>(note) && is_dismissed(notices, note);
  });
  if (attention->notes.empty()) return status::UpToDate{0};
  return status;
}

}  // namespace tavlin::app
