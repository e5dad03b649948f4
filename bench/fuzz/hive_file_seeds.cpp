// Writes the seeds of the hive fuzzer into the folder given: a hive with keys and a value of every
// type, written by the registry itself and packed into small pages.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/sqlite.h"
#include "platform/registry/registry.h"

namespace fs = std::filesystem;
using namespace tavlin::platform;

namespace {

void fill(Registry& reg) {
  const std::uint8_t raw[] = {0, 1, 2, 255};
  reg.create_key(Hive::CurrentUser, "Software\\Velquist\\OrvikFiles");
  // The literal is split after \x9C because a hex escape takes every hex digit that follows, and b
  // is one.
  reg.create_key(Hive::CurrentUser, "Software\\Classes\\\xC3\x9C" "bersicht\\\xC3\x84rger");
  const struct {
    const char* name;
    RegValue value;
  } values[] = {
      {"", RegValue::sz("default")},
      {"expand", RegValue::expand_sz("%USERPROFILE%\\x")},
      {"multi", RegValue::multi_sz({"one", "two"})},
      {"dword", RegValue::dword(0x12345678)},
      {"big", RegValue::dword_big_endian(0x12345678)},
      {"binary", RegValue::binary(raw)},
  };
  for (const auto& v : values) reg.set_value(Hive::CurrentUser, "Software\\Velquist\\OrvikFiles", v.name, v.value);
  reg.set_value(Hive::CurrentUser, "Software\\Classes\\.txt", "", RegValue::sz("txtfile"));
  // Comes last, once the key and its subkey exist, so the seed also holds a denied key.
  reg.deny_key(Hive::CurrentUser, "Software\\Classes\\\xC3\x9C" "bersicht", Access::Write);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const fs::path folder = argv[1];
  fs::create_directories(folder);
  const fs::path work = folder / "hive-work";
  fs::create_directories(work);
  {
    // The block destroys the registry before the file is opened directly as a database.
    Registry reg(work);
    fill(reg);
  }
  const fs::path file = work / "registry-hkcu.sqlite3";
  {
    auto db = tavlin::Connection::open(file);
    // The order matters: SQLite cannot change the page size in WAL mode, and the new size takes
    // effect only at VACUUM. Leaving WAL also brings everything into the one file copied below.
    if (!db || !db->exec("PRAGMA journal_mode=DELETE; PRAGMA page_size=512; VACUUM;")) return 1;
  }
  fs::copy_file(file, folder / "hive", fs::copy_options::overwrite_existing);
  // The work folder lies inside the seed folder, so it must go for the seed alone to remain.
  fs::remove_all(work);
  return 0;
}
