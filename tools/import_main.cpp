// import_main.cpp -- orbit-import: a scene from any file assimp reads
// (glTF 2, OBJ, COLLADA, 3DS, FBX, ...) as a .BRN scene file with its
// textures. The work is in tools/scene_io/.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/cli.h"
#include "tools/scene_io/scene_io.h"

namespace {
const char kUsage[] =
    "Usage: orbit-import [options] IN OUT.BRN\n"
    "  IN is any scene file assimp reads (.glb .gltf .obj .dae .3ds .fbx .ply .stl ...).\n"
    "  --textures DIR  where the converted textures go (default: Textures/ beside OUT)\n"
    "  --scale S       multiply every length by S (default 1)\n"
    "  --fps N         keys per second of the file's animation (default: the file's own rate, else 30)\n"
    "  --camera NAME   the camera to use (default: the file's first; none: one placed before the scene)\n"
    "  --frames A:B    the frames to sample (default: 0 to the end of the first animation)\n"
    "  --bake          a texture no projection reproduces becomes a few face colours\n"
    "  --quiet         print only errors\n"
    "  --help, --version\n"
    "exit codes: 0 done; 2 wrong options; 3 the input cannot be read or is no scene; 4 no mesh with faces,\n"
    "  or over the file format's limits; 5 a texture cannot be read or converted; 74 an output cannot be written.\n"
    "  Nothing is written unless the code is 0.\n";

// The whole string must be one finite number: empty text, trailing text such as "2x", inf and nan
// all return false. "1.5" yields 1.5f, the double narrowed to float.
bool Number(const char* s, float* out) {
  char* end;
  double v = std::strtod(s, &end);
  if (!*s || *end || !std::isfinite(v)) return false;
  *out = float(v);
  return true;
}
constexpr const char* kName = "orbit-import";
void Usage(FILE* to) { std::fputs(kUsage, to); }
}  // namespace

int main(int argc, char** argv) {
  ImportOptions o;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (Cli_IsInfoOption(argv[i])) return Cli_Answer(argv[i], kName, Usage);
    // The two flags take no value; the conditional chooses which field is set.
    if (a == "--bake" || a == "--quiet") {
      (a == "--bake" ? o.bake : o.quiet) = true;
      continue;
    }
    // Any other argument that starts with a dash must be one of the five options that take a
    // value; a lone "-" passes through as a file name.
    if (a.size() > 1 && a[0] == '-') {
      if (a != "--textures" && a != "--scale" && a != "--fps" && a != "--camera" && a != "--frames") {
        return Cli_UsageError(kName, Usage, "unknown option " + a);
      }
      // The option was the last argument, so it has no value.
      if (i + 1 >= argc) return Cli_UsageError(kName, Usage, a + " needs a value");
      const char* v = argv[++i];
      bool ok = true;
      if (a == "--textures") {
        o.textures = v;
        // An empty textures folder is refused.
        ok = *v != 0;
      } else if (a == "--scale") {
        ok = Number(v, &o.scale) && o.scale > 0;
      } else if (a == "--fps") {
        // The rate must lie in (0, 1000]; "0" and "1001" are both rejected.
        ok = Number(v, &o.fps) && o.fps > 0 && o.fps <= 1000;
      } else if (a == "--camera") {
        // Any camera name is accepted as given, with no check here.
        o.camera = v;
      } else {
        char tail;
        // The trailing %c catches extra text: "0:10" fills two fields and passes, "0:10x" fills
        // three and is refused. The span may be at most 1000000 frames, and the first frame cannot
        // be negative or after the last.
        ok = std::sscanf(v, "%d:%d%c", &o.firstFrame, &o.lastFrame, &tail) == 2 && o.firstFrame >= 0 &&
             o.lastFrame >= o.firstFrame && o.lastFrame - o.firstFrame <= 1000000;
        o.haveFrames = true;
      }
      if (!ok) return Cli_UsageError(kName, Usage, "bad value '" + std::string(v) + "' for " + a);
      continue;
    }
    files.push_back(a);
  }
  if (int code = Cli_InOut(kName, Usage, files, &o.in, &o.out)) return code;
  return Import_Run(o);
}
