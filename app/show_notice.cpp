#include "app/show_notice.h"

#include <iostream>
#include <string>

#include "core/app_identity.h"
#include "platform/desktop_notices.h"

namespace tavlin::app {

void show_notice(std::string_view title, std::string_view body) {
  std::cout << "notice: " << title << " / " << body << std::endl;
  // The desktop's icon theme names an application's icon after its identifier.
  auto shown = platform::show_desktop_notice({std::string(title), std::string(body), std::string(kAppIdentifier)});
  if (!shown) std::cerr << "notice: could not show the notification: " << shown.error() << std::endl;
}

}  // namespace tavlin::app
