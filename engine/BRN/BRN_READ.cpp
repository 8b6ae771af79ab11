// BRN_READ.cpp -- the Brine reader: the file byte by byte into its image.
// A scene file is outside input: every count is checked against the bytes
// left before anything is allocated for it, strings end within 255
// characters, and a file that ends inside a chunk is reported, not read past.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/BRN/BRN.h"
#include "platform/dos.h"

FILE* BRN = nullptr;
uint8_t ReadObjectNames = 0, ReadMaterialNames = 0, ReadLightNames = 0;

namespace {
const char* g_name = "";
long g_size = 0;
// The image being read. Every record is linked into it before its fields are
// read and every count is stored only once its array exists, so a damaged
// file can free what was read so far before the program ends.
BrnScene* g_image = nullptr;

void FreeImage(BrnScene* s);

[[noreturn]] void Damaged(const char* what) {
  std::printf("Error! Brine file \"%s\" is damaged: %s!\n", g_name, what);
  if (BRN) dos_fclose(BRN);
  BRN = nullptr;
  BrnScene* s = g_image;
  g_image = nullptr;
  FreeImage(s);
  dos_exit(1);
}

long Left() { return g_size - std::ftell(BRN); }

void Bytes(void* p, size_t n) {
  if (n && std::fread(p, 1, n, BRN) != n) Damaged("it ends inside a chunk");
}

uint8_t U8() {
  uint8_t v;
  Bytes(&v, 1);
  return v;
}
uint16_t U16() {
  uint8_t b[2];
  Bytes(b, 2);
  return uint16_t(b[0] | b[1] << 8);
}
uint32_t U32() {
  uint8_t b[4];
  Bytes(b, 4);
  return uint32_t(b[0] | b[1] << 8 | b[2] << 16) | uint32_t(b[3]) << 24;
}
float F32() {
  uint32_t u = U32();
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// n records of `each` bytes must still be in the file. Divided rather than
// multiplied: a 32-bit count times a record size built from another 32-bit
// count can pass 2^64 and wrap to a small product.
void Need(uint64_t n, uint64_t each) {
  long left = Left();
  uint64_t have = left > 0 ? uint64_t(left) : 0;
  if (each != 0 && n > have / each) Damaged("a count promises more data than the file holds");
}

template <typename T>
T* Alloc(uint64_t n) {
  return static_cast<T*>(std::calloc(n ? size_t(n) : 1, sizeof(T)));
}

char* ReadString() {
  char buf[256];
  size_t n = 0;
  for (;;) {
    uint8_t c = U8();
    if (c == 0) break;
    if (n == 255) Damaged("a string runs past 255 characters");
    buf[n++] = char(c);
  }
  char* s = static_cast<char*>(std::malloc(n + 1));
  std::memcpy(s, buf, n);
  s[n] = 0;
  return s;
}

void ReadEnvelope(BrnEnv* e) {
  const uint32_t keys = U32();
  e->Channels = U32();
  e->Flags = U32();
  // Every key is its channel values and five words (at most 2^34 + 20 bytes,
  // so the record size itself cannot wrap).
  Need(keys, (uint64_t(e->Channels) + 5) * 4);
  e->Keys = Alloc<BrnEnvKey>(keys);
  e->NumKeys = keys;
  for (uint32_t k = 0; k < e->NumKeys; ++k) {
    BrnEnvKey& key = e->Keys[k];
    key.Values = Alloc<float>(e->Channels);
    for (uint32_t c = 0; c < e->Channels; ++c) key.Values[c] = F32();
    key.Frame = F32();
    key.Unused = U32();
    key.Tension = F32();
    key.Continuity = F32();
    key.Bias = F32();
  }
}

void ReadKeys(uint32_t* count, BrnKeyFrame** keys) {
  const uint32_t n = U32();
  Need(n, 56);
  *keys = Alloc<BrnKeyFrame>(n);
  *count = n;
  for (uint32_t i = 0; i < *count; ++i) {
    float v[14];
    for (float& f : v) f = F32();
    BrnKeyFrame& k = (*keys)[i];
    k = BrnKeyFrame{{v[0], v[1], v[2]}, v[3], v[4], v[5], {v[6], v[7], v[8]}, v[9], v[10], v[11], v[12], v[13]};
  }
}

void ReadMaterial(BrnMat* m) {
  m->Name = ReadMaterialNames == 'M' ? ReadString() : nullptr;
  m->R = U8();
  m->G = U8();
  m->B = U8();
  m->ShadeFlags = U16();
  m->Unused1 = U32();
  m->SurfaceA = F32();
  m->SurfaceB = F32();
  m->Unused2 = U32();
  m->Transparency = F32();
  m->Unused3 = U16();
  m->Unused4 = U16();
  m->Text1 = ReadString();
  for (uint32_t& u : m->Unused5) u = U32();
  m->Projection = ReadString();
  for (char*& t : m->Text2) t = ReadString();
  m->TextureName = ReadString();
  m->TexFlags = U16();
  for (float& f : m->TexSize) f = F32();
  for (float& f : m->TexCentre) f = F32();
  for (float& f : m->Unused6) f = F32();
  for (float& f : m->Unused7) f = F32();
  m->Text3 = ReadString();
  for (uint16_t& u : m->Unused8) u = U16();
  for (uint32_t& u : m->Unused9) u = U32();
  U32();  // two words read and dropped
  U32();
}

void ReadObject(BrnObj* o) {
  o->Name = ReadObjectNames == 'O' ? ReadString() : nullptr;
  o->Flags = U32();
  const uint32_t mats = U32();
  Need(mats, 126);  // the smallest material record: empty strings, no name
  o->Mats = Alloc<BrnMat>(mats);
  o->NumMats = mats;
  for (uint32_t i = 0; i < o->NumMats; ++i) ReadMaterial(&o->Mats[i]);
  o->NumVerts = U32();
  Need(o->NumVerts, 12);
  o->Verts = Alloc<float>(uint64_t(o->NumVerts) * 3);
  for (uint64_t i = 0; i < uint64_t(o->NumVerts) * 3; ++i) o->Verts[i] = F32();
  const uint32_t faces = U32();
  Need(faces, 4);
  o->Faces = Alloc<BrnFace>(faces);
  o->NumFaces = faces;
  for (uint32_t i = 0; i < o->NumFaces; ++i) {
    BrnFace& f = o->Faces[i];
    f.NumCorners = U16();
    Need(f.NumCorners, 2);
    f.Corners = Alloc<uint16_t>(f.NumCorners);
    for (uint16_t c = 0; c < f.NumCorners; ++c) f.Corners[c] = U16();
    f.Material = U16();
  }
  ReadKeys(&o->NumKeys, &o->Keys);
  if (o->Flags & 1) o->Parent = U32();
  if (o->Flags & 2) {
    for (float& f : o->Pivot) f = F32();
  }
  if (o->Flags & 4) ReadEnvelope(&o->Env);
}

void ReadLight(BrnLgt* l) {
  l->Name = ReadLightNames == 'L' ? ReadString() : nullptr;
  l->Flags = U32();
  ReadKeys(&l->NumKeys, &l->Keys);
  l->R = U8();
  l->G = U8();
  l->B = U8();
  ReadEnvelope(&l->Intensity);
  if (l->Flags & 1) l->Parent = U32();
  if (l->Flags & 2) l->Unused = U32();
  if (l->Flags & 4) ReadEnvelope(&l->Env4);
  if (l->Flags & 8) ReadEnvelope(&l->Env8);
  if (l->Flags & 0x10) ReadEnvelope(&l->Range);
}

void ReadCamera(BrnCamera* c) {
  c->Flags = U32();
  ReadKeys(&c->NumKeys, &c->Keys);
  ReadEnvelope(&c->Env);
  if (c->Flags & 1) c->Unused = U32();
  if (c->Flags & 2) c->Target = U32();
}

void FreeEnv(BrnEnv* e) {
  for (uint32_t k = 0; k < e->NumKeys; ++k) std::free(e->Keys[k].Values);
  std::free(e->Keys);
  e->Keys = nullptr;
  e->NumKeys = 0;
}

void FreeCamera(BrnCamera* c) {
  if (!c) return;
  std::free(c->Keys);
  FreeEnv(&c->Env);
  std::free(c);
}

// A damaged file's image: nothing was converted, so the names the converter
// would have taken over go too.
void FreeImage(BrnScene* s) {
  if (!s) return;
  for (BrnObj* o = s->Objects; o; o = o->Next) {
    for (uint32_t i = 0; i < o->NumMats; ++i) std::free(o->Mats[i].Name);
  }
  for (BrnLgt* l = s->Lights; l; l = l->Next) std::free(l->Name);
  Delete_Scene(s);
}
}  // namespace

BrnScene* ReadBRN(const char* name) {
  g_name = name;
  BRN = dos_fopen(name, "rb");
  if (!BRN) {
    std::printf("Error! Unable to open Brine file\"%s\"!\n", name);
    dos_exit(1);
  }
  std::fseek(BRN, 0, SEEK_END);
  g_size = std::ftell(BRN);
  std::fseek(BRN, 0, SEEK_SET);

  char id[8] = {};
  size_t got = std::fread(id, 1, 7, BRN);
  if (got != 7 || std::memcmp(id, "Brine3D", 7) != 0) {
    // What the file holds instead, as text: bytes that are not printable
    // shown as \xNN, never sent raw to the screen.
    std::string shown;
    for (size_t i = 0; i < got; ++i) {
      const unsigned char c = static_cast<unsigned char>(id[i]);
      if (c >= 0x20 && c < 0x7F && c != '\\') {
        shown += char(c);
      } else {
        char esc[5];
        std::snprintf(esc, sizeof esc, "\\x%02X", c);
        shown += esc;
      }
    }
    std::printf("Error! Incorrect ID! (%s)\n", shown.c_str());
    dos_fclose(BRN);
    BRN = nullptr;
    dos_exit(1);
  }
  float version = F32();
  if (version != BrnVersion) {
    std::printf("Error! Saving and loading version of file is incompatible!(%f/%f)\n", double(version),
                double(BrnVersion));
    dos_fclose(BRN);
    BRN = nullptr;
    dos_exit(1);
  }
  BrnScene* s = Alloc<BrnScene>(1);
  g_image = s;
  s->FirstFrame = U32();
  s->LastFrame = U32();
  s->Unused1 = U32();
  s->Unused2 = U32();
  ReadEnvelope(&s->Env1);
  ReadEnvelope(&s->Env2);
  Bytes(s->NameSwitches, 3);
  ReadObjectNames = s->NameSwitches[0];
  ReadMaterialNames = s->NameSwitches[1];
  ReadLightNames = s->NameSwitches[2];

  BrnObj** lastObj = &s->Objects;
  BrnLgt** lastLgt = &s->Lights;
  for (;;) {
    uint8_t t[2];
    if (std::fread(t, 1, 2, BRN) != 2) break;  // the end of the file
    uint16_t tag = uint16_t(t[0] | t[1] << 8);
    if (tag == 0x1000) {
      *lastObj = Alloc<BrnObj>(1);
      ReadObject(*lastObj);
      lastObj = &(*lastObj)->Next;
    } else if (tag == 0x2000) {
      *lastLgt = Alloc<BrnLgt>(1);
      ReadLight(*lastLgt);
      lastLgt = &(*lastLgt)->Next;
    } else if (tag == 0x3000) {
      FreeCamera(s->Camera);  // the last camera chunk wins
      s->Camera = Alloc<BrnCamera>(1);
      ReadCamera(s->Camera);
    }
    // Any other tag carries no body: the next two bytes are a tag again.
  }
  dos_fclose(BRN);
  BRN = nullptr;
  g_image = nullptr;
  return s;
}

void Delete_Scene(BrnScene* s) {
  if (!s) return;
  FreeEnv(&s->Env1);
  FreeEnv(&s->Env2);
  for (BrnObj* o = s->Objects; o;) {
    BrnObj* next = o->Next;
    for (uint32_t i = 0; i < o->NumMats; ++i) {
      BrnMat& m = o->Mats[i];
      // Material names move into the engine's materials; the other texts go.
      std::free(m.Text1);
      std::free(m.Projection);
      for (char* t : m.Text2) std::free(t);
      std::free(m.TextureName);
      std::free(m.Text3);
    }
    std::free(o->Mats);
    std::free(o->Verts);
    for (uint32_t i = 0; i < o->NumFaces; ++i) std::free(o->Faces[i].Corners);
    std::free(o->Faces);
    std::free(o->Keys);
    FreeEnv(&o->Env);
    std::free(o->Name);
    std::free(o);
    o = next;
  }
  for (BrnLgt* l = s->Lights; l;) {
    BrnLgt* next = l->Next;
    // The name stays: converted omni lights point at it.
    std::free(l->Keys);
    FreeEnv(&l->Intensity);
    FreeEnv(&l->Env4);
    FreeEnv(&l->Env8);
    FreeEnv(&l->Range);
    std::free(l);
    l = next;
  }
  FreeCamera(s->Camera);
  std::free(s);
}
