/*
 * Turns the fake service's parts into one JSON document and serves it. Each helper reads one part
 * and returns an array, or for a report the body last sent; dev_state puts them together afresh on
 * every GET, so a test that polls sees changes as they happen. The proving route is the one piece
 * here that changes anything: it hands a fingerprint to the proofs, whose records show up in the
 * next state.
 */
#include "testing/dev_service/dev_state.h"

namespace tavlin::testing {

namespace {

using Json = nlohmann::json;

Json web_files(const FakeSyncWeb& web) {
  // Made an array at once because a default Json is null: with no files the reader gets [] and not
  // null.
  Json files = Json::array();
  for (const auto& file : web.files()) {
    Json versions = Json::array();
    for (const auto& [number, content] : file.contents) {
      // Needs a fingerprint for every stored version, as at() throws when the number is not there.
      versions.push_back({{"version", number}, {"size", content.size()}, {"sha256", file.fingerprints.at(number)}});
    }
    files.push_back({{"entityId", file.entity_id},
                     {"path", web.path_of(file.folder_id)},
                     {"title", file.title},
                     {"version", file.version},
                     {"sha256", file.sha256()},
                     {"size", file.content().size()},
                     {"trashed", file.trashed},
                     {"versions", std::move(versions)}});
  }
  return files;
}

Json web_uploads(const FakeSyncWeb& web) {
  Json uploads = Json::array();
  for (const auto& upload : web.uploads()) {
    uploads.push_back({{"uploadId", upload.upload_id},
                       {"title", upload.title},
                       {"sha256", upload.sha256},
                       {"size", upload.size},
                       {"partsReceived", upload.parts.size()},
                       {"partPuts", upload.part_puts},
                       {"status", upload.status}});
  }
  return uploads;
}

Json folders_of(const FakeSyncWeb& web) {
  Json folders = Json::array();
  // Rooms and folders share one flat list, rooms first, and an entry does not say which of the two
  // it is.
  for (const auto& room : web.rooms()) folders.push_back({{"id", room.room_id}, {"path", web.path_of(room.room_id)}});
  for (const auto& folder : web.folders()) {
    folders.push_back({{"id", folder.folder_id}, {"path", web.path_of(folder.folder_id)}});
  }
  return folders;
}

Json request_log(const FakeService& service) {
  Json log = Json::array();
  for (const auto& request : service.requests()) {
    // The tests' own calls are no part of what this computer asked.
    if (request.path.starts_with("/_dev/") || request.path.starts_with("/_test/")) continue;
    log.push_back({{"method", request.method}, {"path", request.path}});
  }
  return log;
}

// This computer's latest report of each kind, as it was sent; null before the first.
Json latest_report(const FakeService& service, std::string_view path) {
  // The last request in the list is taken as the latest, so after two reports only the second
  // shows.
  const auto sent = service.requests_to("POST", path);
  return sent.empty() ? Json(nullptr) : sent.back().json();
}

}  // namespace

Json dev_state(const DevParts& parts) {
  return {{"folders", folders_of(parts.web)},
          {"files", web_files(parts.web)},
          {"uploads", web_uploads(parts.web)},
          {"proofRecords", parts.proofs.records()},
          {"proofStatusCalls", parts.proofs.status_calls()},
          {"fileAnswers", parts.requests.file_answers()},
          {"folderAnswers", parts.requests.folder_answers()},
          {"keptReports", parts.requests.kept_reports()},
          {"deviceFolders", latest_report(parts.service, kDeviceFoldersRoute)},
          {"tavlinTree", latest_report(parts.service, kTavlinTreeRoute)},
          {"requests", request_log(parts.service)}};
}

void serve_dev_state(const DevParts& parts) {
  // The capture copies DevParts, but its members are references: the service, web, proofs and
  // requests must outlive every request this route answers.
  parts.service.on("GET", kDevStateRoute, [parts](const FakeRequest&) { return FakeReply::json(200, dev_state(parts)); });
}

void serve_dev_proving(const DevParts& parts) {
  parts.service.on("POST", kTestProveRoute, [parts](const FakeRequest& request) {
    const auto body = request.json();
    // The checks run in this order because `contains` and the lookup make sense only on an object,
    // and get<std::string>() throws on another type. A body of {"sha256": 5} gets the 400 answer.
    if (!body.is_object() || !body.contains("sha256") || !body["sha256"].is_string()) {
      return FakeReply::json(400, {{"message", "Name the record by its sha256."}});
    }
    return FakeReply::json(200, {{"recordId", parts.proofs.prove(body["sha256"].get<std::string>())}});
  });
}

}  // namespace tavlin::testing
