#include "windows-shell/explorer-snap/snapshot_format.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/utf8.h"

namespace tavlin::shell {
namespace {

constexpr std::size_t kMinRootBytes = 2;
constexpr std::size_t kMinEntryBytes = 12;

std::uint32_t read_u32(std::string_view bytes, std::size_t pos) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[pos + static_cast<std::size_t>(i)]);
  return value;
}

void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

void put_text(std::string& out, std::string_view text, int width) {
  out.push_back(static_cast<char>(text.size() & 0xFF));
  if (width == 2) out.push_back(static_cast<char>(text.size() >> 8 & 0xFF));
  out.append(text);
}

std::size_t read_length(std::string_view bytes, std::size_t pos, int width) {
  std::size_t length = static_cast<unsigned char>(bytes[pos]);
  if (width == 2) length |= static_cast<std::size_t>(static_cast<unsigned char>(bytes[pos + 1])) << 8;
  return length;
}

std::string clean_field(std::string_view text, std::size_t limit) {
  return std::string(cut_at_boundary(utf8_lossy(text), limit));
}

bool is_ascii(std::string_view bytes) {
  std::uint64_t high = 0;
  std::size_t pos = 0;
  for (; pos + 8 <= bytes.size(); pos += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + pos, 8);
    high |= word;
  }
  for (; pos < bytes.size(); ++pos) high |= static_cast<unsigned char>(bytes[pos]);
  return (high & 0x8080808080808080u) == 0;
}

// Entry parsing: eight prefixed texts; the position after them, or none. The lengths are walked
// first: when the whole entry, lengths included, is plain ASCII, every text in it is valid UTF-8.
std::optional<std::size_t> skip_entry(std::string_view bytes, std::size_t pos) {
  const std::size_t start = pos;
  for (const auto& field : kEntryFields) {
    const auto width = static_cast<std::size_t>(field.width);
    if (pos > bytes.size() || bytes.size() - pos < width) return std::nullopt;
    const std::size_t length = read_length(bytes, pos, field.width);
    pos += width;
    if (bytes.size() - pos < length) return std::nullopt;
    pos += length;
  }
  if (is_ascii(bytes.substr(start, pos - start))) return pos;
  for (pos = start; const auto& field : kEntryFields) {
    auto text = read_prefixed_text(bytes, pos, field.width);
    if (!text) return std::nullopt;
    pos = text->next;
  }
  return pos;
}

// The first index in [0, count) whose text is not less than `target` (texts sorted by bytes).
template <class TextAt>
std::size_t first_not_less(std::size_t count, TextAt text_at, std::string_view target) {
  std::size_t low = 0;
  std::size_t high = count;
  while (low < high) {
    std::size_t mid = low + (high - low) / 2;
    if (text_at(mid) < target) low = mid + 1;
    else high = mid;
  }
  return low;
}

}  // namespace

std::string snapshot_file_name(int slot) { return "explorer-snap-" + std::to_string(slot) + ".bin"; }

