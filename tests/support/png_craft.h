// SPDX-License-Identifier: MIT
// PNG files put together by hand, chunk by chunk, for the tests that feed the packer's
// image reader files no image editor would write.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace isles::test {

inline void putBig(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One chunk: its length, type, data and CRC.
inline std::string chunk(const char* type, const std::string& data) {
  std::string out;
  putBig(out, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  putBig(out,
         static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  return out;
}

inline std::string deflated(const std::string& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 9);
  out.resize(size);
  return out;
}

}  // namespace isles::test
