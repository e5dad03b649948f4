// The "Tavlin" page of a file's Properties dialog: the stamp, fingerprint, versions, places and
// sharing of one tracked file, with buttons that start the program.
#pragma once

#include "platform/com/com_abi.h"

namespace tavlin::shell {

IUnknown* make_status_property_sheet();

}  // namespace tavlin::shell
