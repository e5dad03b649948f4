// The window host with no display: no browser starts. Opening a window, or bringing one forward
// (show, unminimize, focus), prints once "ui: <label> window: <one-time boot address>" on standard output, so a person or a page
// test can open it in a browser of its own; every request is kept as the headless host keeps it.
#pragma once
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/ui/headless_window_host.h"
#include "platform/ui/ui_host.h"

namespace tavlin::platform {

class PrintWindowHost : public HeadlessWindowHost {
 public:
  explicit PrintWindowHost(std::shared_ptr<UiHost> ui, std::FILE* out = stdout);

  WindowResult create(const WindowSpec& spec) override;
  WindowResult show(const std::string& label) override;
  WindowResult unminimize(const std::string& label) override;
  WindowResult focus(const std::string& label) override;
  WindowResult close(const std::string& label) override;

 private:
  void print_boot(const std::string& label);
  std::shared_ptr<UiHost> ui_;
  std::FILE* out_;
  Guarded<std::map<std::string, std::string>> ids_{"printed windows"};  // label -> UI host window id
  Guarded<std::set<std::string>> just_opened_{"just opened windows"};
};

}  // namespace tavlin::platform
