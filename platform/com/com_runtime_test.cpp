#include "platform/com/com_runtime.h"

#include <gtest/gtest.h>

#include "platform/com/com_ptr.h"
#include "platform/com/guid_text.h"
#include "platform/registry/registry.h"
#include "testing/temp_dir.h"

namespace tavlin::platform {
namespace {

constexpr GUID kSome{0x7C6F6E96, 0x7A35, 0x4E8B, {0x9D, 0x3A, 0x6F, 0x6F, 0x1A, 0x2C, 0x9B, 0x41}};

TEST(ComRuntime, ClassIdTextRoundTrips) {
  EXPECT_EQ(clsid_text(kSome), "{7C6F6E96-7A35-4E8B-9D3A-6F6F1A2C9B41}");
  EXPECT_EQ(parse_clsid("{7c6f6e96-7a35-4e8b-9d3a-6f6f1a2c9b41}"), kSome);
  for (const char* bad : {"7C6F6E96-7A35-4E8B-9D3A-6F6F1A2C9B41", "{7C6F6E96X7A35-4E8B-9D3A-6F6F1A2C9B41}",
                          "{7C6F6E96-7A35-4E8B-9D3A-6F6F1A2C9B4G}", ""}) {
    EXPECT_FALSE(parse_clsid(bad)) << bad;
  }
}

TEST(ComRuntime, TheThreadsErrorObjectCarriesItsMessageAndIsTakenOnce) {
  std::u16string message = u"registry error 5 (os error 5)";
  EXPECT_TRUE(RoOriginateErrorW(E_FAIL, 0, message.c_str()));
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.put_typed()), S_OK);
  BSTR text = nullptr;
  ASSERT_EQ(info->GetDescription(&text), S_OK);
  EXPECT_EQ(std::u16string(text, SysStringLen(text)), message);
  SysFreeString(text);
  ComPtr<IErrorInfo> again;
  EXPECT_EQ(GetErrorInfo(0, again.put_typed()), S_FALSE);
  EXPECT_FALSE(again);
  EXPECT_FALSE(RoOriginateErrorW(S_OK, 0, message.c_str()));
}

TEST(ComRuntime, ClassLoadingNeedsARegisteredLoadableServer) {
  testing::TempDir temp;
  ::setenv("TAVLIN_PLATFORM_ROOT", temp.path().c_str(), 1);
  void* out = &out;
  EXPECT_EQ(CoGetClassObject(kSome, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(out, nullptr);
  auto key = "Software\\Classes\\CLSID\\" + clsid_text(kSome) + "\\InprocServer32";
  ASSERT_TRUE(registry().create_key(Hive::CurrentUser, key));
  ASSERT_TRUE(registry().set_value(Hive::CurrentUser, key, "", RegValue::sz((temp / "missing.so").string())));
  EXPECT_EQ(CoGetClassObject(kSome, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &out), E_FAIL);
  ::unsetenv("TAVLIN_PLATFORM_ROOT");
}

}  // namespace
}  // namespace tavlin::platform
