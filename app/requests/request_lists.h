// The lists of requests from another device that the service's replies carry, read as the request
// passes take them: items that break the id rule (or, for files, the fileKey rule) are left out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavlin::app {

struct FileRequest {
  std::string id;
  std::string file_key;
  std::string path;
};

// An item whose fileKey passes this many bytes is dropped as the list is read.
inline constexpr std::size_t kMaxFileKeyBytes = 200;

struct FolderRequest {
  std::string id;
  std::string path;
  std::string shows_in;
  std::string created_at;
};

std::vector<FileRequest> read_file_requests(const nlohmann::json& reply);
std::vector<FolderRequest> read_folder_requests(const nlohmann::json& reply);

}  // namespace tavlin::app
