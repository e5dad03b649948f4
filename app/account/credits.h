// The account's credits block of the preferences window: the service's credits record turned into one
// of five short displays, or null (the block hidden) when the record is missing, off or odd.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "app/state/reply.h"
#include "core/service/service_client.h"

namespace tavlin::app {

// {state, label, amount, small, note}, or null.
nlohmann::json build_credits_view(const nlohmann::json& record);
// "1 credit", "0 credits", "1,250 credits"; the magnitude of n.
std::string credit_count_text(std::uint64_t magnitude);
// "Billed on Mar 5", or empty.
std::string billed_on_text(const nlohmann::json& bill_date);
// Never fails: every failure is a hidden block.
Reply credits_view(AppState& state);

}  // namespace tavlin::app
