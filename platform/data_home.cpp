// data_home.cpp -- the data set of an installed program.
#include "platform/data_home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifndef ORBIT_INSTALL_DATADIR
// An empty folder name makes DataHome_Installed skip the configured location.
#define ORBIT_INSTALL_DATADIR ""
#endif
#ifndef ORBIT_VERSION
// Written to the user's copy as its stamp, and compared with it to decide whether the copy is
// refreshed.
#define ORBIT_VERSION "0.0.0"
#endif

namespace fs = std::filesystem;

namespace {
// The user's copy says which installed data set it was made from; a newer
// one replaces the data (never the menus' choices).
constexpr const char* kStamp = ".orbit-data-version";
// Present in the user's folder, these survive a refresh; absent, the installed ones are moved in.
const char* const kUserFiles[] = {"VMS.CFG", "SNDSETUP.CFG", "Runtime.LOG"};

bool IsUserFile(const fs::path& p) {
  for (const char* f : kUserFiles) {
    if (p.filename() == f) return true;
  }
  return p.filename() == kStamp;
}

// A missing or unreadable stamp reads as an empty string.
std::string ReadStamp(const fs::path& dir) {
  std::ifstream in(dir / kStamp);
  std::string v;
  std::getline(in, v);
  return v;
}

// A relative XDG_DATA_HOME is ignored. XDG_DATA_HOME=/data gives /data/orbit; unset, with
// HOME=/home/u, gives /home/u/.local/share/orbit.
std::string UserDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/orbit";
  const char* home = std::getenv("HOME");
  if (!home || !*home) return "";
  return std::string(home) + "/.local/share/orbit";
}

// The installed data set copied over the user's folder (made when missing),
// their own files kept. Copied into a temporary folder first, so a copy cut
// short never looks like a data set.
bool RefreshUserCopy(const fs::path& from, const fs::path& to, std::string* why) {
  std::error_code ec;
  fs::create_directories(to, ec);
  fs::path tmp = to / ".orbit-data-new";
  // A temporary folder left by an interrupted run is cleared, so the copy starts empty.
  fs::remove_all(tmp, ec);
  fs::copy(from, tmp, fs::copy_options::recursive, ec);
  if (!ec) {
    for (const fs::directory_entry& e : fs::directory_iterator(tmp, ec)) {
      // Each top-level entry is moved over separately. Once an entry fails, the loop stops and the
      // entries already moved stay.
      if (IsUserFile(e.path()) && fs::exists(to / e.path().filename())) continue;
      // The old entry goes first, because renaming onto an existing non-empty folder fails.
      fs::remove_all(to / e.path().filename(), ec);
      if (ec) break;
      fs::rename(e.path(), to / e.path().filename(), ec);
      if (ec) break;
    }
  }
  // A separate code, so a failed cleanup does not turn a successful refresh into a failure.
  std::error_code ignored;
  fs::remove_all(tmp, ignored);
  if (!ec) {
    std::ofstream stamp(to / kStamp);
    stamp << ORBIT_VERSION << "\n";
    // A failed stream write may leave errno at zero, so EIO stands in as the reported cause.
    if (!stamp) ec = std::error_code(errno ? errno : EIO, std::generic_category());
  }
  if (ec) *why = "cannot make the data set in " + to.string() + ": " + ec.message();
  return !ec;
}
}  // namespace

bool DataHome_IsDataSet(const std::string& dir) {
  std::error_code ec;
  const fs::path d(dir);
  // All four folders must exist. A folder that cannot be checked counts as missing.
  return fs::is_directory(d / "Scenes", ec) && fs::is_directory(d / "Textures", ec) &&
         fs::is_directory(d / "Fonts", ec) && fs::is_directory(d / "Music", ec);
}

std::string DataHome_Installed(bool configured) {
  std::error_code ec;
  // On Linux this names the running executable. For example, /usr/bin/orbit leads to
  // /usr/share/orbit.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path beside = exe.parent_path().parent_path() / "share" / "orbit";
    if (DataHome_IsDataSet(beside.string())) return beside.string();
  }
  if (configured && *ORBIT_INSTALL_DATADIR && DataHome_IsDataSet(ORBIT_INSTALL_DATADIR)) return ORBIT_INSTALL_DATADIR;
  return "";
}

std::string DataHome_Find(std::string* why) {
  // The working directory wins over everything, even ORBIT_DATA.
  if (DataHome_IsDataSet(".")) return ".";
  // When ORBIT_DATA is set but wrong, the search stops with an error rather than falling back to
  // the installed set.
  if (const char* env = std::getenv("ORBIT_DATA"); env && *env) {
    if (DataHome_IsDataSet(env)) return env;
    *why = std::string("ORBIT_DATA names ") + env + ", which holds no data set (Scenes/, Textures/, Fonts/, Music/)";
    return "";
  }
  const std::string installed = DataHome_Installed();
  if (installed.empty()) {
    *why = "no data set here and none installed (set ORBIT_DATA to a folder made by orbit-content)";
    return "";
  }
  const std::string user = UserDir();
  if (user.empty()) {
    *why = "no home folder to keep the data set in (set HOME, XDG_DATA_HOME or ORBIT_DATA)";
    return "";
  }
  // Any stamp that differs from this build's version refreshes the copy, as does an incomplete
  // folder.
  if (!DataHome_IsDataSet(user) || ReadStamp(user) != ORBIT_VERSION) {
    if (!RefreshUserCopy(installed, user, why)) return "";
  }
  return user;
}
