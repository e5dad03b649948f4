// The plain side of the upload figures: made-up content, and PUTs of raw bytes with libcurl on one
// reused handle, the reply body thrown away.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>

namespace tavlin::bench {

// Bytes from a small linear congruential generator, so that they do not compress.
inline std::string made_up_content(std::uint64_t size, std::uint32_t seed) {
  std::string out(size, '\0');
  std::uint32_t x = seed;
  for (auto& c : out) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

class PlainPut {
 public:
  PlainPut() : easy_(curl_easy_init()) {
    headers_ = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
    headers_ = curl_slist_append(headers_, "Expect:");
    headers_ = curl_slist_append(headers_, "Authorization: Bearer bench");
  }
  ~PlainPut() {
    curl_slist_free_all(headers_);
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
  }
  PlainPut(const PlainPut&) = delete;
  PlainPut& operator=(const PlainPut&) = delete;

  // True when the server answered 200.
  bool put(const std::string& url, const char* bytes, std::uint64_t length) {
    if (easy_ == nullptr) return false;
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, "PUT");
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, bytes);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &discard);
    long status = 0;
    return curl_easy_perform(easy_) == CURLE_OK &&
           curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
  }

 private:
  static std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

  CURL* easy_ = nullptr;
  curl_slist* headers_ = nullptr;
};

}  // namespace tavlin::bench
