// The flat, Gouraud and textured fillers.
#include <gtest/gtest.h>
