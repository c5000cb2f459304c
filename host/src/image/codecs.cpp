/*
 * Reads and writes PNG, JPEG and TIFF images held in memory, using libpng, libjpeg and libtiff.
 * Decode picks the reader from the leading bytes, and each reader produces 8-bit RGB with an
 * optional separate alpha plane. The readers check the declared size against fixed limits and
 * against the file's length before making the pixel buffers, and they hand over the image only
 * when it has been read in full. PNG and JPEG errors leave the library by a long jump to a setjmp
 * in the calling function, while TIFF errors are collected in a text that the caller tests.
 */
#include "codecs.h"

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>

namespace hostimg {

namespace {
// Decoded bytes a file may declare per byte it holds, beyond a small image any file may
// declare: far above what real files reach, far below what a decompression bomb claims.
constexpr std::uint64_t kMaxBytesPerFileByte = 2048;
// A flat allowance on top of the ratio, so tiny files of plain images still pass. With both, a
// 100-byte file may declare 204,800 + 1,048,576 = 1,253,376 bytes.
constexpr std::uint64_t kSmallImageBytes = std::uint64_t(1) << 20;
} // namespace

// The sides are checked before the product, so w * h is formed only from values within the limit.
// A negative size from an encoder turns into a huge unsigned number and fails the side test.
bool SizeAcceptable(std::uint64_t w, std::uint64_t h) {
  return w >= 1 && h >= 1 && w <= std::uint64_t(kMaxSide) && h <= std::uint64_t(kMaxSide) && w * h <= kMaxPixels;
}

// Goes by the signature alone and checks the length before each comparison, so empty and very
// short input gives UNKNOWN.
Format Detect(const std::vector<char>& b) {
  // char may be signed, in which case 0xFF would read as -1 and never match.
  auto at = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return Format::PNG;
  if (b.size() >= 3 && at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF) return Format::JPEG;
  // The two byte orders of TIFF, little-endian "II" and big-endian "MM", each followed by the
  // number 42 in that order.
  if (b.size() >= 4 && ((b[0] == 'I' && b[1] == 'I' && at(2) == 42 && at(3) == 0) ||
                        (b[0] == 'M' && b[1] == 'M' && at(2) == 0 && at(3) == 42)))
    return Format::TIFF;
  return Format::UNKNOWN;
}

// On an unknown format out is left alone and error says why; otherwise the result is that of the
// chosen reader.
bool Decode(const std::vector<char>& bytes, Image& out, std::string& error) {
  switch (Detect(bytes)) {
    case Format::PNG: return DecodePng(bytes, out, error);
    case Format::JPEG: return DecodeJpeg(bytes, out, error);
    case Format::TIFF: return DecodeTiff(bytes, out, error);
    case Format::UNKNOWN: break;
  }
  error = "unknown image format";
  return false;
}

// ---------------- PNG ----------------

namespace {

// The read position in a file held in memory. pos never passes the end, since PngRead moves it
// only after its length check.
struct PngReader {
  const std::vector<char>* bytes;
  size_t pos;
};

void PngRead(png_structp png, png_bytep data, png_size_t len) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below runs only when enough bytes are left.
  if (r->pos + len > r->bytes->size()) png_error(png, "truncated file");
  std::memcpy(data, r->bytes->data() + r->pos, len);
  r->pos += len;
}

void PngWarn(png_structp, png_const_charp) {}
// Stores the message and jumps back to the setjmp of the running call; libpng requires that an
// error handler does not return. The jump runs no destructors, but the temporary strings are
// already gone at the end of their statement.
void PngFail(png_structp png, png_const_charp msg) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = std::string("PNG: ") + msg;
  png_longjmp(png, 1);
}

// Appends to the output vector, which grows as the library produces data.
void PngWrite(png_structp png, png_bytep data, png_size_t len) {
  auto* out = static_cast<std::vector<char>*>(png_get_io_ptr(png));
  out->insert(out->end(), reinterpret_cast<char*>(data), reinterpret_cast<char*>(data) + len);
}
// Nothing to flush in memory, but a function is passed so that libpng does not use its default,
// which flushes a file.
void PngFlush(png_structp) {}

} // namespace

