// brninfo.cpp -- orbit-brninfo FILE: loads a scene file the way the demo does
// and prints what came of it as one JSON object (meshes with their materials,
// omni lights, the camera, the hierarchy order), so an exported scene can be
// checked from the shell. Bad files give the loader's messages and codes.
#include <libgen.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/BRN/BRN.h"
#include "engine/Math/Math.h"
#include "platform/machine.h"
#include "tools/cli.h"

namespace {
std::string g_name;

void Str(const char* s) {
  if (!s) {
    std::printf("null");
    return;
  }
  std::putchar('"');
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
    if (*p == '"' || *p == '\\') {
      std::printf("\\%c", *p);
    } else if (*p < 0x20 || *p >= 0x7F) {
      std::printf("\\u%04x", *p);
    } else {
      std::putchar(*p);
    }
  }
  std::putchar('"');
}

void Num(float f) { std::printf("%.9g", double(f)); }

// The hierarchy node of every mesh and light, found once: a walk of the
// node list per mesh would make a scene of many meshes take quadratic time.
std::unordered_map<const void*, const _Object_*> NodesByData(const Scene& sc) {
  std::unordered_map<const void*, const _Object_*> nodes;
  for (_Object_* n = sc.Objects; n; n = n->Next) nodes.emplace(n->Data, n);
  return nodes;
}

const char* NameOf(const std::unordered_map<const void*, const _Object_*>& nodes, const void* data) {
  auto it = nodes.find(data);
  return it == nodes.end() ? nullptr : it->second->Name;
}

const char* ParentName(const std::unordered_map<const void*, const _Object_*>& nodes, const void* data) {
  auto it = nodes.find(data);
  return it == nodes.end() || !it->second->Parent ? nullptr : it->second->Parent->Name;
}

int Inspect() {
  Init_Identities();
  // The file's own material counts, to list each mesh's materials in order
  // (the material list holds them object after object).
  std::vector<uint32_t> matCounts;
  BrnScene* image = ReadBRN(g_name.c_str());
  for (BrnObj* o = image->Objects; o; o = o->Next) matCounts.push_back(o->NumMats);
  for (BrnObj* o = image->Objects; o; o = o->Next) {
    for (uint32_t i = 0; i < o->NumMats; ++i) std::free(o->Mats[i].Name);
  }
  for (BrnLgt* l = image->Lights; l; l = l->Next) std::free(l->Name);
  Delete_Scene(image);
  Scene sc{};
  std::fflush(stdout);
  if (!LoadBRN(&sc, g_name.c_str())) return 1;
  const auto nodes = NodesByData(sc);
  Material* nextMat = MatLib;
  size_t meshIndex = 0;
  std::printf("{\"start\":");
  Num(sc.StartFrame);
  std::printf(",\"end\":");
  Num(sc.EndFrame);
  std::printf(",\"meshes\":[");
  for (_TriMesh_* m = sc.TriMeshes; m; m = m->Next) {
    std::printf("%s{\"name\":", m == sc.TriMeshes ? "" : ",");
    Str(NameOf(nodes, m));
    std::printf(",\"verts\":%u,\"faces\":%u,\"materials\":[", m->VNum, m->FNum);
    std::vector<Material*> mats;
    for (uint32_t i = 0; i < matCounts[meshIndex] && nextMat; ++i, nextMat = nextMat->Next) mats.push_back(nextMat);
    ++meshIndex;
    for (size_t i = 0; i < mats.size(); ++i) {
      Material* x = mats[i];
      std::printf("%s{\"name\":", i ? "," : "");
      Str(x->Name);
      std::printf(",\"rgb\":[%d,%d,%d],\"flags\":%u,\"texture\":", int(x->R), int(x->G), int(x->B), x->Flags);
      Str(x->Txtr ? x->Txtr->FileName : nullptr);
      std::printf("}");
    }
    std::printf("],\"keys\":%u,\"parent\":", m->PosTrack.NumKeys);
    Str(ParentName(nodes, m));
    std::printf("}");
  }
  std::printf("],\"omnis\":[");
  for (_Omni_* o = sc.Omnies; o; o = o->Next) {
    std::printf("%s{\"name\":", o == sc.Omnies ? "" : ",");
    Str(NameOf(nodes, o));
    std::printf(",\"rgb\":[%d,%d,%d],\"keys\":%u}", int(o->R), int(o->G), int(o->B), o->PosTrack.NumKeys);
  }
  const _Camera_* cam = sc.Cameras;
  std::printf("],\"camera\":{\"target\":");
  const char* target = nullptr;
  if (cam && !(cam->Flags & 1)) {
    for (_TriMesh_* m = sc.TriMeshes; m; m = m->Next) {
      if (m->PosTrack.Keys == cam->TgtTrack.Keys) target = NameOf(nodes, m);
    }
  }
  Str(target);
  std::printf(",\"keys\":%u},\"order\":[", cam ? cam->PosTrack.NumKeys : 0);
  for (_Object_* n = sc.Objects; n; n = n->Next) {
    if (n != sc.Objects) std::putchar(',');
    Str(n->Name);
  }
  std::printf("]}\n");
  return 0;
}
}  // namespace

void Usage(FILE* to) {
  std::fprintf(to,
               "Usage: orbit-brninfo FILE\n"
               "Loads a .BRN scene as the demo does and prints its meshes, materials, lights,\n"
               "camera and hierarchy order as one JSON object.\n"
               "  --help     this text;  --version  the program's version\n"
               "Exit status: 0; 1 a scene that cannot be read or is of the wrong version; 200 a\n"
               "polygon without material; 2 wrong arguments.\n");
}

int main(int argc, char** argv) {
  if (argc == 2 && Cli_IsInfoOption(argv[1])) return Cli_Answer(argv[1], "orbit-brninfo", Usage);
  if (argc != 2) return Cli_UsageError("orbit-brninfo", Usage, argc < 2 ? "missing FILE" : "too many arguments");
  if (argv[1][0] == '-' && argv[1][1]) return Cli_UsageError("orbit-brninfo", Usage, std::string("unknown option ") + argv[1]);
  // Scene files name their textures below the data folder: the scene's own
  // folder's parent, as in the data set (Scenes/ beside Textures/).
  char* real = realpath(argv[1], nullptr);
  if (!real) {
    std::printf("Error! Unable to open Brine file\"%s\"!\n", argv[1]);
    return 1;
  }
  std::string path = real, dir = real, base = real;
  std::free(real);
  std::string folder = dirname(dir.data()), file = basename(base.data());
  std::string parent = folder, sub = folder;
  MachineConfig cfg;
  cfg.headless = true;
  if (folder == "/") {
    cfg.dataRoot = "/";
    g_name = file;
  } else {
    cfg.dataRoot = dirname(parent.data());
    g_name = std::string(basename(sub.data())) + "/" + file;
  }
  Machine_Init(cfg);
  return Machine_RunGuest(Inspect);
}
