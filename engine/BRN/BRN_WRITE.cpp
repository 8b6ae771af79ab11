// BRN_WRITE.cpp -- the Brine writer and the authoring API over it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/BRN/BRN_Author.h"

namespace {
// Turns a Brine scene image into the bytes of a Brine file and lets a program build such an image
// in memory. Out collects little-endian words and zero-ended strings, and Write_BRN walks the
// scene in the same field order the reader uses: header, two envelopes, the name switches, then a
// tagged chunk for each object, each light and the camera. Flag bits and the name switches decide
// which optional fields go out. The authoring calls start from Brn_NewScene and grow its arrays
// and lists one element at a time; the box, cylinder, grid and text builders are made only of
// Brn_AddVertex and Brn_AddPolygon calls.
class Out {
 public:
  std::vector<uint8_t> b;
  void U8(uint8_t v) { b.push_back(v); }
  // Low byte first, the order the reader's U16 puts back together.
  void U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    U16(uint16_t(v));
    U16(uint16_t(v >> 16));
  }
  // The float's bits go out unchanged as a 32-bit word, so floats share the integers' byte order.
  void F32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    U32(u);
  }
  // A null pointer is written as an empty string, only its terminator; the reader reads up to that
  // zero byte.
  void Str(const char* s) {
    if (s) b.insert(b.end(), s, s + std::strlen(s));
    U8(0);
  }
};

// Each key is Channels floats and five words, with nothing to mark where it ends. For example, two
// keys on one channel take 12 + 2 * (1 + 5) * 4 = 60 bytes after the header.
void Env(Out& o, const BrnEnv& e) {
  o.U32(e.NumKeys);
  o.U32(e.Channels);
  o.U32(e.Flags);
  for (uint32_t k = 0; k < e.NumKeys; ++k) {
    const BrnEnvKey& key = e.Keys[k];
    for (uint32_t c = 0; c < e.Channels; ++c) o.F32(key.Values[c]);
    o.F32(key.Frame);
    o.U32(key.Unused);
    o.F32(key.Tension);
    o.F32(key.Continuity);
    o.F32(key.Bias);
  }
}

// Fourteen words, 56 bytes per key: the record size the reader checks counts against.
void Keys(Out& o, uint32_t n, const BrnKeyFrame* keys) {
  o.U32(n);
  for (uint32_t i = 0; i < n; ++i) {
    const BrnKeyFrame& k = keys[i];
    for (float f : k.Pos) o.F32(f);
    o.F32(k.Heading);
    o.F32(k.Pitch);
    o.F32(k.Bank);
    for (float f : k.Scale) o.F32(f);
    o.F32(k.Linear);
    o.F32(k.Frame);
    o.F32(k.Tension);
    o.F32(k.Continuity);
    o.F32(k.Bias);
  }
}

// No field carries a length, so this order must match ReadMaterial field for field, including the
// name switch.
void Mat(Out& o, const BrnMat& m, bool names) {
  if (names) o.Str(m.Name);
  o.U8(m.R);
  o.U8(m.G);
  o.U8(m.B);
  o.U16(m.ShadeFlags);
  o.U32(m.Unused1);
  o.F32(m.SurfaceA);
  o.F32(m.SurfaceB);
  o.U32(m.Unused2);
  o.F32(m.Transparency);
  o.U16(m.Unused3);
  o.U16(m.Unused4);
  o.Str(m.Text1);
  for (uint32_t u : m.Unused5) o.U32(u);
  o.Str(m.Projection);
  for (const char* t : m.Text2) o.Str(t);
  o.Str(m.TextureName);
  o.U16(m.TexFlags);
  for (float f : m.TexSize) o.F32(f);
  for (float f : m.TexCentre) o.F32(f);
  for (float f : m.Unused6) o.F32(f);
  for (float f : m.Unused7) o.F32(f);
  o.Str(m.Text3);
  for (uint16_t u : m.Unused8) o.U16(u);
  for (uint32_t u : m.Unused9) o.U32(u);
  o.U32(0);  // two words the reader drops
  o.U32(0);
}

// A null becomes an empty heap string, so every material text can be written and later freed the
// same way.
char* Dup(const char* s) { return strdup(s ? s : ""); }