std::string_view cut_at_boundary(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::optional<PrefixedText> read_prefixed_text(std::string_view bytes, std::size_t pos, int width) {
  auto w = static_cast<std::size_t>(width);
  if (pos > bytes.size() || bytes.size() - pos < w) return std::nullopt;
  std::size_t length = read_length(bytes, pos, width);
  pos += w;
  if (bytes.size() - pos < length) return std::nullopt;
  std::string_view text = bytes.substr(pos, length);
  if (!is_valid_utf8(text)) return std::nullopt;
  return PrefixedText{text, pos + length};
}

std::optional<Snapshot> parse_snapshot(std::string bytes) {
  std::string_view view(bytes);
  if (view.size() < kSnapshotHeaderSize || view.size() >= std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  if (view.substr(0, 4) != kSnapshotMagic || read_u32(view, 4) != kSnapshotVersion) return std::nullopt;
  Snapshot snapshot;
  snapshot.shell_enabled_ = view[8] == 1;
  std::uint32_t root_count = read_u32(view, 9);
  std::uint32_t entry_count = read_u32(view, 13);
  std::size_t pos = kSnapshotHeaderSize;
  // A damaged count can claim billions: reserve only what the remaining bytes could hold.
  std::size_t left = view.size() - pos;
  snapshot.roots_.reserve(std::min<std::size_t>(root_count, left / kMinRootBytes));
  for (std::uint32_t i = 0; i < root_count; ++i) {
    auto root = read_prefixed_text(view, pos, 2);
    if (!root) return std::nullopt;
    snapshot.roots_.push_back(static_cast<std::uint32_t>(pos));
    pos = root->next;
  }
  snapshot.entries_.reserve(std::min<std::size_t>(entry_count, (view.size() - pos) / kMinEntryBytes));
  for (std::uint32_t i = 0; i < entry_count; ++i) {
    auto next = skip_entry(view, pos);
    if (!next) return std::nullopt;
    snapshot.entries_.push_back(static_cast<std::uint32_t>(pos));
    pos = *next;
  }
  snapshot.bytes_ = std::move(bytes);
  return snapshot;
}

std::string_view Snapshot::root(std::size_t i) const {
  std::size_t pos = roots_[i];
  return std::string_view(bytes_).substr(pos + 2, read_length(bytes_, pos, 2));
}

std::string_view Snapshot::entry_key(std::size_t i) const {
  std::size_t pos = entries_[i];
  return std::string_view(bytes_).substr(pos + 2, read_length(bytes_, pos, 2));
}

EntryFields Snapshot::entry_fields(std::size_t i) const {
  std::array<std::string_view, 8> texts;
  std::size_t pos = entries_[i];
  for (std::size_t f = 0; f < texts.size(); ++f) {
    auto w = static_cast<std::size_t>(kEntryFields[f].width);
    std::size_t length = read_length(bytes_, pos, kEntryFields[f].width);
    texts[f] = std::string_view(bytes_).substr(pos + w, length);
    pos += w + length;
  }
  return {std::string(texts[1]), std::string(texts[2]), std::string(texts[3]), std::string(texts[4]),
          std::string(texts[5]), std::string(texts[6]), std::string(texts[7])};
}

std::optional<std::size_t> Snapshot::find(std::string_view key) const {
  auto key_at = [this](std::size_t i) { return entry_key(i); };
  std::size_t i = first_not_less(entries_.size(), key_at, key);
  if (i < entries_.size() && entry_key(i) == key) return i;
  return std::nullopt;
}

bool Snapshot::covers(std::string_view folder_key) const {
  if (folder_key.empty()) return false;
  auto root_at = [this](std::size_t i) { return root(i); };
  std::size_t r = first_not_less(roots_.size(), root_at, folder_key);
  if (r < roots_.size() && root(r) == folder_key) return true;
  std::string prefix = std::string(folder_key) + "/";
  auto key_at = [this](std::size_t i) { return entry_key(i); };
  std::size_t e = first_not_less(entries_.size(), key_at, prefix);
  return e < entries_.size() && entry_key(e).starts_with(prefix);
}

std::string encode_snapshot(std::vector<SnapshotEntry> entries, std::vector<std::string> roots, bool shell_enabled) {
  for (auto& root : roots) root = clean_field(root, kRootLimit);
  std::erase_if(roots, [](const std::string& root) { return root.empty(); });
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());

  std::erase_if(entries, [](const SnapshotEntry& entry) { return entry.key.empty(); });
  for (auto& e : entries) {
    std::array<std::string*, 8> texts{&e.key, &e.status, &e.also_in, &e.sha256,
                                      &e.record_id, &e.proven_on, &e.version_count, &e.sharing};
    for (std::size_t f = 0; f < texts.size(); ++f) *texts[f] = clean_field(*texts[f], kEntryFields[f].limit);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
  auto same_key = [](const auto& a, const auto& b) { return a.key == b.key; };
  entries.erase(std::unique(entries.begin(), entries.end(), same_key), entries.end());

  std::string out(kSnapshotMagic);
  put_u32(out, kSnapshotVersion);
  out.push_back(shell_enabled ? 1 : 0);
  put_u32(out, static_cast<std::uint32_t>(roots.size()));
  put_u32(out, static_cast<std::uint32_t>(entries.size()));
  for (const auto& root : roots) put_text(out, root, 2);
  for (const auto& e : entries) {
    std::array<const std::string*, 8> texts{&e.key, &e.status, &e.also_in, &e.sha256,
                                            &e.record_id, &e.proven_on, &e.version_count, &e.sharing};
    for (std::size_t f = 0; f < texts.size(); ++f) put_text(out, *texts[f], kEntryFields[f].width);
  }
  return out;
}

}  // namespace tavlin::shell
