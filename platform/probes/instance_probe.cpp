// A small program for the single-instance tests.
//   instance_probe serve FOLDER [--once] ARGS...   claim; as the running instance print "primary" and
//                                                  one line per later launch; handed over: exit 0 silently
//   instance_probe as-nobody FOLDER                drop to uid nobody and send a launch; exit 0 when
//                                                  refused, 2 when acknowledged, 3 when not connected
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/output_line.h"
#include "platform/loop/single_instance.h"

using namespace tavlin::platform;

namespace {

int serve(const std::filesystem::path& folder, bool once, std::vector<std::string> args) {
  char cwd[4096] = {};
  // When the folder can't be read, the launch carries an empty one. The buffer's last byte stays
  // zero.
  if (!getcwd(cwd, sizeof cwd - 1)) cwd[0] = 0;
  // Comes back only in the running instance; a later launch ends inside this call, so it prints
  // nothing.
  auto instance = claim_or_hand_over(folder, {std::move(args), cwd});
  auto loop = AppLoop::create({1, 1});
  instance->serve(loop, [once](const AppHandle& app, const Launch& launch) {
    std::string joined;
    // The bar goes in front of each argument once there is text: a, b and c give a|b|c.
    for (const auto& a : launch.args) joined += (joined.empty() ? "" : "|") + a;
    tavlin::write_line(stdout, std::string("launch on-loop=") + (app->is_loop_thread() ? "1" : "0") + " args=" + joined +
                          " cwd=" + launch.cwd);
    if (once) app->request_exit(0);
  });
  // "primary" is printed when the loop reports that it is ready, not at the claim, so a test that
  // has read it knows the loop is running.
  exit_after_run(loop, {}, [](const AppHandle&, RunEvent& event) {
    if (std::holds_alternative<RunReady>(event)) tavlin::write_line(stdout, "primary");
  });
}

int as_nobody(const std::filesystem::path& folder) {
  const gid_t nobody = 65534;
  // The groups and the group id go first: once setuid has given up root, the process may no longer
  // change them.
  if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) return 4;
  const std::string path = (folder / "instance.sock").string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 3;
  const std::string payload = encode_launch({{"probe", "--from-nobody"}, "/"});
  const auto n = static_cast<std::uint32_t>(payload.size());
  // The length goes high byte first: a payload of 300 bytes gives 00 00 01 2C.
  const char header[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  // The holder may already have closed the connection, and a failed send then counts as refused.
  // MSG_NOSIGNAL keeps SIGPIPE from ending the probe before it can say so.
  if (send(fd, header, 4, MSG_NOSIGNAL) != 4) return 0;
  if (send(fd, payload.data(), payload.size(), MSG_NOSIGNAL) < 0) return 0;
  pollfd p{fd, POLLIN, 0};
  // Three seconds outlast the holder's default read deadline of two; silence beyond that is
  // neither answer nor refusal and gives 5.
  if (poll(&p, 1, 3000) <= 0) return 5;
  char answer = 0;
  // One byte is the acknowledgement; a close or a reset means the launch was refused.
  return recv(fd, &answer, 1, 0) == 1 ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "serve") {
    const bool once = args.size() >= 3 && args[2] == "--once";
    std::vector<std::string> rest{argv[0]};
    // In "serve F --once /x" the launch's arguments start at index 3, without the flag at 2. The
    // program's path is already in front, where a Launch has it.
    rest.insert(rest.end(), args.begin() + (once ? 3 : 2), args.end());
    return serve(args[1], once, rest);
  }
  if (args.size() == 2 && args[0] == "as-nobody") return as_nobody(args[1]);
  tavlin::write_line(stderr, "usage: instance_probe serve FOLDER [--once] ARGS... | as-nobody FOLDER");
  return 64;
}
