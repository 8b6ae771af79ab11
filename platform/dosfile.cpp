// dosfile.cpp -- DOS file names on a case-sensitive host: "Scenes\\CITY.BRN"
// and "Textures//x.gif" name files under the data root; each component is
// matched without regard to case, and a name that would leave the root is
// refused (absolute paths, drive letters, ".." above the root, links out).
#include <dirent.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace {
std::mutex g_lock;
std::set<FILE*> g_open;
std::string g_root;  // empty: the working directory

std::string RealPath(const std::string& p) {
  char buf[PATH_MAX];
  if (!realpath(p.c_str(), buf)) return std::string();
  return buf;
}

std::string RootDir() {
  std::string r = g_root.empty() ? std::string(".") : g_root;
  std::string real = RealPath(r);
  return real.empty() ? r : real;
}

bool IsDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

// The entry of dir whose name equals name without regard to case; an exact
// match wins over others.
bool FindEntry(const std::string& dir, const std::string& name, std::string* found) {
  if (Exists(dir + "/" + name)) {
    *found = name;
    return true;
  }
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  std::vector<std::string> hits;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) hits.emplace_back(e->d_name);
  }
  closedir(d);
  if (hits.empty()) return false;
  std::sort(hits.begin(), hits.end());  // same choice on every run
  *found = hits.front();
  return true;
}

bool Inside(const std::string& root, const std::string& real) {
  return real == root || (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
                          real[root.size()] == '/');
}
}  // namespace

bool dos_resolve(const char* dospath, std::string& hostpath, bool mustExist) {
  if (!dospath || !*dospath) return false;
  std::string p(dospath);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  if (p[0] == '/') return false;                                 // absolute
  if (p.size() >= 2 && p[1] == ':') return false;                // drive letter
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string c = p.substr(i, j - i);
    if (c.empty() || c == ".") {
      // doubled separators and "." name nothing
    } else if (c == "..") {
      if (parts.empty()) return false;  // would climb out of the root
      parts.pop_back();
    } else {
      parts.push_back(c);
    }
    i = j + 1;
  }
  if (parts.empty()) return false;

  std::lock_guard<std::mutex> lk(g_lock);
  const std::string root = RootDir();
  std::string cur = root;
  for (size_t k = 0; k < parts.size(); ++k) {
    bool last = k + 1 == parts.size();
    std::string found;
    if (FindEntry(cur, parts[k], &found)) {
      cur += "/" + found;
      if (!last && !IsDir(cur)) return false;
    } else if (last && !mustExist) {
      cur += "/" + parts[k];
    } else {
      return false;
    }
  }
  // A link may point anywhere: what the name finally reaches must be inside.
  std::string real = RealPath(cur);
  if (real.empty()) {
    std::string dir = RealPath(cur.substr(0, cur.rfind('/')));
    if (dir.empty() || !Inside(root, dir)) return false;
  } else if (!Inside(root, real)) {
    return false;
  }
  hostpath = cur;
  return true;
}

FILE* dos_fopen(const char* dospath, const char* mode) {
  std::string host;
  bool reading = mode && mode[0] == 'r';
  if (!dos_resolve(dospath, host, reading)) return nullptr;
  // Only plain files: a folder opens for reading on this host and then fails
  // every read, a pipe or a device would wait or never end. The program sees
  // them as it sees a file that is not there.
  struct stat st;
  if (stat(host.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENOENT;
    return nullptr;
  }
  std::string m;
  for (const char* c = mode; *c; ++c) {
    if (*c != 't') m += *c;  // DOS text mode: the host has no line-end translation
  }
  FILE* f = fopen(host.c_str(), m.c_str());
  if (f && (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))) {  // swapped in meanwhile
    fclose(f);
    errno = ENOENT;
    return nullptr;
  }
  if (f) {
    std::lock_guard<std::mutex> lk(g_lock);
    g_open.insert(f);
  }
  return f;
}

int dos_fclose(FILE* f) {
  if (!f) return EOF;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    g_open.erase(f);
  }
  return fclose(f);
}

int dos_fcloseall() {
  std::set<FILE*> all;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    all.swap(g_open);
  }
  for (FILE* f : all) fclose(f);
  return int(all.size());
}

bool dos_isopen(FILE* f) {
  std::lock_guard<std::mutex> lk(g_lock);
  return f && g_open.count(f) != 0;
}

void dos_setroot(const std::string& dir) {
  std::lock_guard<std::mutex> lk(g_lock);
  g_root = dir;
}

std::string dos_getroot() {
  std::lock_guard<std::mutex> lk(g_lock);
  return RootDir();
}
