/*
 * Shows a desktop notice through the notification service and keeps a record of it in a file.
 * show_desktop_notice() writes the record first and then makes the bus call, and
 * read_recorded_notices() reads the same file back. The record holds the text as given, while the
 * bus gets an escaped copy.
 */
#include "platform/desktop_notices.h"

#include "platform/dbus_call.h"
#include "platform/environment.h"
#include "platform/record_file.h"

namespace tavlin::platform {

namespace {

constexpr DbusTarget kNotifications{"org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                    "org.freedesktop.Notifications"};

std::filesystem::path record_file() { return platform_root() / "desktop-notices.log"; }

// The variant copies the strings and uses up both builders, so the locals may go when this
// returns. The id 0 asks for a new notice and not the replacement of an earlier one.
GVariant* notify_parameters(const DesktopNotice& notice) {
  const std::string title = escape_notice_text(notice.title);
  const std::string body = escape_notice_text(notice.body);
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // Expire timeout -1: the server's own default.
  return g_variant_new("(susssasa{sv}i)", std::string(kNoticeAppName).c_str(), guint32{0}, notice.icon.c_str(),
                       title.c_str(), body.c_str(), &actions, &hints, gint32{-1});
}

}  // namespace

// One pass over the input, so the ampersands it writes are not escaped again: "a<b & c" becomes
// "a&lt;b &amp; c".
std::string escape_notice_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::expected<void, std::string> show_desktop_notice(const DesktopNotice& notice, const NoticeOptions& options) {
  // If the record cannot be written, the notice is not sent.
  if (auto recorded = append_record(record_file(), {notice.title, notice.body}); !recorded)
    return std::unexpected(recorded.error());
  auto reply = call_method(options.bus, kNotifications, "Notify", notify_parameters(notice), G_VARIANT_TYPE("(u)"),
                           options.timeout);
  // A desktop without a notification service counts as success, since the record is there. Other
  // failures are reported, although the record has already been written.
  if (!reply && reply.error().kind != DbusFailure::Kind::NoService) return std::unexpected(reply.error().text);
  return {};
}

std::expected<std::vector<RecordedNotice>, std::string> read_recorded_notices() {
  auto records = read_records(record_file());
  if (!records) return std::unexpected(records.error());
  std::vector<RecordedNotice> notices;
  for (auto& fields : *records) {
    // A record that does not have exactly a title and a body is passed over, and the rest are
    // still returned.
    if (fields.size() != 2) continue;
    notices.push_back({std::move(fields[0]), std::move(fields[1])});
  }
  return notices;
}

}  // namespace tavlin::platform
