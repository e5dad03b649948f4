// Desktop notices (the toasts of Windows) through the freedesktop Notifications service on the
// session bus. Title and body are plain text: notification servers read a subset of HTML in the body,
// so "&", "<" and ">" are escaped. Every notice is also appended to "desktop-notices.log" under the
// platform root, which tests read; with no notification service on the bus that record is all, and
// showing does not fail. Notices go over the desktop bus (see desktop_bus.h); each carries the action
// "default", and a click on one of this process's notices runs the click handler on the bus thread.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/dbus_call.h"

namespace tavlin::platform {

struct DesktopNotice {
  std::string title;
  std::string body;
  std::string icon;  // an icon name of the desktop's theme, or a file URI
};

struct NoticeOptions {
  Bus bus = Bus::Session;  // the session bus is the desktop bus
  std::chrono::milliseconds timeout{2000};
};

inline constexpr std::string_view kNoticeAppName = "Tavlin";

// The error's text when the record could not be written or the service refused the notice.
std::expected<void, std::string> show_desktop_notice(const DesktopNotice& notice, const NoticeOptions& options = {});

// Called when the person clicks one of the notices this process showed; replaces the handler before.
void set_notice_click_handler(std::function<void()> handler);

// "&", "<" and ">" as entities, so markup-reading servers show the text as it is.
std::string escape_notice_text(std::string_view text);

struct RecordedNotice {
  std::string title;
  std::string body;
  bool operator==(const RecordedNotice&) const = default;
};
std::expected<std::vector<RecordedNotice>, std::string> read_recorded_notices();

}  // namespace tavlin::platform
