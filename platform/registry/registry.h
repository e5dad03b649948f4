// The registry: Windows' semantics over one SQLite file per hive under the platform root, so the
// program and the shell extensions, in different processes, see the same keys.
//
// Hives HKCU and HKLM; HKCR is the merged read view of HKCU\Software\Classes over
// HKLM\Software\Classes (a value or subkey in HKCU hides the one of the same name in HKLM) and
// refuses writes. Key paths split on "\" (empty parts ignored) and compare case-insensitively, each
// key keeping the spelling it was created with; value names likewise, "" being the default value.
// Failures carry the Windows error codes. Writes to HKLM need the elevated flag (elevation.h); as on
// Windows, a write to a key that does not exist answers 2 before the rights are looked at.
// Tests can deny a key or make a chosen write fail; both are kept in the hive file, so they hold
// for every process sharing it.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin::platform {

enum class Hive { CurrentUser, LocalMachine, ClassesRoot };

enum class RegType : std::uint32_t {
  Sz = 1,
  ExpandSz = 2,
  Binary = 3,
  Dword = 4,
  DwordBigEndian = 5,
  MultiSz = 7,
};

inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorWriteFault = 29;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorMoreData = 234;
inline constexpr std::uint32_t kErrorRegistryIoFailed = 1016;
inline constexpr std::uint32_t kErrorUnsupportedType = 1630;

struct RegError {
  std::uint32_t code = kErrorRegistryIoFailed;
  std::string detail;
  // "registry error 2: the key or value does not exist", with the detail after it when there is one.
  std::string text() const;
};

template <class T>
using RegResult = std::expected<T, RegError>;

// A typed value. Texts are UTF-8 and stored as Windows does: REG_SZ and REG_EXPAND_SZ end with a NUL,
// REG_MULTI_SZ is each text followed by a NUL, then one more NUL. REG_EXPAND_SZ is never expanded.
struct RegValue {
  RegType type = RegType::Binary;
  std::vector<std::uint8_t> data;

  static RegValue sz(std::string_view text);
  static RegValue expand_sz(std::string_view text);
  static RegValue multi_sz(const std::vector<std::string>& texts);
  static RegValue dword(std::uint32_t number);
  static RegValue dword_big_endian(std::uint32_t number);
  static RegValue binary(std::span<const std::uint8_t> bytes);

  // The text of a REG_SZ or REG_EXPAND_SZ (up to its first NUL), else none.
  std::optional<std::string> text() const;
  // The texts of a REG_MULTI_SZ, else none.
  std::optional<std::vector<std::string>> texts() const;
  // The number of a 4-byte REG_DWORD or REG_DWORD_BIG_ENDIAN, else none.
  std::optional<std::uint32_t> number() const;

  bool operator==(const RegValue&) const = default;
};

struct NamedValue {
  std::string name;
  RegValue value;
};

enum class Disposition { Created, Opened };

enum class Access : unsigned { Read = 1, Write = 2, All = 3 };

enum class WaitResult { Changed, TimedOut };

// How far a hive's writes have come: this process's write count and the data_version of each file the
// hive reads, which moves with every commit of another connection. Equal revisions: nothing was
// written between.
struct HiveRevision {
  std::uint64_t own = 0;
  std::vector<std::int64_t> files;
  bool operator==(const HiveRevision&) const = default;
};

class Registry;

// A change notification armed on one key: wait() blocks until the key's values or subkeys (with
// subtree, anything below it too) change or the key is deleted, or until the time-out, and re-arms.
// Changes made after the watch was armed and before wait() are not lost. It must not outlive its
// registry.
class KeyWatch {
 public:
  RegResult<WaitResult> wait(std::chrono::milliseconds timeout);

 private:
  friend class Registry;
  struct Mark {
    Hive hive;
    std::string path;
    std::int64_t key_id = 0;  // 0: the key was missing when armed
    std::int64_t seq = 0;
  };
  // What a poll saw of the writes: this process's write count and each mark's hive's data_version.
  struct Writes {
    std::uint64_t own = 0;
    std::vector<std::int64_t> versions;
    bool operator==(const Writes&) const = default;
  };
  KeyWatch(Registry& registry, bool subtree, std::vector<Mark> marks)
      : registry_(&registry), subtree_(subtree), marks_(std::move(marks)) {}
  Registry* registry_;
  bool subtree_;
  std::vector<Mark> marks_;
  std::optional<Writes> polled_;  // none until the first poll reads the marks
};

