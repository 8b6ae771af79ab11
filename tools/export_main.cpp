// export_main.cpp -- orbit-export: a .BRN scene as the engine loads it, in
// a format other tools open (glTF 2 binary or text, OBJ, COLLADA), through
// assimp's exporters. The work is in tools/scene_io/.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/cli.h"
#include "tools/scene_io/scene_io.h"

namespace {
const char kUsage[] =
    "usage: orbit-export [options] IN.BRN OUT.(glb|gltf|obj|dae)\n"
    "  --data DIR  the data set whose Textures/ the scene's textures are in\n"
    "              (default: the scene folder's parent, as in the data set)\n"
    "  --quiet     print only errors\n"
    "  --help, --version\n"
    "  .glb and .gltf hold their textures; .obj and .dae get them as OUT_NAME.png beside them.\n"
    "exit codes: 0 done; 2 wrong options or an unknown output extension; 3 the scene cannot be read or\n"
    "  loaded; 6 an output cannot be written. Nothing is written unless the code is 0.\n";

const Cli kCli = {"orbit-export", kUsage, ORBIT_VERSION};
}  // namespace

int main(int argc, char** argv) {
  ExportOptions o;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (Cli_Informs(kCli, a)) return 0;
    if (a == "--quiet") {
      o.quiet = true;
      continue;
    }
    if (a == "--data") {
      if (i + 1 >= argc || !*argv[i + 1]) Cli_Usage(kCli, "--data needs a value");
      o.data = argv[++i];
      continue;
    }
    if (a.size() > 1 && a[0] == '-') Cli_Usage(kCli, "unknown option " + a);
    files.push_back(a);
  }
  Cli_InOut(kCli, files, &o.in, &o.out);
  return Export_Run(o);
}
