// The greets and crash parts, and the whole show.
#include <gtest/gtest.h>