// Grows to n + 1 elements and zeroes the new one; the caller then raises its count. With p null
// and n 0, realloc acts as a plain allocation.
template <typename T>
T* Grow(T* p, uint32_t n) {
  T* q = static_cast<T*>(std::realloc(p, sizeof(T) * (n + 1)));
  std::memset(&q[n], 0, sizeof(T));
  return q;
}

// Each key's Values is sized by Channels at the time it is added, so Channels must stay fixed once
// keys exist; only channel 0 gets the value and the others stay zero.
void EnvKey(BrnEnv* e, float frame, float value, float t, float c, float b) {
  if (e->Channels == 0) e->Channels = 1;
  e->Keys = Grow(e->Keys, e->NumKeys);
  BrnEnvKey& k = e->Keys[e->NumKeys++];
  k.Values = static_cast<float*>(std::calloc(e->Channels, sizeof(float)));
  k.Values[0] = value;
  k.Frame = frame;
  k.Tension = t;
  k.Continuity = c;
  k.Bias = b;
}

// The linear switch becomes 1.0 or 0.0, and the fields keep the order Keys writes them in.
BrnKeyFrame KeyFrame(const BrnKeyDesc& k) {
  return BrnKeyFrame{{k.pos[0], k.pos[1], k.pos[2]}, k.hpb[0], k.hpb[1], k.hpb[2], {k.scale[0], k.scale[1], k.scale[2]},
                     k.linear ? 1.0f : 0.0f, k.frame, k.tension, k.continuity, k.bias};
}
}  // namespace

// No end marker follows the chunks: the reader stops when it can no longer read a two-byte tag. At
// most one camera chunk goes out.
std::vector<uint8_t> Write_BRN(const BrnScene* s) {
  Out o;
  o.b.insert(o.b.end(), {'B', 'r', 'i', 'n', 'e', '3', 'D'});
  o.F32(BrnVersion);
  o.U32(s->FirstFrame);
  o.U32(s->LastFrame);
  o.U32(s->Unused1);
  o.U32(s->Unused2);
  Env(o, s->Env1);
  Env(o, s->Env2);
  o.b.insert(o.b.end(), s->NameSwitches, s->NameSwitches + 3);
  // The switches are copied as raw bytes, but only exactly 'O', 'M' and 'L' turn names on, the
  // same test the reader makes.
  const bool objNames = s->NameSwitches[0] == 'O', matNames = s->NameSwitches[1] == 'M',
             lgtNames = s->NameSwitches[2] == 'L';
  for (const BrnObj* ob = s->Objects; ob; ob = ob->Next) {
    o.U16(0x1000);
    if (objNames) o.Str(ob->Name);
    o.U32(ob->Flags);
    o.U32(ob->NumMats);
    for (uint32_t i = 0; i < ob->NumMats; ++i) Mat(o, ob->Mats[i], matNames);
    o.U32(ob->NumVerts);
    // Counted in 64 bits so three times a 32-bit vertex count does not wrap.
    for (uint64_t i = 0; i < uint64_t(ob->NumVerts) * 3; ++i) o.F32(ob->Verts[i]);
    o.U32(ob->NumFaces);
    for (uint32_t i = 0; i < ob->NumFaces; ++i) {
      const BrnFace& f = ob->Faces[i];
      o.U16(f.NumCorners);
      for (uint16_t c = 0; c < f.NumCorners; ++c) o.U16(f.Corners[c]);
      o.U16(f.Material);
    }
    Keys(o, ob->NumKeys, ob->Keys);
    // These bits are the ones the reader tests, so a field goes out exactly when the reader
    // expects it.
    if (ob->Flags & 1) o.U32(ob->Parent);
    if (ob->Flags & 2) {
      for (float f : ob->Pivot) o.F32(f);
    }
    if (ob->Flags & 4) Env(o, ob->Env);
  }
  for (const BrnLgt* l = s->Lights; l; l = l->Next) {
    o.U16(0x2000);
    if (lgtNames) o.Str(l->Name);
    o.U32(l->Flags);
    Keys(o, l->NumKeys, l->Keys);
    o.U8(l->R);
    o.U8(l->G);
    o.U8(l->B);
    Env(o, l->Intensity);
    if (l->Flags & 1) o.U32(l->Parent);
    if (l->Flags & 2) o.U32(l->Unused);
    if (l->Flags & 4) Env(o, l->Env4);
    if (l->Flags & 8) Env(o, l->Env8);
    if (l->Flags & 0x10) Env(o, l->Range);
  }
  if (const BrnCamera* c = s->Camera) {
    o.U16(0x3000);
    o.U32(c->Flags);
    Keys(o, c->NumKeys, c->Keys);
    Env(o, c->Env);
    if (c->Flags & 1) o.U32(c->Unused);
    if (c->Flags & 2) o.U32(c->Target);
  }
  return o.b;
}

