// Preprocessing, animation, transform, lighting, sort and dispatch, cameras.
#include <gtest/gtest.h>
