/*
 * Builds page addresses by joining text to a base stripped of trailing slashes; place links extend
 * the files page link, and the credits link extends a place link.
 */
#include "app/web/web_links.h"

#include "core/service/url.h"

namespace tavlin::app {

namespace {

bool is_record_id_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

// The result is a view into the caller's text, which must outlive it.
std::string_view without_trailing_slashes(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return base;
}

std::string files_page_link(std::string_view base) { return std::string(without_trailing_slashes(base)) + "/files/"; }

std::string place_link(std::string_view base, std::string_view place) {
  // Encoding keeps a place inside its one query value: "a/b" becomes "a%2Fb".
  return files_page_link(base) + "?place=" + service::percent_encode_segment(place);
}

std::optional<std::string> stamp_page_link(std::string_view base, std::string_view record_id) {
  if (record_id.empty() || record_id.size() > 64) return std::nullopt;
  for (char c : record_id) {
    if (!is_record_id_char(c)) return std::nullopt;
  }
  return std::string(without_trailing_slashes(base)) + "/verify/" + std::string(record_id);
}

std::string credits_page_link(std::string_view base) { return place_link(base, "settings") + "&section=credits"; }

std::string place_page_link(std::string_view base, const std::optional<std::string>& place) {
  // The comparison is case-sensitive, so "Files" gets a place link.
  if (!place || place->empty() || *place == "files") return files_page_link(base);
  return place_link(base, *place);
}

}  // namespace tavlin::app
