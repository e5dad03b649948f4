/*
 * Appends records to a text file that several processes share, and reads them back. A record
 * becomes one line: joined_line escapes the fields and puts raw tabs between them, and split_line
 * undoes this on reading. append_record builds the line before it takes the lock through
 * open_locked, moves a full file aside, then writes to the file that now carries the name. Writers
 * hold an exclusive flock and read_records a shared one, so a reader waits while a line is being
 * written.
 */
#include "platform/files/record_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/unique_fd.h"

namespace tavlin::platform {

namespace {

std::string errno_text(const std::string& what, const std::filesystem::path& file, int error) {
  return what + " " + file.string() + ": " + std::strerror(error);
}

void append_escaped(std::string& line, const std::string& field) {
  for (char c : field) {
    switch (c) {
      case '\\': line += "\\\\"; break;
      case '\t': line += "\\t"; break;
      case '\n': line += "\\n"; break;
      case '\r': line += "\\r"; break;
      default: line += c;
    }
  }
}

// Takes each backslash together with the character after it, so a field holding a backslash and a
// t, written as two backslashes and a t, comes back as those two characters and not as a tab.
RecordFields split_line(const std::string& line) {
  // One empty field from the start: an empty line gives one empty field, not none.
  RecordFields fields(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      char next = line[++i];
      // A character with no special meaning stands for itself, which also turns a doubled
      // backslash into one.
      fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::string joined_line(const RecordFields& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += '\t';
    append_escaped(line, fields[i]);
  }
  line += '\n';
  return line;
}

// The file opened for appending under an exclusive lock. Another writer may have moved it aside
// while this one waited for the lock: then the name is opened again, so no record lands in the old
// file after it was moved.
std::expected<UniqueFd, std::string> open_locked(const std::filesystem::path& file) {
  for (;;) {
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.valid()) return std::unexpected(errno_text("could not open", file, errno));
    // The lock keeps a reader from seeing half a line, and appends whole even where O_APPEND writes
    // could interleave (network file systems).
    while (::flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) return std::unexpected(errno_text("could not lock", file, errno));
    }
    struct stat held{}, named{};
    if (::fstat(fd.get(), &held) != 0) return std::unexpected(errno_text("could not read", file, errno));
    // Device and inode together identify a file. When the name is gone or leads to another file,
    // the loop starts again and O_CREAT makes the file if needed.
    if (::stat(file.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) return fd;
  }
}

}  // namespace

std::filesystem::path moved_aside_path(const std::filesystem::path& file) {
  auto aside = file;
  aside += ".1";
  return aside;
}

std::expected<void, std::string> append_record(const std::filesystem::path& file, const RecordFields& fields,
                                               std::optional<std::uint64_t> cap) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return std::unexpected("could not create " + file.parent_path().string() + ": " + ec.message());
  const std::string line = joined_line(fields);
  auto fd = open_locked(file);
  if (!fd) return std::unexpected(fd.error());
  struct stat held{};
  // With a cap of 100 and 90 bytes in the file, a line of 10 bytes still fits and one of 11 moves
  // the file aside. An empty file stays, so a record larger than the cap is still written.
  if (cap && ::fstat(fd->get(), &held) == 0 && held.st_size > 0 &&
      static_cast<std::uint64_t>(held.st_size) + line.size() > *cap) {
    // Moved while the lock is held, so two writers that both find the file full move it once.
    if (::rename(file.c_str(), moved_aside_path(file).c_str()) != 0)
      return std::unexpected(errno_text("could not move aside", file, errno));
    // The name is free after the rename, so this makes a new file or joins one that another writer
    // has made in the meantime.
    fd = open_locked(file);
    if (!fd) return std::unexpected(fd.error());
  }
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(fd->get(), line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(errno_text("could not write", file, errno));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<std::vector<RecordFields>, std::string> read_records(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return std::vector<RecordFields>{};
    return std::unexpected(errno_text("could not open", file, errno));
  }
  while (::flock(fd.get(), LOCK_SH) != 0) {
    if (errno != EINTR) return std::unexpected(errno_text("could not lock", file, errno));
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno_text("could not read", file, errno));
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  std::vector<RecordFields> records;
  std::istringstream lines(text);
  // getline drops the line break, so split_line sees only the escaped fields.
  for (std::string line; std::getline(lines, line);) records.push_back(split_line(line));
  return records;
}

}  // namespace tavlin::platform
