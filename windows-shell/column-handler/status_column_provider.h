// The Details column handler of folders: four columns (Stamped, Shared, Type, Also in) for folders that
// hold snapshot items.
#pragma once

#include "platform/com/com_abi.h"

namespace tavlin::shell {

IUnknown* make_status_column_provider();

}  // namespace tavlin::shell
