// The baseline of the start-up benchmark: a bare loopback server that prints its address and serves
// one page of the given size behind a one-time boot address, as the program's host does.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <httplib.h>

int main(int argc, char** argv) {
  const std::size_t size = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4096;
  const std::string page(size, 'x');
  httplib::Server server;
  server.Get("/boot", [](const httplib::Request&, httplib::Response& res) {
    res.status = 303;
    res.set_header("Set-Cookie", "s=1; HttpOnly");
    res.set_header("Location", "/page");
  });
  server.Get("/page", [&page](const httplib::Request&, httplib::Response& res) { res.set_content(page, "text/html"); });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::printf("bare: http://127.0.0.1:%d/boot\n", port);
  std::fflush(stdout);
  server.listen_after_bind();
}
