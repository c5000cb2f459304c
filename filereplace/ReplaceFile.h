#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace filereplace {

// Replacing a file whole. The new bytes go to a temporary beside the file, which is
// synced and renamed over it; the rename is then synced through the folder. A failed or
// killed replacement leaves the old file as it was; one that answered survives a power
// cut.
//
// - A path is bytes, used exactly as given: a name need not be UTF-8.
// - A path that is a symbolic link replaces the file the link leads to; the link stays.
//   A link the system would not follow is not followed either, wherever it stands in the
//   path, as a folder or as the file: one in a sticky folder anyone may write, made by
//   neither this user nor the folder's owner. The path is walked one part at a time and
//   the file replaced in the folder the walk reached, so a part swapped meanwhile is
//   judged as what it became.
// - Only a file is replaced. Writing to the null device discards the bytes; a device,
//   FIFO or socket is never replaced, opened or written, and a folder neither.
// - The new file keeps the old one's mode, and its owner and group where the system
//   allows; set-user-ID and set-group-ID go when this user does not own the old file.
//   Other hard links of the old file keep the old bytes: the name gets a new file.
// - The temporary is made for this replacement alone (a random name, created
//   exclusively) and locked while it lives. What a killed replacement left is removed
//   by the next replacement of the same file, and only when it is provably abandoned: a
//   temporary of this file's pattern that nobody holds locked, and, when it is empty
//   (killed between its creation and its lock), older than that moment can last. A live
//   replacement, in any process or on any machine sharing the folder, is never undone.
// - Nothing else beside the file is touched.
// - A file-size limit makes the replacement fail with "File too large" instead of
//   killing the process.

// What Sink::Write throws when the file takes no more: the write's error number.
struct WriteFailed {
  int error;
};

// Where the new bytes go while they are made.
class Sink {
public:
  explicit Sink(int fd) : fd_(fd) {}
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  // Appends bytes to the new file. A write that fails ends the replacement there: the
  // WriteFailed it throws is Replace's to catch.
  void Write(std::string_view bytes);

private:
  int fd_;
};

// Replaces the file at path with what produce writes into the sink. Empty when done, or
// why not (in the system's words where it has them); the file then stays as it was and
// no temporary stays behind. An exception of produce abandons the replacement the same
// way and goes on to the caller.
std::string Replace(const std::string& path, const std::function<void(Sink&)>& produce);
// The same with bytes at hand.
std::string Replace(const std::string& path, std::string_view bytes);

// The folders a save made on the way to its file, held by the folders they were made in.
// Unless kept, they go again when this does, each only while it is the folder made there
// (not one another program put at its name meanwhile) and empty (nobody has entered it): a
// save that did not happen leaves nothing behind, and takes nothing that is not its own.
class NewFolders {
public:
  NewFolders() = default;
  NewFolders(const NewFolders&) = delete;
  NewFolders& operator=(const NewFolders&) = delete;
  ~NewFolders();
  void Keep() { kept_ = true; }
  // How many folders were made so far.
  size_t Count() const { return made_.size(); }

private:
  friend std::string MakeFolders(const std::string& path, NewFolders& made);
  struct Made {
    int parent;  // the folder it is in, held open
    std::string name;
    dev_t device;  // which folder it is
    ino_t inode;
  };
  std::vector<Made> made_;
  bool kept_ = false;
};

// Makes the folder at path and every folder on the way that is not there, walked as
// Replace walks its path: a link is followed only where Replace follows one, and a path
// refused makes nothing. Empty when the folder is there, or why not (what it made before
// it failed goes again). made lists the folders it made, for the caller to keep.
std::string MakeFolders(const std::string& path, NewFolders& made);
// The same, keeping what it made when it succeeds.
std::string MakeFolders(const std::string& path);

// What names the temporaries of a file called name begin with, and a new temporary's
// name: the prefix, 16 random hexadecimal digits and ".part". Short and of one length
// whatever the file's name, so a temporary fits wherever the file does.
std::string TemporaryPrefix(std::string_view name);
std::string TemporaryName(std::string_view name);

}  // namespace filereplace
