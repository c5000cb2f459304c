// The report's PDF 1.4 writer: standard fonts, embedded JPEG frames,
// uncompressed content, a classic cross-reference table. Runs on the caller's
// thread and keeps nothing between calls.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "report/report_layout.h"

namespace cinema {

// One frame picture, already encoded as an RGB JPEG.
struct RbJpegPicture {
  int width = 0;
  int height = 0;
  std::string jpeg;
};

// Supplies the picture of a frame of a block; nothing when the frame has no
// picture or it could not be encoded (the writer asks again at a later op).
using RbPictureFn = std::function<std::optional<RbJpegPicture>(int block, int frame)>;

// The whole file in memory. `creationDate` is the text of /CreationDate.
// False with "Out of memory." when the buffer cannot be allocated.
bool RbBuildPdf(std::vector<RbPage> const& pages, std::string const& title,
                RbPictureFn const& picture, std::string const& creationDate, std::string& pdf,
                std::string& error);

// "D:YYYYMMDDHHMMSS" in local time, without a zone.
std::string RbPdfDate(std::time_t when);

// Builds the file and puts it in place through a temporary file in the same
// folder, so a failed export never leaves a truncated file where an older
// report stood. A symbolic link is followed and the file it names written; a
// new file takes the process's umask. `error` is set only on failure, with the
// system's reason.
bool RbWritePdf(std::filesystem::path const& filename, std::vector<RbPage> const& pages,
                std::string const& title, RbPictureFn const& picture, std::string& error);

// Encodes 8-bit RGB pixels, `stride` bytes from one row to the next, as a
// baseline JPEG at the given quality (1..100).
bool RbEncodeJpeg(const std::uint8_t* rgb, int width, int height, std::size_t stride,
                  int quality, std::string& jpeg, std::string* error = nullptr);

}  // namespace cinema