class Registry {
 public:
  // The hives are "registry-hkcu.sqlite3" and "registry-hklm.sqlite3" in `root`, made on first use.
  explicit Registry(std::filesystem::path root);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // Keys.
  // Creates the key and any missing parents.
  RegResult<Disposition> create_key(Hive hive, std::string_view path);
  // Succeeds when the key exists and the access is allowed: 2 when missing, 5 when denied.
  RegResult<void> open_key(Hive hive, std::string_view path, Access access);
  // Deletes a key that has no subkeys (5 when it has some), with its values.
  RegResult<void> delete_key(Hive hive, std::string_view path);
  // Deletes the key with all its subkeys and values.
  RegResult<void> delete_tree(Hive hive, std::string_view path);
  // Direct subkeys, in the key's case-insensitive name order, spelled as created.
  RegResult<std::vector<std::string>> subkey_names(Hive hive, std::string_view path);

  // Values. The key must exist (2 otherwise).
  RegResult<void> set_value(Hive hive, std::string_view path, std::string_view name, const RegValue& value);
  RegResult<RegValue> get_value(Hive hive, std::string_view path, std::string_view name);
  // A REG_SZ or REG_EXPAND_SZ as text; 1630 for any other type.
  RegResult<std::string> get_text(Hive hive, std::string_view path, std::string_view name);
  // A REG_DWORD or REG_DWORD_BIG_ENDIAN; 1630 for any other type.
  RegResult<std::uint32_t> get_dword(Hive hive, std::string_view path, std::string_view name);
  // Copies the raw data into `buffer` and gives its type and size. When it does not fit: 234, and
  // `needed` (when given) holds the size it takes.
  struct RawValue {
    RegType type;
    std::size_t size;
  };
  RegResult<RawValue> get_value_into(Hive hive, std::string_view path, std::string_view name,
                                     std::span<std::uint8_t> buffer, std::size_t* needed = nullptr);
  RegResult<void> delete_value(Hive hive, std::string_view path, std::string_view name);
  // Value names and values in creation order (a value written again keeps its place and spelling).
  RegResult<std::vector<std::string>> value_names(Hive hive, std::string_view path);
  RegResult<std::vector<NamedValue>> values(Hive hive, std::string_view path);

  // Change notification on an existing key (2 when missing).
  RegResult<KeyWatch> watch_key(Hive hive, std::string_view path, bool subtree);
  // Arms a watch and waits on it at once.
  RegResult<WaitResult> notify_change(Hive hive, std::string_view path, bool subtree,
                                      std::chrono::milliseconds timeout);

  // Cheap enough to read before each look at keys that seldom change.
  RegResult<HiveRevision> revision(Hive hive);

  // Test hooks.
  // Denies the access on the key and everything below it (5), in every process sharing the hive.
  RegResult<void> deny_key(Hive hive, std::string_view path, Access access);
  // Makes writes to the key fail with `code`: with a value name, only writes of that value; without,
  // every write (values, creating, deleting) that targets the key.
  RegResult<void> fail_writes(Hive hive, std::string_view path, std::optional<std::string_view> value_name,
                              std::uint32_t code = kErrorWriteFault);
  RegResult<void> clear_test_hooks();

 private:
  friend class KeyWatch;
  struct HiveState;
  HiveState& state(Hive hive);
  RegResult<void> writable_existing(Hive hive, const std::vector<std::string>& parts);
  // The rows of the key in each hive the view reads, the first hive's row winning on a clash of names.
  template <class Row, class List>
  RegResult<std::vector<Row>> merged_rows(Hive hive, std::string_view path, List list);
  // A deletion of a key that must be there and writable: `remove` checks its own rights and deletes
  // from the key's row, then the parent's write time moves.
  template <class Remove>
  RegResult<void> delete_existing(Hive hive, std::string_view path, Remove remove);
  RegResult<std::vector<KeyWatch::Mark>> marks_now(const std::vector<KeyWatch::Mark>& armed, bool subtree);
  RegResult<std::vector<std::int64_t>> data_versions(const std::vector<KeyWatch::Mark>& marks);

  std::filesystem::path root_;
  std::unique_ptr<HiveState> current_user_;
  std::unique_ptr<HiveState> local_machine_;
};

// The process's registry under platform_root() (looked up afresh, so a test may move the root).
Registry& registry();

}  // namespace tavlin::platform
