#include "app/requests/request_lists.h"

#include "app/requests/request_calls.h"

namespace tavlin::app {

std::vector<FileRequest> read_file_requests(const nlohmann::json& reply) {
  std::vector<FileRequest> out;
  for (const auto& item : listed_requests(reply)) {
    FileRequest request{json_text_or_empty(item, "id"), json_text_or_empty(item, "fileKey"),
                        json_text_or_empty(item, "path")};
    if (!is_request_id(request.id)) continue;
    if (request.file_key.empty() || request.file_key.size() > kMaxFileKeyBytes) continue;
    out.push_back(std::move(request));
  }
  return out;
}

std::vector<FolderRequest> read_folder_requests(const nlohmann::json& reply) {
  std::vector<FolderRequest> out;
  for (const auto& item : listed_requests(reply)) {
    FolderRequest request{json_text_or_empty(item, "id"), json_text_or_empty(item, "path"),
                          json_text_or_empty(item, "showsIn"), json_text_or_empty(item, "createdAt")};
    if (is_request_id(request.id)) out.push_back(std::move(request));
  }
  return out;
}

}  // namespace tavlin::app
