// The clipper.
#include <gtest/gtest.h>