// Decodes in two stages: libpng fills one buffer of packed RGB or RGBA rows, then the pixels are
// split into the image's colour and alpha planes.
bool DecodePng(const std::vector<char>& bytes, Image& out, std::string& error) {
  // The error text is handed over here so that PngFail can fill it.
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, PngFail, PngWarn);
  if (!png) { error = "PNG: out of memory"; return false; }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "PNG: out of memory";
    return false;
  }
  PngReader reader{&bytes, 0};
  // What changes after setjmp lives on the heap, behind a pointer set before it.
  struct State {
    Image img;
    std::vector<png_bytep> rows;
    std::vector<std::uint8_t> rgba;
  };
  const auto state = std::make_unique<State>();
  Image& img = state->img;
  std::vector<png_bytep>& rows = state->rows;
  std::vector<std::uint8_t>& rgba = state->rgba;
  // setjmp answers 0 at first and non-zero when PngFail jumps here, so this block is the shared
  // clean-up for every png_error below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    if (error.empty()) error = "PNG: damaged file";
    return false;
  }
  png_set_read_fn(png, &reader, PngRead);
  // The limits must be set before png_read_info, which reads the header and the chunks ahead of
  // the image data.
  png_set_user_limits(png, kMaxSide, kMaxSide);
  // Caps the memory for a single chunk at 64 MiB.
  png_set_chunk_malloc_max(png, 64u << 20);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colour = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colour, nullptr, nullptr, nullptr);
  if (!SizeAcceptable(w, h)) png_error(png, "image too large");
  // Deflate packs at most 1032 bytes into one, so a file too short for its rows is refused
  // before a buffer of the size it claims is made.
  const std::uint64_t rawBytes = std::uint64_t(h) * (1 + (std::uint64_t(w) * png_get_channels(png, info) * depth + 7) / 8);
  // Each row counts one filter byte plus its bits rounded up to bytes. An 8-bit RGB image of 100 x
  // 100 needs 100 * 301 = 30,100 bytes, so a file of 28 bytes (limit 29,928) is refused and one of
  // 29 (limit 30,960) passes.
  if (rawBytes > 1032 * std::uint64_t(bytes.size()) + 1032) png_error(png, "image data too short for its size");
  // From here to png_read_update_info, conversions are requested that bring every colour type to
  // 8-bit RGB or RGBA: 16-bit samples are cut, palettes and small greys expanded, transparency
  // chunks turned into alpha, and grey copied to three channels.
  if (depth == 16) png_set_strip_16(png);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Lets png_read_image merge the passes of an interlaced file into complete rows.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Read again after the update, as the conversions may have changed the channel count from the
  // one used for rawBytes.
  const int channels = png_get_channels(png, info);
  if (channels != 3 && channels != 4) png_error(png, "unsupported channel layout");
  const size_t rowBytes = png_get_rowbytes(png, info);
  // The buffer size and the split loop below both rely on rows without padding.
  if (rowBytes != size_t(w) * size_t(channels)) png_error(png, "unexpected row size");
  // An exception must not cross the library's long jump: it is turned into its error.
  bool allocated = true;
  try {
    rgba.resize(rowBytes * h);
    rows.resize(h);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) png_error(png, "out of memory");
  // The row pointers point into rgba, which must not be resized from here on.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = rgba.data() + y * rowBytes;
  png_read_image(png, rows.data());
  // Reads on to the end of the file, so a file cut off after its image data also fails.
  png_read_end(png, nullptr);
  // No libpng call follows, so the allocations below cannot be crossed by a long jump.
  png_destroy_read_struct(&png, &info, nullptr);

  img.width = int(w);
  img.height = int(h);
  img.rgb.resize(size_t(w) * h * 3);
  if (channels == 4) img.alpha.resize(size_t(w) * h);
  // Splits each packed pixel; with three channels the alpha plane stays empty, which stands for an
  // opaque image.
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    std::memcpy(&img.rgb[i * 3], &rgba[i * channels], 3);
    if (channels == 4) img.alpha[i] = rgba[i * 4 + 3];
  }
  out = std::move(img);
  return true;
}

