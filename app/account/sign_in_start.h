// The start of a browser sign-in (PKCE with a loopback redirect): a fresh listener on 127.0.0.1, a
// fresh state value and code verifier, handed to the two sign-in threads, and the address the page
// opens in the browser. Only Tavlin's own connect address is accepted as the address's base: it
// carries the state and the challenge, so a page must not be able to send them elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/account/account_commands.h"
#include "app/state/reply.h"

namespace tavlin::app {

inline constexpr std::string_view kAppStateNotReady = "app state not ready";
inline constexpr std::string_view kForeignSignInAddress = "That is not Tavlin's sign-in address.";

// The web base URL followed by "/app/garrowick/connect".
std::string connect_address(std::string_view web_base_url);
// connect + "?port=" + port + "&state=" + state + "&code_challenge=" + challenge, then "&host=" and
// the trimmed device name when there is one; the values percent-encoded.
std::string sign_in_address(std::string_view connect, std::uint16_t port, std::string_view state,
                            std::string_view challenge, const std::optional<std::string>& device_name);
// Checks, binds, hands over and answers the address. Nothing is bound and no thread starts unless
// the state is registered, `connect_base_url` is the connect address of `web_base_url` and the
// sign-in threads exist.
Reply start_sign_in(const platform::AppHandle& app, std::string_view web_base_url, const AccountSeam& seam,
                    std::string_view connect_base_url);

}  // namespace tavlin::app
