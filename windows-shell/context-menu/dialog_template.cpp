/*
 * Serializes the table of page items into the packed form the Windows dialog manager reads: a
 * header, the font, then one record per item. TemplateBytes appends fields exactly in call order,
 * so page_template's sequence of calls is the layout, and moving one shifts every field after it.
 * The header's count and the item loop read the same table, so a new row needs no second change
 * here.
 */
#include "windows-shell/context-menu/dialog_template.h"

#include <cstring>

namespace tavlin::shell {
namespace {

constexpr std::uint16_t kButton = 0x0080;
constexpr std::uint16_t kStatic = 0x0082;
// The low byte 0x80 is SS_NOPREFIX, so an ampersand in a shown text stays an ampersand instead of
// underlining the next letter.
constexpr std::uint32_t kLabel = 0x50000080;
constexpr std::uint32_t kPush = 0x50010000;

class TemplateBytes {
 public:
  void u16(std::uint16_t v) { put(&v, 2); }
  void u32(std::uint32_t v) { put(&v, 4); }
  void i16(std::int16_t v) { put(&v, 2); }
  void text(std::u16string_view t) {
    for (char16_t c : t) u16(static_cast<std::uint16_t>(c));
    u16(0);
  }
  // Padding counts from the start of the template: the record for id 102 begins at byte 80 and
  // ends at 106, so two zero bytes put the next one at 108.
  void align4() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  std::vector<std::uint32_t> words() {
    align4();
    std::vector<std::uint32_t> out(bytes_.size() / 4);
    std::memcpy(out.data(), bytes_.data(), bytes_.size());
    return out;
  }

 private:
  void put(const void* p, std::size_t n) {
    auto* b = static_cast<const unsigned char*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  std::vector<unsigned char> bytes_;
};

}  // namespace

const std::vector<DialogItem>& page_items() {
  static const std::vector<DialogItem> items{
      {0x50020080, 8, 8, 236, 9, 101, kStatic, u"Stamp"},
      {kLabel, 8, 19, 236, 10, kStampLineId, kStatic, u""},
      {kLabel, 8, 31, 170, 10, kFingerprintId, kStatic, u""},
      {kPush, 182, 29, 62, 13, kCheckButtonId, kButton, u"Check it yourself"},
      {kLabel, 8, 52, 236, 9, 105, kStatic, u"Every version, stamped"},
      {kLabel, 8, 63, 236, 22, kVersionLineId, kStatic, u""},
      {kLabel, 8, 94, 236, 9, 107, kStatic, u"Places"},
      {kLabel, 8, 105, 236, 22, kPlacesId, kStatic, u""},
      {kLabel, 8, 136, 236, 9, 109, kStatic, u"Who has it"},
      {kLabel, 8, 147, 236, 22, kWhoHasItId, kStatic, u""},
      {kPush, 8, 176, 70, 14, kSendButtonId, kButton, u"Send\u2026"},
      {kPush, 84, 176, 76, 14, kOpenButtonId, kButton, u"Open on the web"},
  };
  return items;
}

std::vector<std::uint32_t> page_template() {
  TemplateBytes t;
  t.u32(0x40000040);  // WS_CHILD | DS_SETFONT
  t.u32(0);
  t.u16(static_cast<std::uint16_t>(page_items().size()));
  t.i16(0);
  t.i16(0);
  t.i16(252);
  t.i16(200);
  t.u16(0);  // no menu
  t.u16(0);  // default class
  t.u16(0);  // empty title
  // Point size and face name are present only because the style has DS_SETFONT.
  t.u16(9);
  t.text(u"Segoe UI");
  for (const auto& item : page_items()) {
    t.align4();
    t.u32(item.style);
    t.u32(0);
    t.i16(item.x);
    t.i16(item.y);
    t.i16(item.width);
    t.i16(item.height);
    t.u16(item.id);
    // 0xFFFF says that a class atom follows, not a class name string.
    t.u16(0xFFFF);
    t.u16(item.atom);
    t.text(item.text);
    t.u16(0);  // no creation data
  }
  return t.words();
}

}  // namespace tavlin::shell