// ---------------------------------------------------------------- authoring
BrnScene* Brn_NewScene(uint32_t firstFrame, uint32_t lastFrame, bool names) {
  BrnScene* s = static_cast<BrnScene*>(std::calloc(1, sizeof(BrnScene)));
  s->FirstFrame = firstFrame;
  s->LastFrame = lastFrame;
  if (names) {
    s->NameSwitches[0] = 'O';
    s->NameSwitches[1] = 'M';
    s->NameSwitches[2] = 'L';
  } else {
    // Any byte other than 'O', 'M' or 'L' turns that name off; '-' is used for all three.
    s->NameSwitches[0] = s->NameSwitches[1] = s->NameSwitches[2] = '-';
  }
  return s;
}

BrnObj* Brn_AddMesh(BrnScene* s, const char* name) {
  BrnObj* o = static_cast<BrnObj*>(std::calloc(1, sizeof(BrnObj)));
  // With names off the pointer stays null and Write_BRN writes no name at all.
  o->Name = s->NameSwitches[0] == 'O' ? Dup(name) : nullptr;
  // Appended at the tail, so objects are written in the order they were added.
  BrnObj** at = &s->Objects;
  while (*at) at = &(*at)->Next;
  *at = o;
  return o;
}

// The returned index is the number Brn_AddPolygon takes as the face's material.
uint16_t Brn_AddMaterial(BrnObj* o, const BrnMaterialDesc& d) {
  o->Mats = Grow(o->Mats, o->NumMats);
  BrnMat& m = o->Mats[o->NumMats];
  m.Name = Dup(d.name);
  m.R = d.r;
  m.G = d.g;
  m.B = d.b;
  // Bit 4 is what AddMaterial turns into Mat_Gouraud and 0x100 into Mat_TwoSided.
  m.ShadeFlags = uint16_t((d.smooth ? 4 : 0) | (d.twoSided ? 0x100 : 0));
  // AddMaterial multiplies both by 0.01, giving 1.0 and 0.5.
  m.SurfaceA = 100;
  m.SurfaceB = 50;
  m.Transparency = d.transparency;
  m.Text1 = Dup("");
  m.Projection = Dup(d.projection);
  for (char*& t : m.Text2) t = Dup("");
  m.TextureName = Dup(d.texture);
  // In Get_UV, bit 1 selects the x axis, bit 2 the y axis, and neither the z axis.
  m.TexFlags = d.axis;
  for (int i = 0; i < 3; ++i) {
    m.TexSize[i] = d.size[i];
    m.TexCentre[i] = d.centre[i];
  }
  m.Text3 = Dup("");
  return uint16_t(o->NumMats++);
}

uint32_t Brn_AddVertex(BrnObj* o, float x, float y, float z) {
  // One realloc for each vertex; the returned index is the vertex's position before the count
  // rises.
  o->Verts = static_cast<float*>(std::realloc(o->Verts, sizeof(float) * 3 * (o->NumVerts + 1)));
  o->Verts[o->NumVerts * 3 + 0] = x;
  o->Verts[o->NumVerts * 3 + 1] = y;
  o->Verts[o->NumVerts * 3 + 2] = z;
  return o->NumVerts++;
}

