// A read-only stream over an open file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/utf8.h"
#include "platform/com/com_object.h"
#include "platform/com/shell_standins.h"

namespace tavlin::platform {
namespace {

class FileStream final : public ComObject<IStream> {
 public:
  explicit FileStream(int fd) : fd_(fd) {}
  ~FileStream() override { ::close(fd_); }
  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* read) override {
    if (!buffer) return E_POINTER;
    ssize_t n = 0;
    do n = ::read(fd_, buffer, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) return E_FAIL;
    if (read) *read = static_cast<ULONG>(n);
    return static_cast<ULONG>(n) == size ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }

 private:
  int fd_;
};

}  // namespace
}  // namespace tavlin::platform

HRESULT SHCreateStreamOnFileEx(LPCWSTR path, DWORD mode, DWORD, BOOL create, IStream*, IStream** stream) {
  if (!path || !stream) return E_POINTER;
  *stream = nullptr;
  if (create || (mode & 0x3) != STGM_READ) return E_INVALIDARG;
  int fd = ::open(tavlin::utf8_from_utf16(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return STG_E_FILENOTFOUND;
  *stream = new tavlin::platform::FileStream(fd);
  return S_OK;
}
