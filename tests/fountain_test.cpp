// The fountain part and its effects.
#include <gtest/gtest.h>