void Brn_AddPolygon(BrnObj* o, const std::vector<uint16_t>& corners, uint16_t material) {
  o->Faces = Grow(o->Faces, o->NumFaces);
  BrnFace& f = o->Faces[o->NumFaces++];
  f.NumCorners = uint16_t(corners.size());
  // At least one element is allocated, so an empty corner list still gets a block and copies
  // nothing.
  f.Corners = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * (corners.size() ? corners.size() : 1)));
  std::memcpy(f.Corners, corners.data(), sizeof(uint16_t) * corners.size());
  f.Material = material;
}

void Brn_AddKey(BrnObj* o, const BrnKeyDesc& k) {
  o->Keys = Grow(o->Keys, o->NumKeys);
  o->Keys[o->NumKeys++] = KeyFrame(k);
}

void Brn_SetParent(BrnObj* o, uint32_t position) {
  o->Parent = position;
  // A position of 0 clears bit 1, so no parent word is written.
  o->Flags = position ? (o->Flags | 1) : (o->Flags & ~1u);
}

void Brn_SetPivot(BrnObj* o, float x, float y, float z) {
  o->Pivot[0] = x;
  o->Pivot[1] = y;
  o->Pivot[2] = z;
  o->Flags |= 2;
}

void Brn_SetLoop(BrnObj* o, bool loop) { o->Flags = loop ? (o->Flags | 0x400) : (o->Flags & ~0x400u); }
void Brn_SetFollowPath(BrnObj* o, bool follow) { o->Flags = follow ? (o->Flags | 0x1000) : (o->Flags & ~0x1000u); }

void Brn_Box(BrnObj* o, float cx, float cy, float cz, float sx, float sy, float sz, uint16_t mat) {
  uint16_t v[8];
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of i choose the plus side of x, y and z: i = 5 is the corner (+x, -y, +z).
    v[i] = uint16_t(Brn_AddVertex(o, cx + ((i & 1) ? sx : -sx) / 2, cy + ((i & 2) ? sy : -sy) / 2,
                                  cz + ((i & 4) ? sz : -sz) / 2));
  }
  // Counter-clockwise from outside.
  Brn_AddPolygon(o, {v[0], v[2], v[3], v[1]}, mat);  // -z
  Brn_AddPolygon(o, {v[4], v[5], v[7], v[6]}, mat);  // +z
  Brn_AddPolygon(o, {v[0], v[4], v[6], v[2]}, mat);  // -x
  Brn_AddPolygon(o, {v[1], v[3], v[7], v[5]}, mat);  // +x
  Brn_AddPolygon(o, {v[0], v[1], v[5], v[4]}, mat);  // -y
  Brn_AddPolygon(o, {v[2], v[6], v[7], v[3]}, mat);  // +y
}

void Brn_Cylinder(BrnObj* o, float cx, float cy, float cz, float radius, float height, int segments, uint16_t mat,
                  bool caps) {
  const float pi2 = 6.2831853f;
  std::vector<uint16_t> bottom, top;
  for (int i = 0; i < segments; ++i) {
    // Bottom and top rings share angle i, so bottom[i] and top[i] lie on one vertical edge.
    float a = pi2 * float(i) / float(segments);
    float x = cx + radius * std::cos(a), z = cz + radius * std::sin(a);
    bottom.push_back(uint16_t(Brn_AddVertex(o, x, cy, z)));
    top.push_back(uint16_t(Brn_AddVertex(o, x, cy + height, z)));
  }
  for (int i = 0; i < segments; ++i) {
    // The last side wraps back to vertex 0 to close the ring.
    int j = (i + 1) % segments;
    Brn_AddPolygon(o, {bottom[size_t(i)], top[size_t(i)], top[size_t(j)], bottom[size_t(j)]}, mat);
  }
  if (caps) {
    // The top ring is reversed so its cap winds the other way and faces the opposite direction.
    Brn_AddPolygon(o, std::vector<uint16_t>(bottom.begin(), bottom.end()), mat);  // faces -y
    Brn_AddPolygon(o, std::vector<uint16_t>(top.rbegin(), top.rend()), mat);      // faces +y
  }
}

