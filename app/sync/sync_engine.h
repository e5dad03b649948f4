// The sync engine of the Tavlin folder as the worker opens it: its database, its fixed settings, and
// the program's services it calls back into (the credential, the stamping hooks over the index, the
// battery, metered and Recycle Bin layers, the sync log and the interrupt flag).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/state/app_state.h"
#include "core/sync/bandwidth_limiter.h"
#include "core/sync/stamp_hooks.h"
#include "core/sync/sync_engine.h"

namespace tavlin::app {

// The stamping hooks: synced files become versions of the index, to be stamped by the watch loop.
class IndexStampHooks final : public sync::StampHooks {
 public:
  explicit IndexStampHooks(std::shared_ptr<AppState> state) : state_(std::move(state)) {}
  std::expected<void, std::string> start_stamping(const std::filesystem::path& local_path, std::string_view sha256,
                                                  std::int64_t size, std::int64_t modified_unix) override;
  bool is_stamped_hook(std::string_view sha256) override;

 private:
  std::shared_ptr<AppState> state_;
};

// Releases the held versions of a file the index already has with this fingerprint, else records the
// synced file as a new version; then wakes the watch loop. The error is the index's text.
std::expected<void, std::string> record_synced_version(AppState& state, const std::filesystem::path& path,
                                                       std::string_view sha256, std::int64_t size,
                                                       std::int64_t modified_unix);
// Whether a version with this fingerprint is proven or listed; no when the index cannot tell.
bool already_stamped(AppState& state, std::string_view sha256);
// Asked for every request, so a sign-out or sign-in needs no new engine.
sync::CredentialSource credential_source(std::shared_ptr<AppState> state);

// The platform's answers the engine asks for; tests put their own here.
struct EngineHooks {
  sync::BatterySaverQuestion battery_saver;
  sync::MeteredQuestion metered;
  sync::RecycleBin recycle_bin;
  std::shared_ptr<index::HashPacer> pacer;
};
// The power-saver, metered-network and trash layers, and the gentle pacer.
EngineHooks platform_engine_hooks();

// The engine's database, config and hooks, unpaused. The error is the database's text.
std::expected<sync::SyncEngine, std::string> open_sync_engine(const std::shared_ptr<AppState>& state,
                                                              const sync::SyncNowFlag& interrupt,
                                                              const sync::PauseQuestion& pause_asked,
                                                              const std::shared_ptr<sync::BandwidthLimiter>& limiter,
                                                              const std::filesystem::path& folder,
                                                              const EngineHooks& hooks);

}  // namespace tavlin::app
