// Two service steps that keep the service's view of this computer's stamped files complete: the
// report of stamped files that disappeared (retired once told, 30 seconds after they went), and the
// name backfill, which sends the records of versions sent before names were sent once more, with
// their names and folder labels, 200 per step until every one has been sent that way.
#pragma once

#include "app/stamping/stamping_context.h"

namespace tavlin::app {

inline constexpr std::int64_t kGoneGraceSeconds = 30;
inline constexpr std::int64_t kRetireLimit = 200;
inline constexpr std::int64_t kRetireHoldOffSeconds = 300;
inline constexpr std::int64_t kBackfillLimit = 200;
inline constexpr std::int64_t kNamesNotKeptWaitSeconds = 3600;

void report_gone_files(const StampingContext& context);
void run_name_backfill(const StampingContext& context);

}  // namespace tavlin::app
