// The property handler: Stamped, Shared and Also in from the snapshot, every other property passed on
// to the handler the program replaced for the file's extension.
#pragma once

#include "platform/com/com_abi.h"

namespace tavlin::shell {

IUnknown* make_status_property_store();

}  // namespace tavlin::shell
