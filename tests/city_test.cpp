// The city part.
#include <gtest/gtest.h>
