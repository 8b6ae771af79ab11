// content_main.cpp -- orbit-content OUTDIR: generates the demo's whole data
// set into OUTDIR.
#include <cstdio>
#include <string>

#include "content/data_set.h"
#include "tools/cli.h"

namespace {
constexpr const char* kName = "orbit-content";

void Usage(FILE* to) {
  std::fprintf(to,
               "Usage: orbit-content OUTDIR\n"
               "Generates the demo's whole data set into OUTDIR (made when missing): the font,\n"
               "the textures, the scenes, the soundtrack's archive and the default VMS.CFG. The\n"
               "same bytes on every run.\n"
               "  --help     this text;  --version  the program's version\n"
               "Exit status: 0; 1 a file that could not be written; 2 wrong arguments.\n");
}
}  // namespace

int main(int argc, char** argv) {
  // An info option is answered only as the sole argument; "--help OUTDIR" has three arguments and
  // gets "too many arguments" below.
  if (argc == 2 && Cli_IsInfoOption(argv[1])) return Cli_Answer(argv[1], kName, Usage);
  if (argc != 2) return Cli_UsageError(kName, Usage, argc < 2 ? "missing OUTDIR" : "too many arguments");
  // A leading dash is read as a mistyped option, not a folder name, so "-x" is a usage error
  // rather than a folder made by that name.
  if (argv[1][0] == '-') return Cli_UsageError(kName, Usage, std::string("unknown option ") + argv[1]);
  // Exit status 1 when the data set could not be fully written, as the usage text states.
  return Content_WriteDataSet(argv[1]) ? 0 : 1;
}
