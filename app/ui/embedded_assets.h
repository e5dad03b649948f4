// The asset table of app/frontend/, generated at build time by the embed_assets tool.
#pragma once
#include "platform/ui/asset_table.h"

namespace tavlin::app {

platform::AssetTable embedded_assets();

}  // namespace tavlin::app
