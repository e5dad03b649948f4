// Stands in for the desktop program in the context menu's tests: writes its arguments, one per line
// ending in NUL, to the file named by ARGV_RECORD.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* record = std::getenv("ARGV_RECORD");
  if (!record) return 1;
  FILE* out = std::fopen(record, "ab");
  if (!out) return 1;
  for (int i = 1; i < argc; ++i) std::fprintf(out, "%s%c", argv[i], '\0');
  std::fputc('\n', out);
  std::fclose(out);
  return 0;
}
