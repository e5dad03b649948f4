#include "windows-shell/com-server/class_factory.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "testing/shell_host/shell_test_env.h"
#include "testing/temp_dir.h"
#include "windows-shell/com-server/class_ids.h"

namespace tavlin::shell {
namespace {

using platform::ComObject;
using platform::hand_over;
using platform::is_null_ref;

using platform::ComPtr;

int live_objects = 0;

class Probe final : public ComObject<IShellIconOverlayIdentifier> {
 public:
  Probe() { ++live_objects; }
  ~Probe() override { --live_objects; }
  HRESULT STDMETHODCALLTYPE IsMemberOf(LPCWSTR, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetOverlayInfo(LPWSTR, int, int*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPriority(int* p) override {
    *p = 7;
    return S_OK;
  }
};

IUnknown* make_probe(bool kind) {
  if (kind) throw std::runtime_error("broken class");
  return static_cast<IShellIconOverlayIdentifier*>(new Probe);
}

const std::array<ServedClass, 2> kServed{{{&kColumnHandlerClass.id, false, make_probe},
                                          {&kPropertyHandlerClass.id, true, make_probe}}};

TEST(ClassFactory, ServesItsClassesOnly) {
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(get_class_object(kServed, kColumnHandlerClass.id, IID_IClassFactory, factory.put()), S_OK);
  ASSERT_TRUE(factory);
  void* out = &live_objects;
  EXPECT_EQ(get_class_object(kServed, kStampedOverlayClass.id, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(get_class_object(kServed, kColumnHandlerClass.id, IID_IErrorInfo, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(get_class_object(kServed, kColumnHandlerClass.id, IID_IClassFactory, nullptr), E_POINTER);
}

TEST(ClassFactory, CreateInstanceAnswersTheObjectsInterfacesAndFreesRefusedOnes) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(get_class_object(kServed, kColumnHandlerClass.id, IID_IClassFactory, factory.put()), S_OK);
  ComPtr<IShellIconOverlayIdentifier> probe;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IShellIconOverlayIdentifier, probe.put()), S_OK);
  int priority = 0;
  EXPECT_EQ(probe->GetPriority(&priority), S_OK);
  EXPECT_EQ(priority, 7);
  ComPtr<IUnknown> same;
  EXPECT_EQ(probe->QueryInterface(IID_IUnknown, same.put()), S_OK);
  EXPECT_EQ(live_objects, 1);

  void* out = &live_objects;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(factory->CreateInstance(probe.get(), IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(factory->LockServer(1), S_OK);
  probe.reset();
  same.reset();
  EXPECT_EQ(live_objects, 0);
}

TEST(ClassFactory, AFailureInsideCreationIsCaughtAndLeavesOneFaultLine) {
  tavlin::testing::ShellTestEnv env;
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(get_class_object(kServed, kPropertyHandlerClass.id, IID_IClassFactory, factory.put()), S_OK);
  void* out = &live_objects;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &out), E_FAIL);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(tavlin::testing::read_file(env.log_folder() / "shell-fault.log"), "panic in CreateInstance\n");
}

}  // namespace
}  // namespace tavlin::shell
