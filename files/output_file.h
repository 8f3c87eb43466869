// The files the programs write (PNG pictures, the JSON dump, traces, recordings), made so that writing
// never destroys what the user did not ask to replace:
// - a whole file is written beside its target and renamed into place once complete, so a failure leaves
//   an existing file as it was and never a half or empty one;
// - a symbolic link is followed only where no other user could have placed it (its owner is this user or
//   root, and its folder is not one others can write without the sticky bit); an existing file in a
//   folder others can write is replaced only when it is this user's own and has no other name;
// - a FIFO or a device is opened without waiting for a reader (none: said, not waited for);
// - an output that is one of the command's inputs, or another of its outputs, is refused before anything
//   is written (CheckDistinctFiles).
// No toolkit; on Windows the same calls write beside and rename, without the link and owner checks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The folder a path lies in ("." for a bare name).
std::string DirectoryOf(const std::string& path);

// A file a command names, for the same-file check: "-" is standard input as an input, standard output as an
// output.
struct TNamedFile {
  std::string path;
  std::string role;  // what it is in messages: "--png", "the input", "--record"
  // An input no output may be whatever kind of file it is (a program's own port or answer stream), where
  // otherwise only a regular file is refused (a terminal may be read and written).
  bool anyKind = false;
};

// False, with the reason in error, when an output is one of the inputs (the same file, also through a
// link or as standard input redirected from it) or the same file as another output. Outputs that do not
// exist yet are compared by the place they would be made.
bool CheckDistinctFiles(const std::vector<TNamedFile>& inputs, const std::vector<TNamedFile>& outputs,
                        std::string& error);

// False with a reason when path cannot be an output: a folder that does not exist, a directory, a block
// device or socket, or a symbolic link another user could have placed. Nothing is made or changed.
bool CheckOutputPath(const std::string& path, std::string& error);

// Writes data as the whole of path (see above). False with a reason; an existing file is then untouched.
bool WriteOutputFile(const std::string& path, const void* data, size_t size, std::string& error);

// An output that grows while the program runs (a trace, a recording). Open replaces what stands at path
// (after the checks above); OpenNew makes path only where nothing stands. Writes go through File().
class TGrowingFile {
 public:
  TGrowingFile() = default;
  TGrowingFile(const TGrowingFile&) = delete;
  TGrowingFile& operator=(const TGrowingFile&) = delete;
  ~TGrowingFile();
  bool Open(const std::string& path, std::string& error);
  // exists set (and false returned) when something stands at path: the caller tries another name.
  bool OpenNew(const std::string& path, bool& exists, std::string& error);
  std::FILE* File() const { return file_; }
  // Flushes and closes; false when that failed (errno says why).
  bool Close();

 private:
  std::FILE* file_ = nullptr;
};

// Opens base.N for the first N >= first where nothing stands (never one that exists); path and number say
// which. False with a reason.
bool OpenNumberedOutput(TGrowingFile& file, const std::string& base, unsigned first, std::string& path,
                        unsigned& number, std::string& error);
