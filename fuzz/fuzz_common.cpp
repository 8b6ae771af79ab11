// fuzz_common.cpp -- the shared machinery of the fuzz targets and the replay.
#include "fuzz/fuzz_common.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/Scene/Scene.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {
std::string g_dir;
void (*g_fn)(void*) = nullptr;
void* g_arg = nullptr;
int Trampoline() {
  g_fn(g_arg);
  return 0;
}

// The data directory goes when the process ends: a fuzzing run starts
// hundreds of processes, each with its own.
void RemoveDataDir() {
  nftw(g_dir.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return remove(path); }, 16,
       FTW_DEPTH | FTW_PHYS);
}

void FreeTrack(KeyTrack* t) {
  std::free(t->Keys);
  t->Keys = nullptr;
}
}  // namespace

const std::string& Fuzz_DataDir() {
  if (g_dir.empty()) {
    // Every input is written to a file the engine then opens: on a disk
    // the writes wait for write-back and cost more than the parsing, so the
    // files live in memory where the system has a memory file system.
    struct stat shm;
    std::string base = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0
                           ? "/dev/shm"
                           : "/tmp";
    std::string tmpl = base + "/orbit-fuzz-XXXXXX";
    const char* made = mkdtemp(tmpl.data());
    if (!made) std::abort();
    g_dir = made;
    std::atexit(RemoveDataDir);
    MachineConfig cfg;
    cfg.headless = true;
    cfg.dataRoot = g_dir;
    cfg.echoConsole = false;  // millions of "damaged" messages help no one
    Machine_Init(cfg);
  }
  return g_dir;
}

void Fuzz_WriteFile(const char* dosName, const uint8_t* data, size_t size) {
  std::string path = Fuzz_DataDir() + "/";
  for (const char* c = dosName; *c; ++c) {
    path += *c == '\\' ? '/' : *c;
    if (path.back() == '/') mkdir(path.c_str(), 0755);  // Scenes/, Textures/
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

int Fuzz_Guest(void (*fn)(void*), void* arg) {
  Fuzz_DataDir();
  g_fn = fn;
  g_arg = arg;
  int code = Machine_RunGuest(Trampoline);
  dos_fcloseall();  // a reader that ended the program leaves its file open
  return code;
}

void Fuzz_FreeScene(Scene* sc) {
  for (_TriMesh_* m = sc->TriMeshes; m;) {
    _TriMesh_* next = m->Next;
    std::free(m->Verts);
    std::free(m->Faces);
    FreeTrack(&m->PosTrack);
    FreeTrack(&m->RotTrack);
    FreeTrack(&m->ScaleTrack);
    std::free(m);
    m = next;
  }
  for (_Omni_* o = sc->Omnies; o;) {
    _Omni_* next = o->Next;
    FreeTrack(&o->PosTrack);
    FreeTrack(&o->IntTrack);
    FreeTrack(&o->RangeTrack);
    std::free(o);
    o = next;
  }
  for (_Camera_* c = sc->Cameras; c;) {
    _Camera_* next = c->Next;
    FreeTrack(&c->PosTrack);
    FreeTrack(&c->RollTrack);
    FreeTrack(&c->FOVTrack);
    if (c->Flags & 1) FreeTrack(&c->TgtTrack);  // with a target it shares the mesh's keys
    std::free(c);
    c = next;
  }
  for (_Object_* n = sc->Objects; n;) {
    _Object_* next = n->Next;
    if (n->Type == Obj_TypeMesh) std::free(n->Name);  // light nodes point at the image's names
    std::free(n);
    n = next;
  }
  for (Material* m = MatLib; m;) {
    Material* next = m->Next;
    if (m->Txtr) {
      // Textures are shared by the materials of one file name: freed once.
      for (Material* o = next; o; o = o->Next) {
        if (o->Txtr == m->Txtr) o->Txtr = nullptr;
      }
      std::free(m->Txtr->Data);
      if (m->Txtr->Pal != sc->Pal) std::free(m->Txtr->Pal);  // the scene's palette goes last
      std::free(m->Txtr->FileName);
      std::free(m->Txtr);
    }
    std::free(m->Name);
    std::free(m);
    m = next;
  }
  MatLib = nullptr;
  std::free(sc->Pal);
  *sc = Scene{};
}

int Fuzz_Run(const char* target, const uint8_t* data, size_t size) {
  size_t n = 0;
  const FuzzTarget* t = Fuzz_Targets(&n);
  for (size_t i = 0; i < n; ++i) {
    if (std::strcmp(t[i].name, target) == 0) return t[i].run(data, size);
  }
  return -1;
}
