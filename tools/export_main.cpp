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
    "Usage: orbit-export [options] IN.BRN OUT.(glb|gltf|obj|dae)\n"
    "  --data DIR  the data set whose Textures/ the scene's textures are in\n"
    "              (default: the scene folder's parent, as in the data set)\n"
    "  --quiet     print only errors\n"
    "  --help, --version\n"
    "  .glb and .gltf hold their textures; .obj and .dae get them as OUT_NAME.png beside them.\n"
    "exit codes: 0 done; 2 wrong options or an unknown output extension; 3 the scene cannot be read or\n"
    "  loaded; 4 its objects over its frames are more than 5 million poses; 74 an output cannot be\n"
    "  written. Nothing is written unless the code is 0.\n";

constexpr const char* kName = "orbit-export";
void Usage(FILE* to) { std::fputs(kUsage, to); }
}  // namespace

int main(int argc, char** argv) {
  ExportOptions o;
  std::vector<std::string> files;
  // Options and file names may be mixed in any order; each non-option is only collected here, and
  // Cli_InOut judges how many there are.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An info option answers at once, so arguments after it are never checked; an unknown option
    // before it still ends the run with exit status 2.
    if (Cli_IsInfoOption(argv[i])) return Cli_Answer(argv[i], kName, Usage);
    if (a == "--quiet") {
      o.quiet = true;
      continue;
    }
    if (a == "--data") {
      // An empty value is refused like a missing one, so `--data ""` is a usage error.
      if (i + 1 >= argc || !*argv[i + 1]) return Cli_UsageError(kName, Usage, "--data needs a value");
      o.data = argv[++i];
      continue;
    }
    // The size test lets a lone "-" through as a file name rather than an option.
    if (a.size() > 1 && a[0] == '-') return Cli_UsageError(kName, Usage, "unknown option " + a);
    files.push_back(a);
  }
  // A nonzero code from Cli_InOut becomes the exit status; zero lets the export run.
  if (int code = Cli_InOut(kName, Usage, files, &o.in, &o.out)) return code;
  return Export_Run(o);
}
