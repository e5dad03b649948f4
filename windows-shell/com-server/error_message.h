// Failures the extensions originate themselves: the message goes into the thread's error object, so
// the caller can read it with GetErrorInfo.
#pragma once

#include <string_view>

#include "platform/com/com_abi.h"

namespace tavlin::shell {

// Sets the error object and answers the error.
HRESULT fail_with_message(HRESULT error, std::string_view message);

}  // namespace tavlin::shell