// Writes 8-bit RGB, or RGBA when the image has an alpha plane. The file is built in a buffer of
// its own, so out changes only on success.
bool EncodePng(const Image& img, std::vector<char>& out, std::string& error) {
  if (!SizeAcceptable(img.width, img.height)) { error = "PNG: bad size"; return false; }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, PngFail, PngWarn);
  if (!png) { error = "PNG: out of memory"; return false; }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "PNG: out of memory";
    return false;
  }
  const bool alpha = !img.alpha.empty();
  const int channels = alpha ? 4 : 3;
  // Row and buffer are held by pointers set before setjmp, so they are still valid after a jump
  // and are freed on return.
  const auto row = std::make_unique<std::vector<std::uint8_t>>(size_t(img.width) * channels);
  const auto buffer = std::make_unique<std::vector<char>>();
  // PngFail has already put its message in error, so only the library's structures are left to
  // free.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, buffer.get(), PngWrite, PngFlush);
  png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const size_t i = size_t(y) * img.width + x;
      // Joins the separate colour and alpha planes into one packed row.
      std::memcpy(&(*row)[size_t(x) * channels], &img.rgb[i * 3], 3);
      if (alpha) (*row)[size_t(x) * 4 + 3] = img.alpha[i];
    }
    png_write_row(png, row->data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  out = std::move(*buffer);
  return true;
}

// ---------------- JPEG ----------------

namespace {

// The library's error manager extended by a jump target and a message. mgr must stay the first
// member, because JpegFail turns a pointer to it back into a pointer to the whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Replaces the library's default handler, which would end the process. It must not return, so it
// formats the message and jumps to the caller's setjmp.
void JpegFail(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}
// Warnings are let pass, except image data that ends before the image does (the decoder
// met the next marker, or the end of the file, while it still needed bits): the missing
// rows would come out grey. A file that only lacks its end marker still loads.
void JpegWarn(j_common_ptr cinfo, int level) {
  // Negative levels are warnings, the others trace messages, which are dropped.
  if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER) JpegFail(cinfo);
}
// Enough for every progressive image the host accepts up to about 90 million pixels.
constexpr long kMaxJpegWorkBytes = 512L << 20;

} // namespace

bool DecodeJpeg(const std::vector<char>& bytes, Image& out, std::string& error) {
  jpeg_decompress_struct cinfo{};
  JpegError jerr{};
  // Fills in the standard handlers, so our own must be set after it.
  cinfo.err = jpeg_std_error(&jerr.mgr);
  jerr.mgr.error_exit = JpegFail;
  jerr.mgr.emit_message = JpegWarn;
  // The image lives on the heap behind a pointer set before setjmp, so it is still valid and gets
  // freed when an error jumps back.
  const auto holder = std::make_unique<Image>();
  Image& img = *holder;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_decompress(&cinfo);
    error = std::string("JPEG: ") + jerr.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // The memory manager exists only after jpeg_create_decompress, so the limit cannot be set
  // earlier.
  cinfo.mem->max_memory_to_use = kMaxJpegWorkBytes;
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    std::snprintf(jerr.message, sizeof jerr.message, "no image");
    std::longjmp(jerr.jump, 1);
  }
  if (!SizeAcceptable(cinfo.image_width, cinfo.image_height)) {
    std::snprintf(jerr.message, sizeof jerr.message, "image too large");
    std::longjmp(jerr.jump, 1);
  }
  // Huffman-coded data needs at least two bits per 8 x 8 block, under 800 decoded bytes a
  // byte; only a bomb declares more than the file can hold at the common limit.
  if (std::uint64_t(cinfo.image_width) * cinfo.image_height * 3 >
      kMaxBytesPerFileByte * std::uint64_t(bytes.size()) + kSmallImageBytes) {
    // A file of 20,000 bytes may declare up to 40,960,000 + 1,048,576 = 42,008,576 decoded bytes,
    // which is about 14 million pixels.
    std::snprintf(jerr.message, sizeof jerr.message, "image data too short for its size");
    std::longjmp(jerr.jump, 1);
  }
  // Set after the header, which chooses a default output colour space, and before decompression
  // starts. Files whose colours the library cannot convert to RGB fail in the next call.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 3) {
    std::snprintf(jerr.message, sizeof jerr.message, "unsupported colour layout");
    std::longjmp(jerr.jump, 1);
  }
  img.width = int(cinfo.output_width);
  img.height = int(cinfo.output_height);
  // Grown row by row, so a file that fails early never fills the whole buffer.
  const size_t rowBytes = size_t(img.width) * 3;
  bool allocated = true;
  try {
    // With the full capacity reserved, the resize in the loop never reallocates, so no exception
    // can arise between the library calls. The bad_alloc is caught and the jump made outside the
    // handler.
    img.rgb.reserve(rowBytes * size_t(img.height));
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) {
    std::snprintf(jerr.message, sizeof jerr.message, "out of memory");
    std::longjmp(jerr.jump, 1);
  }
  // jpeg_read_scanlines raises output_scanline, which ends the loop. Each pass adds one row and
  // decodes straight into it.
  while (cinfo.output_scanline < cinfo.output_height) {
    img.rgb.resize(img.rgb.size() + rowBytes);
    JSAMPROW row = &img.rgb[img.rgb.size() - rowBytes];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  out = std::move(img);
  return true;
}

