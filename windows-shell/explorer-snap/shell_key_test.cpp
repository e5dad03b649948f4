#include "windows-shell/explorer-snap/shell_key.h"

#include <gtest/gtest.h>

#include "core/index/path_keys.h"

namespace tavlin::shell {
namespace {

// The extensions' key must be the program's key for every path, or look-ups miss.
TEST(ShellKey, AgreesWithTheProgramsPathKey) {
  for (const char* path : {"C:\\Data\\Photos\\IMG_1.JPG", "C:\\Temp\\", "\\\\Server\\Share\\A", "C:\\\xC4\xB0stanbul",
                           "D:\\\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "D:\\\xCE\xA3\xCE\x91\xCE\xA3 \xCE\x9C\xCE\x91\xCE\xA3",
                           "/\xC3\x84rger/\xE1\xBA\x9E", "/bad\xff", "C:\\Users\\Ann\\\xC3\x84pfel.txt", ""}) {
    EXPECT_EQ(shell_key(path), index::path_key(path)) << path;
  }
}

}  // namespace
}  // namespace tavlin::shell
