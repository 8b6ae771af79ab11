// The flare and particle scalers, and the filler selection.
#include <gtest/gtest.h>
