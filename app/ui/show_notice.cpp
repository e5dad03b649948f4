#include "app/ui/show_notice.h"

#include <string>

#include "app/state/output_lines.h"
#include "app/ui/program_windows.h"
#include "core/app_identity.h"
#include "platform/desktop/desktop_notices.h"

namespace tavlin::app {

std::string one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return out;
}

void open_popover_on_notice_click(const platform::AppHandle& app) {
  platform::set_notice_click_handler([weak = std::weak_ptr<platform::AppLoop>(app)] {
    auto loop = weak.lock();
    if (!loop) return;
    loop->post([loop] { (void)show_popover(loop, "popover.html", std::nullopt); });
  });
}

void show_notice(std::string_view title, std::string_view body) {
  // File names and service reasons can hold line breaks that would forge lines of output.
  print_out("notice: " + one_line(title) + " / " + one_line(body));
  // The desktop's icon theme names an application's icon after its identifier.
  auto shown = platform::show_desktop_notice({std::string(title), std::string(body), std::string(kAppIdentifier)});
  if (!shown) print_err("notice: could not show the notification: " + shown.error());
}

}  // namespace tavlin::app