// Writes the colour planes only; an alpha plane is ignored, as JPEG has no place for it.
bool EncodeJpeg(const Image& img, int quality, std::vector<char>& out, std::string& error) {
  if (!SizeAcceptable(img.width, img.height)) { error = "JPEG: bad size"; return false; }
  jpeg_compress_struct cinfo{};
  JpegError jerr{};
  cinfo.err = jpeg_std_error(&jerr.mgr);
  jerr.mgr.error_exit = JpegFail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(jerr.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    error = std::string("JPEG: ") + jerr.message;
    return false;
  }
  jpeg_create_compress(&cinfo);
  // The library allocates this buffer with malloc and enlarges it as needed; it belongs to this
  // function.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(img.width);
  cinfo.image_height = JDIMENSION(img.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // Quality is clamped to 1 to 100. The last argument keeps the tables within the range of
  // baseline JPEG.
  jpeg_set_quality(&cinfo, quality < 1 ? 1 : quality > 100 ? 100 : quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // The library's row type is not const, but the compressor only reads from it.
    auto* row = const_cast<JSAMPROW>(&img.rgb[size_t(cinfo.next_scanline) * img.width * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // Must follow jpeg_finish_compress, which writes out the remaining data and sets the final
  // buffer and size.
  out.assign(reinterpret_cast<char*>(buffer), reinterpret_cast<char*>(buffer) + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return true;
}

// ---------------- TIFF ----------------

namespace {

// A byte vector used as a file by the callbacks below. pos may lie past the end after a seek: a
// read there gives nothing, and a write fills the gap with zeros.
struct TiffMemory {
  std::vector<char>* bytes;  // read or written
  toff_t pos = 0;
  bool writable = false;
};

// Returns fewer bytes than asked at the end of the data, and 0 past it; libtiff treats a short
// read as an error where it needs the rest.
tmsize_t TiffRead(thandle_t h, void* data, tmsize_t len) {
  auto* m = static_cast<TiffMemory*>(h);
  if (len < 0 || m->pos >= m->bytes->size()) return 0;
  const tmsize_t n = std::min<tmsize_t>(len, tmsize_t(m->bytes->size() - m->pos));
  std::memcpy(data, m->bytes->data() + m->pos, size_t(n));
  m->pos += toff_t(n);
  return n;
}
tmsize_t TiffWrite(thandle_t h, void* data, tmsize_t len) {
  auto* m = static_cast<TiffMemory*>(h);
  if (!m->writable || len < 0) return -1;
  // The vector grows only when the write passes its end, so going back to patch an earlier offset
  // leaves the length alone.
  if (m->pos + toff_t(len) > m->bytes->size()) m->bytes->resize(size_t(m->pos + toff_t(len)));
  std::memcpy(m->bytes->data() + m->pos, data, size_t(len));
  m->pos += toff_t(len);
  return len;
}
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TiffMemory*>(h);
  std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? std::int64_t(m->pos) : std::int64_t(m->bytes->size());
  // off is unsigned, so a backward step arrives as a huge number; the signed conversion restores
  // it. Targets before the start or beyond 4 GiB are refused and pos stays where it was.
  const std::int64_t target = base + std::int64_t(off);
  if (target < 0 || target > (std::int64_t(1) << 32)) return toff_t(-1);
  m->pos = toff_t(target);
  return m->pos;
}
// The bytes belong to the caller, so there is nothing to close.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffMemory*>(h)->bytes->size(); }
// Returning 0 says that mapping is not available, so libtiff reads through TiffRead.
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

// The error text of the TIFF call running on this thread, or null outside such a call, when
// messages are dropped.
thread_local std::string* t_tiffError = nullptr;
void TiffErrorHandler(const char* module, const char* fmt, va_list ap) {
  // Keeps the first message, which is closest to the cause; later ones often only follow from it.
  if (!t_tiffError || !t_tiffError->empty()) return;
  char buf[512];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  *t_tiffError = std::string("TIFF: ") + (module ? std::string(module) + ": " : std::string()) + buf;
}
void TiffWarningHandler(const char*, const char*, va_list) {}

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// The library's handlers are process-wide: set once, they send each thread's messages to
// the error text of the call it is running.
struct TiffHandlers {
  explicit TiffHandlers(std::string& error) {
    static std::once_flag once;
    std::call_once(once, [] {
      TIFFSetErrorHandler(TiffErrorHandler);
      TIFFSetWarningHandler(TiffWarningHandler);
    });
    t_tiffError = &error;
  }
  // The text belongs to the caller and may be gone after the call, so the pointer must not outlive
  // this object.
  ~TiffHandlers() { t_tiffError = nullptr; }
};

} // namespace

// Plain 8-bit RGB or RGBA with straight alpha is read row by row; everything else goes through
// libtiff's general RGBA reader.
bool DecodeTiff(const std::vector<char>& bytes, Image& out, std::string& error) {
  // An empty text means "no error so far" in the tests below, so anything left from an earlier
  // call must go first.
  error.clear();
  TiffHandlers handlers(error);
  // TiffMemory also serves writing and needs a non-const vector, hence the copy.
  auto copy = bytes;
  TiffMemory mem{&copy, 0, false};
  // The "m" turns off memory mapping. This pointer is declared after handlers, copy and mem, so
  // the file is closed while they still exist.
  const std::unique_ptr<TIFF, TiffCloser> tif(
      TIFFClientOpen("memory", "rm", &mem, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap, TiffUnmap));
  if (!tif) {
    if (error.empty()) error = "TIFF: damaged file";
    return false;
  }
  std::uint32_t w = 0, h = 0;
  std::uint16_t extra = 0;
  std::uint16_t* extraTypes = nullptr;
  // A missing tag leaves its value at 0, which SizeAcceptable refuses.
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
  if (!SizeAcceptable(w, h)) {
    error = "TIFF: bad image size";
    return false;
  }
  const bool hasAlpha = TIFFGetField(tif.get(), TIFFTAG_EXTRASAMPLES, &extra, &extraTypes) == 1 && extra > 0;
  std::uint16_t bits = 0, spp = 0, planar = 0, photometric = 0;
  // The Defaulted calls supply the standard's default where a tag is absent, such as one bit per
  // sample.
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  // No codec a TIFF may use packs more than about 1400 bytes into one (LZW on uniform
  // data), so a header that claims far more than its file can hold is refused before a
  // buffer of that size is made or a row decoded.
  const std::uint64_t rawBytes =
      std::uint64_t(h) * ((std::uint64_t(w) * std::max<std::uint16_t>(spp, 1) * std::max<std::uint16_t>(bits, 1) + 7) / 8);
  if (rawBytes > kMaxBytesPerFileByte * std::uint64_t(bytes.size()) + kSmallImageBytes) {
    error = "TIFF: image data too short for its size";
    return false;
  }
  Image img;
  img.width = int(w);
  img.height = int(h);
  // Only alpha marked as unassociated, which means straight, may take the direct path;
  // premultiplied alpha needs the conversion at the end.
  const bool unassociated = hasAlpha && extraTypes && extraTypes[0] == EXTRASAMPLE_UNASSALPHA;
  // Plain 8-bit RGB(A) is read as stored, so straight alpha keeps its colours exactly.
  if (bits == 8 && planar == PLANARCONFIG_CONTIG && photometric == PHOTOMETRIC_RGB &&
      (spp == 3 || (spp == 4 && unassociated)) && TIFFScanlineSize64(tif.get()) == std::uint64_t(w) * spp) {
    // Large enough for any row, because the condition above requires libtiff's scanline size to be
    // exactly w * spp.
    std::vector<std::uint8_t> row(size_t(w) * spp);
    // Grown row by row, so a file that fails early never fills the whole buffer.
    img.rgb.reserve(size_t(w) * h * 3);
    if (spp == 4) img.alpha.reserve(size_t(w) * h);
    for (std::uint32_t y = 0; y < h; ++y) {
      // A decoder that reported an error stops here, whatever the row read answered.
      if (TIFFReadScanline(tif.get(), row.data(), y, 0) != 1 || !error.empty()) {
        if (error.empty()) error = "TIFF: damaged image data";
        return false;
      }
      if (spp == 3) {
        img.rgb.insert(img.rgb.end(), row.begin(), row.end());
        continue;
      }
      for (std::uint32_t x = 0; x < w; ++x) {
        img.rgb.insert(img.rgb.end(), &row[size_t(x) * 4], &row[size_t(x) * 4] + 3);
        img.alpha.push_back(row[size_t(x) * 4 + 3]);
      }
    }
    out = std::move(img);
    return true;
  }
  char emsg[1024] = "";
  // Asks whether the general reader supports this layout and, if not, gets the reason in emsg.
  if (!TIFFRGBAImageOK(tif.get(), emsg)) {
    error = std::string("TIFF: ") + emsg;
    return false;
  }
  // Left uninitialised: only the rows the reader gets to are ever touched.
  const size_t pixels = size_t(w) * h;
  const std::unique_ptr<std::uint32_t[]> raster(new (std::nothrow) std::uint32_t[pixels]);
  if (!raster) {
    error = "TIFF: out of memory";
    return false;
  }
  // Stops at the first decoding error; one it reported without stopping fails the file too.
  const int ok = TIFFReadRGBAImageOriented(tif.get(), w, h, raster.get(), ORIENTATION_TOPLEFT, 1);
  // The text is tested as well as the result, since a decoder can report an error and still answer
  // success.
  if (!ok || !error.empty()) {
    if (error.empty()) error = "TIFF: damaged image data";
    return false;
  }
  img.rgb.resize(pixels * 3);
  if (hasAlpha) img.alpha.resize(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    const std::uint32_t p = raster[i];
    // Each pixel is one 32-bit word; the library's macros take the components out of it.
    const int a = int(TIFFGetA(p));
    int r = int(TIFFGetR(p)), g = int(TIFFGetG(p)), b = int(TIFFGetB(p));
    // Divides the colour by the alpha, with a / 2 added for rounding: for a = 128 and r = 64,
    // (16,320 + 64) / 128 = 128. Alpha 0 would divide by zero and alpha 255 changes nothing, so
    // both are skipped. The cap at 255 covers colours stored larger than their alpha.
    if (hasAlpha && a > 0 && a < 255) {
      // The general reader hands out premultiplied colour; the bitmap holds straight alpha.
      r = std::min(255, (r * 255 + a / 2) / a);
      g = std::min(255, (g * 255 + a / 2) / a);
      b = std::min(255, (b * 255 + a / 2) / a);
    }
    img.rgb[i * 3] = std::uint8_t(r);
    img.rgb[i * 3 + 1] = std::uint8_t(g);
    img.rgb[i * 3 + 2] = std::uint8_t(b);
    if (hasAlpha) img.alpha[i] = std::uint8_t(a);
  }
  out = std::move(img);
  return true;
}

// Writes LZW-compressed 8-bit RGB or RGBA in the layout that DecodeTiff reads as stored, so
// colours and alpha come back unchanged.
bool EncodeTiff(const Image& img, std::vector<char>& out, std::string& error) {
  if (!SizeAcceptable(img.width, img.height)) { error = "TIFF: bad size"; return false; }
  error.clear();
  TiffHandlers handlers(error);
  std::vector<char> buffer;
  TiffMemory mem{&buffer, 0, true};
  TIFF* tif = TIFFClientOpen("memory", "w", &mem, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap, TiffUnmap);
  if (!tif) {
    if (error.empty()) error = "TIFF: cannot write";
    return false;
  }
  const bool alpha = !img.alpha.empty();
  const int channels = alpha ? 4 : 3;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(img.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(img.height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(channels));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(8));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // The default strip size is worked out from the row size, so the width, samples and bits have to
  // be set before it.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  if (alpha) {
    const std::uint16_t types[1] = {EXTRASAMPLE_UNASSALPHA};
    // Marks the fourth sample as straight alpha, without which readers could not tell how to treat
    // it.
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), types);
  }
  std::vector<std::uint8_t> row(size_t(img.width) * channels);
  bool ok = true;
  // Stops at the first row that fails; the file is still closed below before the failure is
  // reported.
  for (int y = 0; y < img.height && ok; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const size_t i = size_t(y) * img.width + x;
      std::memcpy(&row[size_t(x) * channels], &img.rgb[i * 3], 3);
      if (alpha) row[size_t(x) * 4 + 3] = img.alpha[i];
    }
    ok = TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) == 1;
  }
  // Closing writes the last strip and the image directory through TiffWrite, so it must come
  // before the buffer is moved out.
  TIFFClose(tif);
  if (!ok) {
    if (error.empty()) error = "TIFF: cannot write";
    return false;
  }
  out = std::move(buffer);
  return true;
}

} // namespace hostimg
