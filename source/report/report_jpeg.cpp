// JPEG encoding of frame pictures for the PDF, through libjpeg.
#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <memory>

#include "report/report_pdf.h"

namespace cinema {

namespace {

// The base has to stay the first member: libjpeg knows only its address, and OnError casts that
// back to the whole struct.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return, so this keeps the message and jumps back into
// RbEncodeJpeg.
void OnError(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

}  // namespace

// Rows may be padded: the stride has to be at least three bytes per pixel but can be more. On
// failure jpeg keeps its old contents, and error may be null.
bool RbEncodeJpeg(const std::uint8_t* rgb, int width, int height, std::size_t stride, int quality,
                  std::string& jpeg, std::string* error) {
  if (!rgb || width <= 0 || height <= 0 || stride < std::size_t(width) * 3) {
    if (error) *error = "No picture to encode.";
    return false;
  }
  jpeg_compress_struct info{};
  ErrorManager err{};
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = OnError;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Nothing with a destructor lives between setjmp and the encoder's calls.
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_compress(&info);
    std::free(out);
    if (error) *error = err.message;
    return false;
  }
  jpeg_create_compress(&info);
  // Starting from a null buffer, libjpeg allocates the output itself with malloc, hence std::free
  // below.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality < 1 ? 1 : (quality > 100 ? 100 : quality), TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // jpeg_write_scanlines advances next_scanline, which drives the loop and picks the row.
    auto* row = const_cast<JSAMPROW>(rgb + stride * info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  bool ok = out != nullptr && size > 0;
  if (ok) jpeg.assign(reinterpret_cast<const char*>(out), size);
  std::free(out);
  if (!ok && error) *error = "The picture could not be encoded.";
  return ok;
}

}  // namespace cinema
