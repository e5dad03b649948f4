// File requests from the person's other devices: the service lists files of this computer's index
// that were asked for; a pass serves up to three of them by uploading each into "Just added" and
// answering with the new web file and its fingerprint, or refuses with a short code. Only the code
// leaves the computer; the reason goes to the sync log. The pass runs against two interfaces, the
// service side and the computer side, so its rules are tested with doubles.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/requests/request_calls.h"
#include "app/requests/request_lists.h"
#include "app/requests/served_files.h"
#include "app/state/app_state.h"

namespace tavlin::app {

struct FileRequestAnswer {
  struct Refused {
    std::string code;
  };
  struct Read {
    std::string entity_id;
    std::string sha256;
  };
  std::variant<Refused, Read> kind;
  bool operator==(const FileRequestAnswer& other) const;
};

class FileRequestService {
 public:
  virtual ~FileRequestService() = default;
  virtual std::expected<std::vector<FileRequest>, ServiceOutcome> fetch_file_requests() = 0;
  virtual ServiceOutcome post_file_request_answer(const std::string& id, const FileRequestAnswer& answer) = 0;
};

struct IndexedFile {
  std::filesystem::path path;
  std::string device_local_id;
};

class FileRequestHost {
 public:
  virtual ~FileRequestHost() = default;
  virtual bool remote_open_enabled() = 0;
  virtual std::optional<IndexedFile> find_indexed_file(const std::string& file_key) = 0;
  // The served-file check: the real path inside a served folder, opened, a regular file.
  virtual std::expected<ServedFile, ServeRefusal> open_served(const std::filesystem::path& path) = 0;
  virtual std::expected<std::string, std::string> file_fingerprint(const ServedFile& file) = 0;
  virtual UploadOutcome upload(const ServedFile& file, const std::string& device_local_id,
                               const std::string& fingerprint) = 0;
  virtual std::optional<FileFacts> file_facts(const std::filesystem::path& real_path) = 0;
  virtual void log_line(const std::string& text) = 0;
};

struct FileRequestState {
  std::mutex lock;
  RetryQueue<FileRequestAnswer> retry_queue;
  std::optional<SteadyInstant> next_due;
  std::map<std::string, std::uint32_t> attempts;
};

PassResult file_requests_pass(FileRequestState& state, FileRequestService& service, FileRequestHost& host,
                              SteadyInstant now, bool forced);


// The service side over the service client.
class FileRequestRoutes final : public FileRequestService {
 public:
  explicit FileRequestRoutes(RequestRoute route) : route_(std::move(route)) {}
  std::expected<std::vector<FileRequest>, ServiceOutcome> fetch_file_requests() override;
  ServiceOutcome post_file_request_answer(const std::string& id, const FileRequestAnswer& answer) override;

 private:
  RequestRoute route_;
};

// The computer side over the shared state, its index and the served-file upload.
std::unique_ptr<FileRequestHost> file_request_host(const std::shared_ptr<AppState>& state);

}  // namespace tavlin::app
