// Whole lines on a standard stream. Several threads print side by side, so a line is written with
// the stream locked: no other line, and no piece of one, can land inside it.
#pragma once

#include <cstdio>
#include <string_view>

namespace tavlin {

// Writes the line and its line end, then flushes.
void write_line(std::FILE* stream, std::string_view line);

}  // namespace tavlin
