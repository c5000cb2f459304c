// Reading a scene file.
#include <cinema/documentio.h>
#include <cinema/files.h>

#include "../file/native_path.h"
#include "document_state.h"
#include "scene_file_reader.h"

#include <maxon/critical_output.h>
#include <maxon/output.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

namespace cinema::scenefile {

namespace {

// A file's bytes. Read, not mapped: a file cut short by another program while it is
// read must give an error, not a bus fault.
class FileBytes {
public:
  // 0, or the error number of the open or read that failed.
  int Open(const std::string& path, size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    if (::fstat(fd, &st) == 0) identity_ = {st.st_dev, st.st_ino};
    // Not zeroed first: the read fills it, and only what it filled counts.
    bytes_.reset(new char[size]);
    int error = 0;
    while (size_ < size) {
      const ssize_t n = ::read(fd, bytes_.get() + size_, size - size_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      if (n <= 0) break;
      size_ += size_t(n);
    }
    ::close(fd);
    return error;
  }
  const char* begin() const { return bytes_.get(); }
  const char* end() const { return bytes_.get() + size_; }
  const FileIdentity& identity() const { return identity_; }

private:
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
  FileIdentity identity_;
};

// Console lines for what a load left out or replaced. What it left out is one line that a
// quiet console shows too, as a save says what its file lacks.
void Tell(const std::string& file, const LoadReport& report) {
  if (!report.dropped.Empty()) {
    std::string line = "Scene \"" + file + "\": dropped ";
    for (size_t i = 0; i < report.dropped.items.size(); ++i) line += (i ? "; " : "") + report.dropped.items[i];
    if (report.dropped.more) line += "; and " + std::to_string(report.dropped.more) + " more nodes or values";
    maxon::CriticalOutput("@", String(line));
  }
  // "kept 3 stored values out of range as stored: a, b and 1 more"
  using Named = CappedList<std::string, 8>;
  const auto say = [&](const Named& list, const char* verb, const char* one, const char* many, const char* how) {
    if (list.Empty()) return;
    const size_t count = list.items.size() + list.more;
    std::string line = "Scene \"" + file + "\": " + verb + " " + std::to_string(count) + (count == 1 ? one : many) + how + ": ";
    for (size_t i = 0; i < list.items.size(); ++i) line += (i ? ", " : "") + list.items[i];
    if (list.more) line += " and " + std::to_string(list.more) + " more";
    maxon::ApplicationOutput("@", String(line));
  };
  say(report.kept, "kept", " stored value", " stored values", " out of range as stored");
  say(report.replaced, "replaced", " stored value", " stored values", " by defaults");
}

// Keys no reader reads are lost to the next save as a dropped node is: one item among what
// the load left out, so that they are said alike and a save over their file is refused
// alike. "5 keys no reader reads ("extra", "note", … and 2 more)"
void DropUnknownKeys(LoadReport& report) {
  const auto& keys = report.unknownKeys;
  if (keys.Empty()) return;
  const size_t count = keys.items.size() + keys.more;
  std::string what = std::to_string(count) + (count == 1 ? " key" : " keys") + " no reader reads (";
  for (size_t i = 0; i < keys.items.size(); ++i) what += (i ? ", " : "") + keys.items[i];
  if (keys.more) what += " and " + std::to_string(keys.more) + " more";
  report.Drop(what + ")");
}

} // namespace

DocHolder Load(const Filename& name, SCENEFILTER flags, String* error) {
  const std::string& path = hostfs::NativePath::Of(name);
  const std::string quoted = "\"" + path + "\"";
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    SetError(error, "cannot open " + quoted + ": " + std::strerror(ec.value()));
    return nullptr;
  }
  if (size > kMaxFileBytes) {
    SetError(error, quoted + " is too large for a scene file (" + std::to_string(size) + " bytes, at most " +
                        std::to_string(kMaxFileBytes) + ")");
    return nullptr;
  }
  if (size == 0) {
    SetError(error, quoted + " is empty");
    return nullptr;
  }
  FileBytes bytes;
  if (const int failed = bytes.Open(path, size_t(size))) {
    SetError(error, "cannot read " + quoted + ": " + std::strerror(failed));
    return nullptr;
  }
  DocHolder doc(BaseDocument::Alloc());
  if (!doc) {
    SetError(error, "out of memory");
    return nullptr;
  }
  Reader reader;
  reader.doc = doc.get();
  reader.filter = flags;
  bool notAScene = false;
  std::string fatal;
  try {
    const ParsedScene sax = ParseScene(reader, bytes.begin(), bytes.end());
    notAScene = sax.notAScene;
    fatal = sax.fatal;
    if (sax.parsed && !notAScene && fatal.empty()) {
      if (!sax.formatSeen) {
        notAScene = true;
      } else if (!sax.version || !sax.version->is_number_integer()) {
        fatal = "the scene file has no version";
      } else {
        const Json& v = *sax.version;
        const std::int64_t version = v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(INT64_MAX)
                                         ? INT64_MAX
                                         : v.get<std::int64_t>();
        if (version < 1 || version > kVersion)
          fatal = "scene file version " + std::to_string(version) + " is not supported";
      }
    } else if (!notAScene && fatal.empty()) {
      fatal = "malformed JSON";
    }
    if (!notAScene && fatal.empty()) reader.ResolveLinks();
  } catch (const std::bad_alloc&) {
    fatal = "out of memory";
  } catch (const std::exception& e) {
    fatal = e.what();
  }
  if (notAScene || !fatal.empty()) {
    SetError(error, notAScene ? quoted + " is not a scene file" : quoted + " cannot be loaded: " + fatal);
    return nullptr;
  }
  DropUnknownKeys(reader.report);
  Tell(std::filesystem::path(path).filename().string(), reader.report);
  // The document keeps what its load dropped, for its saves to name.
  DocumentState& state = DocumentAccess::State(*doc);
  state.leftOut = reader.report.dropped.items;
  state.leftOutMore = Int64(reader.report.dropped.more);
  if (!state.leftOut.empty() || state.leftOutMore > 0) state.leftOutFrom.push_back(bytes.identity());
  doc->SetDocumentPath(hostfs::NativePath::Make(std::filesystem::path(path).parent_path().string()));
  doc->SetDocumentName(hostfs::NativePath::Make(std::filesystem::path(path).filename().string()));
  return doc;
}

} // namespace cinema::scenefile
