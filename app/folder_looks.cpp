#include "app/folder_looks.h"

namespace tavlin::app {

IconLocations icon_locations(const std::filesystem::path& data_folder) {
  const auto folder = data_folder / "folder-icons";
  return {folder, folder / "orvik-folder.ico"};
}

}  // namespace tavlin::app
