// One input of the image-loader fuzz target: the bytes as a file in memory, loaded by
// the host's bitmap loader (PNG, JPEG or TIFF by content).
#pragma once

#include <cinema/bitmap.h>

#include <cstddef>
#include <cstdint>

inline cinema::IMAGERESULT LoadImageBytes(const std::uint8_t* data, std::size_t size) {
  cinema::BaseBitmap* bmp = cinema::BaseBitmap::Alloc();
  if (!bmp) return cinema::IMAGERESULT::OUTOFMEMORY;
  cinema::Filename file;
  file.SetMemoryReadMode(const_cast<std::uint8_t*>(data), cinema::Int(size));
  const cinema::IMAGERESULT result = bmp->Init(file);
  cinema::BaseBitmap::Free(bmp);
  return result;
}
