#include "platform/desktop/metered_network.h"

#include <gtest/gtest.h>

#include "testing/dbus_stand_in.h"

namespace tavlin::platform {
namespace {

using namespace std::chrono_literals;
using tavlin::testing::DbusStandIn;

constexpr const char* kXml =
    "<node><interface name='org.freedesktop.NetworkManager'>"
    "<property name='Metered' type='u' access='read'/></interface></node>";

struct NetworkManager {
  // value is declared before stand_in because the handler copies the pointer while stand_in is
  // being built. With answers false the name is on the bus but Get is given no value.
  explicit NetworkManager(guint32 metered, bool answers = true)
      : value(std::make_shared<guint32>(metered)),
        stand_in("org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager", kXml,
                 [shared = value, answers](const std::string&, const std::string& method, GVariant*) -> DbusStandIn::Reply {
                   if (!answers || method != "Get") return {};
                   return DbusStandIn::property_reply(g_variant_new_uint32(*shared));
                 }) {}
  std::shared_ptr<guint32> value;
  DbusStandIn stand_in;
};

class MeteredTest : public ::testing::Test {
 protected:
  tavlin::testing::SessionBusNames bus_names;  // first: held before any stand-in starts
  // Each call makes a new probe with an empty cache, so a changed value is seen at once.
  MeteredProbe probe() { return MeteredProbe({Bus::Session, [this] { return now; }, 500ms}); }
  std::chrono::steady_clock::time_point now{};
};

TEST_F(MeteredTest, YesAndGuessedYesAreMetered) {
  NetworkManager manager(0);
  struct Case {
    guint32 value;
    bool metered;
  };
  for (auto [value, metered] : {Case{0, false}, Case{1, true}, Case{2, false}, Case{3, true}, Case{4, false}}) {
    *manager.value = value;
    EXPECT_EQ(probe().metered(), metered) << "Metered = " << value;
  }
  auto call = manager.stand_in.calls().front();
  EXPECT_EQ(call.parameters, "('org.freedesktop.NetworkManager', 'Metered')");
}

TEST_F(MeteredTest, NoNetworkManagerOrNoAnswerIsNotMetered) {
  // Nobody owns the name yet; the second check has an owner that gives no answer, although its
  // value is 1.
  EXPECT_FALSE(probe().metered());
  NetworkManager silent(1, false);
  EXPECT_FALSE(probe().metered());
}

TEST_F(MeteredTest, TheAnswerIsKeptThirtySeconds) {
  NetworkManager manager(1);
  auto kept = probe();
  EXPECT_TRUE(kept.metered());
  *manager.value = 2;
  // At 29 s the old yes still stands although the property is now 2; one second later, at exactly
  // 30 s, the property is read again.
  now += 29s;
  EXPECT_TRUE(kept.metered());
  now += 1s;
  EXPECT_FALSE(kept.metered());
}

}  // namespace
}  // namespace tavlin::platform
