// file_out.h -- the files the tools write. Each goes to a temporary name in
// its own folder and is renamed over the target only when complete, so no
// one ever sees a half-written file; a failed write removes the temporary
// and keeps the system's reason for the one-line message.
#pragma once
#include <cstdio>
#include <string>

// Exit code of a tool that could not write one of its files (sysexits'
// EX_IOERR): distinct from the program's own codes.
constexpr int Tool_WriteFailed = 74;

// "cannot write PATH: REASON" for the errno value err.
std::string File_WriteError(const std::string& path, int err);

// Makes the hidden temporary a file is written under until it is complete:
// beside the target (so the rename stays within one file system), with the
// usual rights. Returns its descriptor, or -1 with errno set.
int File_MakeTemporary(const std::string& path, std::string* tmp);

class OutFile {
 public:
  explicit OutFile(const std::string& path);  // opens the temporary; check ok()
  ~OutFile();                                  // not committed: the temporary goes
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  bool ok() const { return f_ != nullptr && err_ == 0; }
  FILE* file() { return f_; }
  const std::string& temporary() const { return tmp_; }
  // Records a failure found by the writer (errno of the failed call).
  void Fail(int err) {
    if (!err_) err_ = err ? err : 5;  // EIO when the library gave no reason
  }
  // Flushes, closes and renames over the target. False (with the reason in
  // *why) when anything failed on the way; the temporary is then removed.
  bool Commit(std::string* why);

 private:
  std::string path_, tmp_;
  FILE* f_ = nullptr;
  int err_ = 0;
};

// The folder a tool is about to write into exists (with make, it is made
// when missing; its parent must exist) and takes a new file. False with the
// reason in *why.
bool File_CheckWritableDir(const std::string& dir, std::string* why, bool make);
// The same for the folder of a file path.
bool File_CheckWritableFileDir(const std::string& path, std::string* why);