void Brn_Grid(BrnObj* o, float cx, float cy, float cz, float width, float depth, int nx, int nz, uint16_t mat) {
  // The index of this grid's first vertex, so at() still works on an object that already had
  // vertices. For nx = 2, nz = 1, six vertices are added and at(i, j) = first + j * 3 + i.
  uint32_t first = o->NumVerts;
  for (int j = 0; j <= nz; ++j) {
    for (int i = 0; i <= nx; ++i) {
      Brn_AddVertex(o, cx - width / 2 + width * float(i) / float(nx), cy, cz - depth / 2 + depth * float(j) / float(nz));
    }
  }
  auto at = [&](int i, int j) { return uint16_t(first + uint32_t(j * (nx + 1) + i)); };
  for (int j = 0; j < nz; ++j) {
    for (int i = 0; i < nx; ++i) Brn_AddPolygon(o, {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)}, mat);
  }
}

void Brn_ExtrudedText(BrnObj* o, const std::vector<std::string>& rows, float cx, float cy, float cz, float pixel,
                      float depth, uint16_t mat) {
  size_t width = 0;
  for (const std::string& r : rows) width = std::max(width, r.size());
  // x0 is the left edge and y0 the top edge; rows go downward. With three rows, pixel 2 and cy 0,
  // y0 is 3 and row 0 is centred at y 2.
  float x0 = cx - float(width) * pixel / 2, y0 = cy + float(rows.size()) * pixel / 2;
  for (size_t r = 0; r < rows.size(); ++r) {
    // Runs of set pixels in a row become one box each.
    for (size_t c = 0; c < rows[r].size();) {
      if (rows[r][c] != '#') {
        ++c;
        continue;
      }
      size_t e = c;
      while (e < rows[r].size() && rows[r][e] == '#') ++e;
      float w = float(e - c) * pixel;
      Brn_Box(o, x0 + float(c) * pixel + w / 2, y0 - (float(r) + 0.5f) * pixel, cz, w, pixel, depth, mat);
      c = e;
    }
  }
}

BrnLgt* Brn_AddOmni(BrnScene* s, const char* name, uint8_t r, uint8_t g, uint8_t b) {
  BrnLgt* l = static_cast<BrnLgt*>(std::calloc(1, sizeof(BrnLgt)));
  l->Name = s->NameSwitches[2] == 'L' ? Dup(name) : nullptr;
  l->Flags = 0x40;
  l->R = r;
  l->G = g;
  l->B = b;
  // The intensity envelope is always written for a light, so it gets one channel even before any
  // key is added.
  l->Intensity.Channels = 1;
  BrnLgt** at = &s->Lights;
  while (*at) at = &(*at)->Next;
  *at = l;
  return l;
}

void Brn_AddLightKey(BrnLgt* l, const BrnKeyDesc& k) {
  l->Keys = Grow(l->Keys, l->NumKeys);
  l->Keys[l->NumKeys++] = KeyFrame(k);
}

void Brn_SetLightParent(BrnLgt* l, uint32_t position) {
  l->Parent = position;
  l->Flags = position ? (l->Flags | 1) : (l->Flags & ~1u);
}

void Brn_AddIntensity(BrnLgt* l, float frame, float value, float t, float c, float b) {
  EnvKey(&l->Intensity, frame, value, t, c, b);
}

void Brn_AddRange(BrnLgt* l, float frame, float value, float t, float c, float b) {
  // Bit 0x10 makes Write_BRN emit the Range envelope; without it the keys added here would not be
  // written.
  l->Flags |= 0x10;
  EnvKey(&l->Range, frame, value, t, c, b);
}

BrnCamera* Brn_SetCamera(BrnScene* s, uint32_t target) {
  // An existing camera is reused, keeping its keys; a target of 0 clears bit 2 so no target word
  // goes out.
  if (!s->Camera) s->Camera = static_cast<BrnCamera*>(std::calloc(1, sizeof(BrnCamera)));
  BrnCamera* c = s->Camera;
  c->Target = target;
  c->Flags = target ? (c->Flags | 2) : (c->Flags & ~2u);
  c->Env.Channels = 1;
  return c;
}

void Brn_AddCameraKey(BrnCamera* c, const BrnKeyDesc& k) {
  c->Keys = Grow(c->Keys, c->NumKeys);
  c->Keys[c->NumKeys++] = KeyFrame(k);
}
