// file_out.cpp -- writing through a temporary and a rename.
#include "tools/file_out.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

std::string File_WriteError(const std::string& path, int err) {
  return "cannot write " + path + ": " + std::strerror(err ? err : EIO);
}

int File_MakeTemporary(const std::string& path, std::string* tmp) {
  // Hidden, so a folder of frames being read never lists it as one of them.
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string t = dir + "." + base + ".XXXXXX";
  std::vector<char> name(t.begin(), t.end());
  name.push_back(0);
  int fd = mkstemp(name.data());
  if (fd < 0) return -1;
  *tmp = name.data();
  // mkstemp makes the file private; a finished file gets the usual rights.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  return fd;
}

OutFile::OutFile(const std::string& path) : path_(path) {
  int fd = File_MakeTemporary(path, &tmp_);
  if (fd < 0) {
    err_ = errno;
    return;
  }
  f_ = fdopen(fd, "wb");
  if (!f_) {
    err_ = errno;
    close(fd);
    unlink(tmp_.c_str());
  }
}

OutFile::~OutFile() {
  if (f_) std::fclose(f_);
  if (!tmp_.empty()) unlink(tmp_.c_str());
}

bool OutFile::Commit(std::string* why) {
  if (f_) {
    errno = 0;
    if (std::fflush(f_) != 0 || std::ferror(f_)) Fail(errno);
    if (std::fclose(f_) != 0) Fail(errno);
    f_ = nullptr;
  }
  if (!err_ && !tmp_.empty() && std::rename(tmp_.c_str(), path_.c_str()) != 0) Fail(errno);
  if (err_) {
    if (why) *why = File_WriteError(path_, err_);
    return false;  // the destructor removes the temporary
  }
  tmp_.clear();
  return true;
}

bool File_CheckWritableDir(const std::string& dir, std::string* why, bool make) {
  const std::string d = dir.empty() ? "." : dir;
  struct stat st;
  if (stat(d.c_str(), &st) != 0) {
    if (!make || mkdir(d.c_str(), 0777) != 0) {
      *why = File_WriteError(d, errno);
      return false;
    }
  } else if (!S_ISDIR(st.st_mode)) {
    *why = File_WriteError(d, ENOTDIR);
    return false;
  }
  // Only a real file tells: a read-only mount or an ACL passes access().
  std::string probe = d + "/.orbit-write-test.XXXXXX";
  std::vector<char> name(probe.begin(), probe.end());
  name.push_back(0);
  int fd = mkstemp(name.data());
  if (fd < 0) {
    *why = File_WriteError(d, errno);
    return false;
  }
  close(fd);
  unlink(name.data());
  return true;
}

bool File_CheckWritableFileDir(const std::string& path, std::string* why) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *why = File_WriteError(path, EISDIR);
    return false;
  }
  if (File_CheckWritableDir(dir, why, false)) return true;
  // The message names the file asked for, with the folder's reason.
  size_t colon = why->rfind(": ");
  *why = "cannot write " + path + (colon == std::string::npos ? std::string() : why->substr(colon));
  return false;
}
