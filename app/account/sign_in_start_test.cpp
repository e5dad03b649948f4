/*
 * Checks the start_sign_in command through the command harness, with a double in place of the
 * sign-in threads that keeps each hand-over. Accepted calls are judged by comparing the returned
 * address with the values handed over, and by connecting to the listener. For refused calls the
 * process's listening ports are compared before and after, which shows that no socket was left
 * open. The port lookup reads /proc, so these tests need Linux.
 */
#include "app/account/sign_in_start.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "app/testing/command_harness_test.h"
#include "core/index/device_identity.h"
#include "core/service/sign_in_values.h"

namespace tavlin::app {
namespace {

using nlohmann::json;
using test::CommandHarness;

const std::string kConnect = std::string(test::kWebBase) + "/app/garrowick/connect";

// Ports this process listens on at 127.0.0.1, from the kernel's socket table and our descriptors.
std::set<int> own_listening_ports() {
  // Each socket descriptor links to a name such as "socket:[12345]". That is 14 characters, so
  // substr(8, 5) leaves the inode "12345", which the kernel's table lists as well.
  std::set<std::string> own_inodes;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A descriptor can be gone by the time its link is read; the error code lets the loop skip it
    // without throwing.
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (!ec && target.starts_with("socket:[")) own_inodes.insert(target.substr(8, target.size() - 9));
  }
  std::set<int> ports;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  // Skips the line with the column titles.
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (state == "0A" && local.starts_with("0100007F:") && own_inodes.contains(inode)) {
      // The port follows the eight address digits and the colon, also in hex: "0100007F:1F90"
      // gives 8080.
      ports.insert(std::stoi(local.substr(9), nullptr, 16));
    }
  }
  return ports;
}

