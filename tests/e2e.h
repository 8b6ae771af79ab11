// e2e.h -- end-to-end test helpers: the build's generated data set and its
// programs. Only tests labelled e2e link them; their targets depend on the
// data set and on the programs they run, so the unit tests build neither.
#pragma once
#include <string>

// The build's generated data set and build tree (the programs are in it).
std::string DataDir();
std::string BuildDir();
// A private copy of a freshly generated data set (runs write VMS.CFG and the
// log); empty when it could not be made.
std::string CopyOfData();
// The build's scenes and textures copied into dir (a machine's folder).
bool CopyScenesAndTextures(const std::string& dir);
