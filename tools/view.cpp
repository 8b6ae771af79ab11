// view.cpp -- orbit-view: looks at a scene file.
#include <cstdio>

int main() {
  std::fprintf(stderr, "orbit-view: not built yet\n");
  return 2;
}
