// data_set.h -- the demo's data set, generated.
#pragma once
#include <string>

// Writes the whole data set into the folder `out` (made when missing):
// Fonts/, Textures/, Scenes/, Music/ and the default VMS.CFG. False, after
// a line on standard error naming the file, when anything could not be
// written.
bool Content_WriteDataSet(const std::string& out);
