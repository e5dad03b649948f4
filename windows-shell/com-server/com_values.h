// Values the extensions hand back through COM: task-memory texts, BSTR variants, wide-text property
// values, and a failure of another object returned with its error object set again.
#pragma once

#include <string_view>

#include "platform/com/com_abi.h"

namespace tavlin::shell {

// A NUL-terminated UTF-16 copy in task memory, or null when memory runs out.
LPWSTR task_text(std::string_view text);
// A BSTR of the text, or null when memory runs out.
BSTR make_bstr(std::string_view text);
// VT_BSTR holding the text; false when memory runs out.
bool set_bstr_variant(VARIANT* out, std::string_view text);
// Empty text: VT_EMPTY. Otherwise VT_LPWSTR made from a BSTR by PropVariantChangeType, or the BSTR
// value itself when that conversion fails.
void to_prop_variant(std::string_view text, PROPVARIANT* out);
// Captures the thread's error object right after another object failed and sets it again, so the
// caller sees that object's message.
HRESULT pass_on_failure(HRESULT hr);

}  // namespace tavlin::shell
