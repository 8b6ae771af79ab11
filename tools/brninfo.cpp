// brninfo.cpp -- orbit-brninfo FILE: loads a scene file the way the demo does
// and prints what came of it as one JSON object (meshes with their materials,
// omni lights, the camera, the hierarchy order), so an exported scene can be
// checked from the shell. Bad files give the loader's messages and codes.
#include <libgen.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/BRN/BRN.h"
#include "engine/Math/Math.h"
#include "platform/machine.h"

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

const char* NameOf(const Scene& sc, const void* data) {
  for (_Object_* n = sc.Objects; n; n = n->Next) {
    if (n->Data == data) return n->Name;
  }
  return nullptr;
}

const char* ParentName(const Scene& sc, const void* data) {
  for (_Object_* n = sc.Objects; n; n = n->Next) {
    if (n->Data == data) return n->Parent ? n->Parent->Name : nullptr;
  }
  return nullptr;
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
  Material* nextMat = MatLib;
  size_t meshIndex = 0;
  std::printf("{\"start\":");
  Num(sc.StartFrame);
  std::printf(",\"end\":");
  Num(sc.EndFrame);
  std::printf(",\"meshes\":[");
  for (_TriMesh_* m = sc.TriMeshes; m; m = m->Next) {
    std::printf("%s{\"name\":", m == sc.TriMeshes ? "" : ",");
    Str(NameOf(sc, m));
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
    Str(ParentName(sc, m));
    std::printf("}");
  }
  std::printf("],\"omnis\":[");
  for (_Omni_* o = sc.Omnies; o; o = o->Next) {
    std::printf("%s{\"name\":", o == sc.Omnies ? "" : ",");
    Str(NameOf(sc, o));
    std::printf(",\"rgb\":[%d,%d,%d],\"keys\":%u}", int(o->R), int(o->G), int(o->B), o->PosTrack.NumKeys);
  }
  const _Camera_* cam = sc.Cameras;
  std::printf("],\"camera\":{\"target\":");
  const char* target = nullptr;
  if (cam && !(cam->Flags & 1)) {
    for (_TriMesh_* m = sc.TriMeshes; m; m = m->Next) {
      if (m->PosTrack.Keys == cam->TgtTrack.Keys) target = NameOf(sc, m);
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

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orbit-brninfo FILE\n");
    return 2;
  }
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