// Works although nobody calls accept, because the kernel completes connections to a listening
// socket by itself.
bool can_connect(std::uint16_t port) {
  UniqueFd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return ::connect(s.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

// Keeping the hand-overs also keeps their listeners open, so a test can still connect after the
// command has returned. The list is shared with the lambda in the seams, which may outlive this
// object.
struct SignInThreadsDouble {
  std::shared_ptr<Guarded<std::vector<SignInHandOver>>> handed =
      std::make_shared<Guarded<std::vector<SignInHandOver>>>("hand-overs");
  void fill(CommandSeams& seams) {
    seams.account.start_sign_in_threads = [h = handed](SignInHandOver over) { h->lock()->push_back(std::move(over)); };
  }
};

TEST(CommandsSignIn, AddressCarriesPortStateChallengeAndTheComputersName) {
  CommandHarness h;
  SignInThreadsDouble threads;
  threads.fill(h.seams);
  auto state = h.register_state();
  struct Case {
    const char* label;
    std::optional<std::string> computer_name;
    std::optional<std::string> host_part;  // none: no "&host=" at all
  };
  // The blanks around the name go, the one inside becomes %20, and the umlaut becomes its two
  // UTF-8 bytes, %C3%BC. Names without any visible character must leave the parameter out.
  const Case cases[] = {
      {"a name with a blank and an umlaut", "  B\xC3\xBCro PC 2 ", "&host=B%C3%BCro%20PC%202"},
      {"blank", "   ", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    test::ScopedEnv name("COMPUTERNAME", c.computer_name);
    const test::Outcome got = h.call("start_sign_in", {{"connectBaseUrl", kConnect}}, "setup");
    ASSERT_TRUE(got.resolved) << c.label << ": " << got.value;
    const std::string address = got.value.get<std::string>();
    // Locked inside the loop body so that it is released before the next call, whose double takes
    // the same lock to add its hand-over.
    auto handed = threads.handed->lock();
    const SignInHandOver& over = handed->back();
    EXPECT_EQ(over.state.size(), 22u);
    // 43 characters is the shortest code verifier that PKCE allows.
    EXPECT_EQ(over.code_verifier.size(), 43u);
    EXPECT_EQ(over.web_base_url, test::kWebBase);
    EXPECT_EQ(over.data_folder, state->data_folder);
    EXPECT_TRUE(over.listener.valid());
    // Compares the complete address, which pins the order of the parameters and shows that the
    // challenge belongs to the verifier handed over.
    const std::string want = kConnect + "?port=" + std::to_string(over.port) + "&state=" + over.state +
                             "&code_challenge=" + service::code_challenge_for(over.code_verifier) +
                             c.host_part.value_or("");
    EXPECT_EQ(address, want) << c.label;
  }
  // With the name unset the platform falls back to the host name, which is then sent.
  test::ScopedEnv unset("COMPUTERNAME", std::nullopt);
  const test::Outcome got = h.call("start_sign_in", {{"connectBaseUrl", kConnect}}, "setup");
  ASSERT_TRUE(got.resolved);
  // Compares two yes-or-no answers, so the test holds on machines with and without a usable host
  // name.
  EXPECT_EQ(got.value.get<std::string>().find("&host=") != std::string::npos,
            index::device_name_from_env().has_value());
}

TEST(CommandsSignIn, TwoCallsGiveTwoListenersAndTwoStates) {
  CommandHarness h;
  SignInThreadsDouble threads;
  threads.fill(h.seams);
  h.register_state();
  ASSERT_TRUE(h.call("start_sign_in", {{"connectBaseUrl", kConnect}}).resolved);
  ASSERT_TRUE(h.call("start_sign_in", {{"connectBaseUrl", kConnect}}).resolved);
  auto handed = threads.handed->lock();
  ASSERT_EQ(handed->size(), 2u);
  EXPECT_NE((*handed)[0].port, (*handed)[1].port);
  EXPECT_NE((*handed)[0].state, (*handed)[1].state);
  EXPECT_NE((*handed)[0].code_verifier, (*handed)[1].code_verifier);
  const std::set<int> listening = own_listening_ports();
  // Both listeners must still be open: a second sign-in does not close or take over the first
  // one's port.
  for (const SignInHandOver& over : *handed) {
    EXPECT_TRUE(listening.contains(over.port)) << over.port;
    EXPECT_TRUE(can_connect(over.port)) << over.port;
  }
}

TEST(CommandsSignIn, RefusedBeforeAnySocketIsBound) {
  struct Case {
    const char* label;
    bool with_state;
    bool with_threads;
    json connect;
    const char* error;
  };
  // Each row breaks one condition and leaves the others met, so the error text shows which check
  // refused. The number 7 is turned down as an argument of the wrong type, with a message that
  // names the argument.
  const Case cases[] = {
      {"before the state", false, true, kConnect, "app state not ready"},
      {"foreign address", true, true, "https://evil.example/app/garrowick/connect",
       "That is not Tavlin's sign-in address."},
      {"our address with more after it", true, true, kConnect + "?x=1", "That is not Tavlin's sign-in address."},
      {"empty address", true, true, "", "That is not Tavlin's sign-in address."},
      {"no sign-in threads yet", true, false, kConnect, "start_sign_in is not available in this version"},
      {"not text", true, true, 7, "start_sign_in: argument connectBaseUrl must be text, not number"},
  };
  for (const Case& c : cases) {
    CommandHarness h;
    SignInThreadsDouble threads;
    if (c.with_threads) threads.fill(h.seams);
    if (c.with_state) h.register_state();
    // The process may already be listening elsewhere, so the check is for an unchanged set, not an
    // empty one.
    const std::set<int> before = own_listening_ports();
    const test::Outcome got = h.call("start_sign_in", {{"connectBaseUrl", c.connect}});
    EXPECT_FALSE(got.resolved) << c.label;
    EXPECT_EQ(got.value, c.error) << c.label;
    EXPECT_EQ(own_listening_ports(), before) << c.label;
    EXPECT_TRUE(threads.handed->lock()->empty()) << c.label;
  }
}

}  // namespace
}  // namespace tavlin::app
