/*
 * Pins down the exact text that the desktop.ini edits produce and the bytes that the encoder
 * writes. The edits run from one table: each case names an operation, an input and the full
 * expected output, and run() maps the operation to the calls. Separate tests cover the folder type
 * query and the encodings, where the written bytes are decoded again and compared with the start.
 */
#include "app/looks/desktop_ini.h"

#include <gtest/gtest.h>

namespace tavlin::app {
namespace {

// The last two chain two calls, to show that a second icon edit adds nothing and that a removal
// undoes an add.
enum class Op { AddColumns, RemoveColumns, AddIcon, AddIconTwice, RemoveAfterAdd };

struct Case {
  const char* name;
  Op op;
  std::string text;
  std::string want;
};

// kIconLines spells this path out again, so the two must change together.
constexpr const char* kIcon = "/data/orvik-folder.ico";
// Written out instead of built from the header's constants, so a changed marker or type line makes
// the cases fail.
const std::string kColumnsOnly = "[ViewState]\r\n; Orvik Files: columns\r\nFolderType=OrvikFiles\r\n";
const std::string kIconLines =
    "[.ShellClassInfo]\r\n; Orvik Files: this folder is a Orvik Folder\r\nIconResource=/data/orvik-folder.ico,0\r\n";

std::string run(Op op, const std::string& text) {
  switch (op) {
    case Op::AddColumns: return add_columns_lines(text);
    case Op::RemoveColumns: return remove_columns_lines(text);
    case Op::AddIcon: return add_icon_lines(text, kIcon);
    case Op::AddIconTwice: return add_icon_lines(add_icon_lines(text, kIcon), kIcon);
    case Op::RemoveAfterAdd: return remove_columns_lines(add_columns_lines(text));
  }
  return {};
}

TEST(DesktopIniTest, TextOperations) {
  const std::vector<Case> cases = {
      {"columns on empty text", Op::AddColumns, "", kColumnsOnly},
      {"own folder type kept byte for byte", Op::AddColumns, "[ViewState]\n folderTYPE = Music", "[ViewState]\n folderTYPE = Music"},
      {"a bare FolderType key counts", Op::AddColumns, "FolderType\n", "FolderType\n"},
      {"columns under the first header, before its setting", Op::AddColumns,
       "[ViewState]\nMode=4\n[Other]\nX=1", "[ViewState]\r\n; Orvik Files: columns\r\nFolderType=OrvikFiles\r\nMode=4\r\n[Other]\r\nX=1\r\n"},
      {"a later header stays as it is", Op::AddColumns, "[viewstate]\r\n[ViewState]\r\n",
       "[viewstate]\r\n; Orvik Files: columns\r\nFolderType=OrvikFiles\r\n[ViewState]\r\n"},
      {"columns appended without a header", Op::AddColumns, "[.ShellClassInfo]\nA=1\n",
       "[.ShellClassInfo]\r\nA=1\r\n" + kColumnsOnly},
      {"removal empties a columns-only file", Op::RemoveAfterAdd, "", ""},
      {"removal keeps a header with content", Op::RemoveColumns,
       "[ViewState]\r\n; Orvik Files: columns\r\nFolderType=OrvikFiles\r\nMode=4\r\n", "[ViewState]\r\nMode=4\r\n"},
      {"removal drops a header before another", Op::RemoveColumns,
       "[ViewState]\r\n; Orvik Files: columns\r\nFolderType=OrvikFiles\r\n\r\n[A]\r\n", "\r\n[A]\r\n"},
      {"removal takes the line after the marker whatever it holds", Op::RemoveColumns,
       "X=1\n ; Orvik Files: columns \nanything\nY=2", "X=1\r\nY=2\r\n"},
      {"the marker is case-sensitive", Op::RemoveColumns, "; orvik files: columns\nZ", "; orvik files: columns\r\nZ\r\n"},
      {"icon replaces the old icon settings", Op::AddIcon,
       "[.ShellClassInfo]\nIconFile=a.ico\niconindex=3\nInfoTip=hi\n", kIconLines + "InfoTip=hi\r\n"},
      {"icon applied twice is applied once", Op::AddIconTwice, "[.ShellClassInfo]\nInfoTip=hi\n",
       kIconLines + "InfoTip=hi\r\n"},
      {"icon without its section goes first", Op::AddIcon, "[Other]\nIconFile=x.ico",
       kIconLines + "[Other]\r\nIconFile=x.ico\r\n"},
      {"icon on empty text", Op::AddIcon, "", kIconLines},
  };
  // The case name is printed on a failure, and the remaining cases still run.
  for (const auto& c : cases) EXPECT_EQ(run(c.op, c.text), c.want) << c.name;
}

TEST(DesktopIniTest, FolderTypeNeedsAnEqualsSign) {
  EXPECT_TRUE(has_folder_type(" FolderType = Pictures"));
  EXPECT_TRUE(has_folder_type("[ViewState]\r\nfoldertype=x\r\n"));
  // The bare key is no folder type here, although add_columns_lines leaves a text with it alone.
  EXPECT_FALSE(has_folder_type("FolderType\n"));
  // The whole key has to match, not just its beginning.
  EXPECT_FALSE(has_folder_type("FolderTypes=1"));
  EXPECT_FALSE(has_folder_type(""));
}

TEST(DesktopIniText, ReadsBackWhatItWritesAndTheThreeForms) {
  // Holds characters of one, two and four UTF-8 bytes. The last one lies beyond U+FFFF, so the
  // round trip also passes through a surrogate pair.
  const std::string text = "[.ShellClassInfo]\r\nInfoTip=Fotos \xc3\xa9t\xc3\xa9 \xf0\x9f\x93\xb7\r\n";
  const Bytes written = encode_utf16_with_bom(text);
  // Stops the test before the four bytes below are read from a shorter result.
  ASSERT_GE(written.size(), 4u);
  EXPECT_EQ(written[0], 0xFF);
  EXPECT_EQ(written[1], 0xFE);
  // The low byte comes first, so "[" is followed by a zero.
  EXPECT_EQ(written[2], '[');
  EXPECT_EQ(written[3], 0);
  EXPECT_EQ(decode_ini_text(written), text);

  // Plain UTF-8, UTF-8 after its mark and UTF-16 after its own, with broken input among them: the
  // lone 0xFF and the lone surrogate 0xD83D each become one U+FFFD, and the text after them is
  // kept.
  const struct {
    Bytes bytes;
    std::string expected;
  } cases[] = {
      {{'A'}, "A"},
      {{0xEF, 0xBB, 0xBF, 'o', 'k'}, "ok"},
      {{'b', 0xFF, 'c'}, "b\xef\xbf\xbd" "c"},
      {{0xFF, 0xFE, 'h', 0, 'i'}, "h"},                      // an odd last byte is ignored
      {{0xFF, 0xFE, 0x3D, 0xD8, 'x', 0}, "\xef\xbf\xbdx"},  // an unpaired surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(decode_ini_text(c.bytes), c.expected);
}

}  // namespace
}  // namespace tavlin::app
