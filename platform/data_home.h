// data_home.h -- where an installed program finds its data set, the way a
// Linux program finds its data: the working directory when it holds one (the
// program's own behaviour, unchanged), else the folder ORBIT_DATA names,
// else a copy of the installed data set that is the user's own, under the
// XDG data directory ($XDG_DATA_HOME/orbit, ~/.local/share/orbit), made on
// first run from the installed one and kept up to date with it, so the
// menus' choices (VMS.CFG, SNDSETUP.CFG) have somewhere to live.
#pragma once
#include <string>

// True when the folder holds a data set the program can run in.
bool DataHome_IsDataSet(const std::string& dir);
// The data set installed beside the program: <bin>/../share/orbit of the
// running executable, or (with configured) the folder the build was
// configured to install to. "" when there is none.
std::string DataHome_Installed(bool configured = true);
// The folder to run in; "" with a one-line reason in *why when there is
// none. May copy the installed data set into the user's folder.
std::string DataHome_Find(std::string* why);
