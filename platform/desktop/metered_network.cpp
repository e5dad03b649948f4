/*
 * Asks NetworkManager for its Metered property and turns the number into yes or no through a
 * cache. Since ask() returns a plain bool, a failed read looks to the cache just like a no.
 */
#include "platform/desktop/metered_network.h"

#include "platform/desktop/dbus_call.h"

namespace tavlin::platform {

namespace {

constexpr DbusTarget kNetworkManager{"org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager",
                                     "org.freedesktop.NetworkManager"};
constexpr guint32 kMeteredYes = 1;
constexpr guint32 kMeteredGuessYes = 3;

}  // namespace

// The clock is taken from options_, already filled because it is declared before cache_; the
// parameter has been moved from.
MeteredProbe::MeteredProbe(MeteredOptions options)
    : options_(std::move(options)), cache_("metered answer", std::chrono::seconds(30), options_.now) {}

bool MeteredProbe::metered() {
  return cache_.get([this] { return ask(); });
}

bool MeteredProbe::ask() const {
  auto value = read_property(options_.bus, kNetworkManager, "Metered", options_.timeout);
  // g_variant_get_uint32 needs a uint32, so another type answers no.
  if (!value || !g_variant_is_of_type(value->get(), G_VARIANT_TYPE_UINT32)) return false;
  guint32 metered = g_variant_get_uint32(value->get());
  return metered == kMeteredYes || metered == kMeteredGuessYes;
}

bool network_is_metered() {
  static MeteredProbe probe;
  return probe.metered();
}

}  // namespace tavlin::platform
