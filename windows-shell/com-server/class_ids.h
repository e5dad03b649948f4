// The class ids of the system, one table for the extensions and the program's registration. Each
// appears in its 38-character text form in the registry.
#pragma once

#include <string_view>

#include "platform/com/com_abi.h"

namespace tavlin::shell {

struct ClassId {
  GUID id;
  std::string_view text;
};

inline constexpr ClassId kExplorerCommandClass{
    {0x473FE50C, 0x4547, 0x4914, {0x89, 0x10, 0x5A, 0x30, 0xBF, 0xE2, 0xAB, 0x00}},
    "{473FE50C-4547-4914-8910-5A30BFE2AB00}"};
inline constexpr ClassId kPropertySheetClass{
    {0x5B0E7F21, 0x93C4, 0x4D68, {0x8A, 0x1F, 0x3C, 0x72, 0xD9, 0xE0, 0x4B, 0x56}},
    "{5B0E7F21-93C4-4D68-8A1F-3C72D9E04B56}"};
inline constexpr ClassId kColumnHandlerClass{
    {0xC4A91E27, 0x5B80, 0x4D3E, {0xA1, 0xF6, 0x8E, 0x2C, 0x0B, 0x7D, 0x94, 0xA3}},
    "{C4A91E27-5B80-4D3E-A1F6-8E2C0B7D94A3}"};
inline constexpr ClassId kPropertyHandlerClass{
    {0x8E3D5C71, 0x4A92, 0x4B1F, {0x9C, 0x60, 0x2D, 0x7E, 0x1F, 0x0A, 0x58, 0xB3}},
    "{8E3D5C71-4A92-4B1F-9C60-2D7E1F0A58B3}"};
inline constexpr ClassId kStampedOverlayClass{
    {0x7C6F6E96, 0x7A35, 0x4E8B, {0x9D, 0x3A, 0x6F, 0x6F, 0x1A, 0x2C, 0x9B, 0x41}},
    "{7C6F6E96-7A35-4E8B-9D3A-6F6F1A2C9B41}"};
inline constexpr ClassId kStampingOverlayClass{
    {0x2F4B8D3A, 0x6C19, 0x4E52, {0xA7, 0xD0, 0x91, 0xC5, 0xB3, 0xE8, 0xF6, 0x04}},
    "{2F4B8D3A-6C19-4E52-A7D0-91C5B3E8F604}"};
inline constexpr ClassId kNavigationPaneClass{
    {0x24923BFA, 0x2405, 0x4573, {0x98, 0xF1, 0xA4, 0xE8, 0xFB, 0x7B, 0x1F, 0x07}},
    "{24923BFA-2405-4573-98F1-A4E8FB7B1F07}"};
inline constexpr ClassId kFolderTypeClass{
    {0xA3F1D2B4, 0x6C7E, 0x4B58, {0x9E, 0x21, 0x5D, 0x0F, 0x8C, 0x3A, 0x7E, 0x19}},
    "{A3F1D2B4-6C7E-4B58-9E21-5D0F8C3A7E19}"};

// Where the program keeps IndexPath, WebBaseUrl and ExePath (HKCU) and OriginalHandlers (HKLM).
inline constexpr std::string_view kProgramKey = "Software\\Velquist\\OrvikFilesGarrowick";

}  // namespace tavlin::shell
