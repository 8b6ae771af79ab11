// PREPROC.cpp -- scene preparation, once per scene before its first frame:
// flare materials, textures, fallback materials, per-mesh geometry (normals,
// plane constants, bounding spheres, lighting flag), fillers, track caches;
// the hierarchy order; moving texels into 64 KB-aligned blocks.
#include "engine/MISC/PREPROC.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/DPMI/DPMI.h"
#include "engine/Fillers/Fillers.h"
#include "engine/ISR/ISR.h"
#include "engine/ImgCode/ImgCode.h"
#include "engine/ImgGenr/ImgGenr.h"
#include "engine/Math/Math.h"
#include "engine/Render/Render.h"
#include "platform/dos.h"

Scene* HTSc = nullptr;
_Object_** ObjSort = nullptr;
_Object_** ObjPtr = nullptr;
int32_t Objs = 0;

// The node, then for every node of the list (in list order) whose parent it
// is, that node's subtree. A node is taken once, so a parent chain that loops
// cannot run away.
void Hierarchy_TreeSort(_Object_* node) {
  for (_Object_** p = ObjSort; p < ObjPtr; ++p) {
    if (*p == node) return;
  }
  *ObjPtr++ = node;
  for (_Object_* n = HTSc->Objects; n; n = n->Next) {
    if (n->Parent == node) Hierarchy_TreeSort(n);
  }
}

// The same order as Hierarchy_TreeSort from every root in turn, built in
// time linear in the nodes: each node's children are gathered once, in list
// order, and the subtrees are walked with a stack of our own (a chain of
// tens of thousands of parents would overflow the call stack).
void Hierarchy_Sort(Scene* sc) {
  HTSc = sc;
  Objs = 0;
  for (_Object_* n = sc->Objects; n; n = n->Next) ++Objs;
  if (Objs == 0) return;
  const size_t count = size_t(Objs);
  std::vector<_Object_*> nodes;
  nodes.reserve(count);
  std::unordered_map<const _Object_*, uint32_t> position;
  position.reserve(count);
  for (_Object_* n = sc->Objects; n; n = n->Next) {
    position.emplace(n, uint32_t(nodes.size()));
    nodes.push_back(n);
  }
  // Children of node i: child[first[i] .. first[i + 1]), in list order.
  std::vector<int64_t> parentOf(count, -1);
  std::vector<uint32_t> first(count + 1, 0);
  for (size_t i = 0; i < count; ++i) {
    if (!nodes[i]->Parent) continue;
    auto it = position.find(nodes[i]->Parent);
    if (it == position.end()) continue;  // a parent outside the list: reached from no root
    parentOf[i] = it->second;
    ++first[it->second + 1];
  }
  for (size_t i = 0; i < count; ++i) first[i + 1] += first[i];
  std::vector<uint32_t> child(first[count]);
  std::vector<uint32_t> fill(first.begin(), first.end() - 1);
  for (size_t i = 0; i < count; ++i) {
    if (parentOf[i] >= 0) child[fill[size_t(parentOf[i])]++] = uint32_t(i);
  }

  ObjSort = static_cast<_Object_**>(std::calloc(count, sizeof(_Object_*)));
  ObjPtr = ObjSort;
  std::vector<bool> taken(count, false);
  std::vector<uint32_t> stack;
  for (size_t r = 0; r < count; ++r) {
    if (nodes[r]->Parent) continue;
    stack.push_back(uint32_t(r));
    while (!stack.empty()) {
      uint32_t i = stack.back();
      stack.pop_back();
      if (taken[i]) continue;
      taken[i] = true;
      *ObjPtr++ = nodes[i];
      // Pushed last to first so the first child comes off the stack first.
      for (uint32_t c = first[i + 1]; c > first[i]; --c) stack.push_back(child[c - 1]);
    }
  }
  // Nodes of a parent cycle are reached from no root: they keep their order
  // after everything else rather than vanish from the list.
  for (size_t i = 0; i < count; ++i) {
    if (!taken[i]) *ObjPtr++ = nodes[i];
  }
  sc->Objects = ObjSort[0];
  for (size_t i = 0; i < count; ++i) {
    ObjSort[i]->Prev = i > 0 ? ObjSort[i - 1] : nullptr;
    ObjSort[i]->Next = i + 1 < count ? ObjSort[i + 1] : nullptr;
  }
  std::free(ObjSort);
  ObjSort = ObjPtr = nullptr;
}

namespace {
[[noreturn]] void Fail(const char* fmt, const char* name) {
  std::printf(fmt, name ? name : "(unnamed)");
  dos_exit(1);
}

const char* NodeName(const Scene* sc, const void* data) {
  for (_Object_* n = sc->Objects; n; n = n->Next) {
    if (n->Data == data) return n->Name;
  }
  return nullptr;
}

// What the loader lets through but the frame code cannot take: a mesh
// without vertices (its bounding sphere would divide by zero) and parents
// that lead round in a circle (the hierarchy pass would compose a node from
// a parent that is not yet in world space). Checked before any work is done.
void Check_Scene(const Scene* sc) {
  for (_TriMesh_* m = sc->TriMeshes; m; m = m->Next) {
    if (m->VNum == 0) Fail("Error! Object \"%s\" has no vertices!\n", NodeName(sc, m));
  }
  // Each chain is walked up to the first node already known to end at the
  // root, so every node is visited once however deep the hierarchy is; a
  // chain that comes back to a node of its own walk is a cycle.
  enum : uint8_t { kOnWalk = 1, kReachesRoot = 2 };
  std::unordered_map<const _Object_*, uint8_t> state;
  std::vector<const _Object_*> walk;
  for (const _Object_* n = sc->Objects; n; n = n->Next) {
    walk.clear();
    for (const _Object_* p = n; p; p = p->Parent) {
      uint8_t& s = state[p];
      if (s == kReachesRoot) break;
      if (s == kOnWalk) Fail("Error! The parents of object \"%s\" form a cycle!\n", n->Name);
      s = kOnWalk;
      walk.push_back(p);
    }
    for (const _Object_* p : walk) state[p] = kReachesRoot;
  }
}
}  // namespace

void Init_Flares(Scene* sc) {
  // Lights of one colour share one flare: each costs a whole texture.
  struct Colour {
    float r, g, b;
    bool operator==(const Colour& o) const { return r == o.r && g == o.g && b == o.b; }
  };
  struct ColourHash {
    size_t operator()(const Colour& c) const {
      return std::hash<float>()(c.r) * 31 * 31 + std::hash<float>()(c.g) * 31 + std::hash<float>()(c.b);
    }
  };
  std::unordered_map<Colour, Material*, ColourHash> flares;
  Material** tail = &MatLib;
  while (*tail) tail = &(*tail)->Next;
  for (_Omni_* o = sc->Omnies; o; o = o->Next) {
    auto same = flares.find(Colour{o->R, o->G, o->B});
    if (same != flares.end()) {
      o->F.Mat = same->second;
      continue;
    }
    if (DPMI_Free_Memory() < 2000000) {
      std::printf("Error! Not enough memory for flares!\n");
      Restore_8();
      Restore_9();
      dos_exit(1);
    }
    Material* m = Generate_RGBFlare(uint8_t(int32_t(o->R)), uint8_t(int32_t(o->G)), uint8_t(int32_t(o->B)));
    m->Scene = sc;
    m->Next = nullptr;
    *tail = m;
    tail = &m->Next;
    o->F.Mat = m;
    flares.emplace(Colour{o->R, o->G, o->B}, m);
  }
}

void Materials_Load(Scene* sc) {
  for (Material* m = MatLib; m; m = m->Next) {
    if (m->Scene == sc && m->Txtr && !m->Txtr->Data) Load_Texture(m->Txtr);
  }
  Material* fallback = &Default_Mat;
  for (Material* m = MatLib; m; m = m->Next) {
    if (m->Scene == sc && m->Txtr) {
      fallback = m;
      break;
    }
  }
  for (_TriMesh_* t = sc->TriMeshes; t; t = t->Next) {
    for (uint32_t i = 0; i < t->FNum; ++i) {
      if (!t->Faces[i].Mat) t->Faces[i].Mat = fallback;
    }
  }
  for (_Omni_* o = sc->Omnies; o; o = o->Next) {
    if (!o->F.Mat || !o->F.Mat->Txtr) o->F.Mat = fallback;
  }
}

void Compute_Face_Normals(_TriMesh_* mesh) {
  for (uint32_t i = 0; i < mesh->FNum; ++i) {
    Face& f = mesh->Faces[i];
    Vector ab = f.A->Pos, ca = f.C->Pos, n;
    Vector_SelfSub(&ab, &f.B->Pos);
    Vector_SelfSub(&ca, &f.A->Pos);
    Cross_Product(&ab, &ca, &n);
    // A degenerate face keeps its near-zero normal rather than a division by it.
    if (Vector_Length(&n) >= 1e-6f) Vector_Norm(&n);
    f.N = n;
  }
}

void Compute_Vertex_Normals(_TriMesh_* mesh) {
  for (uint32_t i = 0; i < mesh->VNum; ++i) Vector_Zero(&mesh->Verts[i].Normal);
  for (uint32_t i = 0; i < mesh->FNum; ++i) {
    Face& f = mesh->Faces[i];
    Vector w;
    // Area-weighted, so slivers along a seam do not tilt the normal.
    Vector_Scale(&f.N, Tri_Surface(&f.A->Pos, &f.B->Pos, &f.C->Pos), &w);
    Vector_SelfAdd(&f.A->Normal, &w);
    Vector_SelfAdd(&f.B->Normal, &w);
    Vector_SelfAdd(&f.C->Normal, &w);
  }
  for (uint32_t i = 0; i < mesh->VNum; ++i) {
    Vector* n = &mesh->Verts[i].Normal;
    if (Vector_Length(n) >= 1e-6f) Vector_Norm(n);
  }
}

void Compute_Normal_Products(_TriMesh_* mesh) {
  for (uint32_t i = 0; i < mesh->FNum; ++i) {
    Face& f = mesh->Faces[i];
    f.D = -Dot_Product(&f.A->Pos, &f.N);
  }
}

void Compute_Bounding_Sphere(_TriMesh_* mesh) {
  Vector c{0, 0, 0};
  float r2 = 0;
  // Preprocess_Scene refuses empty meshes; called alone, one is a point at
  // the origin rather than a division by zero.
  if (mesh->VNum) {
    for (uint32_t i = 0; i < mesh->VNum; ++i) Vector_SelfAdd(&c, &mesh->Verts[i].Pos);
    Vector_SelfScale(&c, 1.0f / float(mesh->VNum));
    for (uint32_t i = 0; i < mesh->VNum; ++i) {
      Vector d = mesh->Verts[i].Pos;
      Vector_SelfSub(&d, &c);
      float l2 = Vector_SelfDot(&d);
      if (l2 > r2) r2 = l2;
    }
  }
  mesh->BSphere_Center = c;
  mesh->BSphere_Rad2 = r2;
}

void Compute_Lighting_Flag(_TriMesh_* mesh) {
  for (uint32_t i = 0; i < mesh->FNum; ++i) {
    const Material* m = mesh->Faces[i].Mat;
    if (m && (m->Flags & Mat_Gouraud)) return;
  }
  mesh->Flags |= Obj_Unlit;
}

void Scene_Computations(Scene* sc) {
  for (_TriMesh_* m = sc->TriMeshes; m; m = m->Next) {
    if (m->Flags & Obj_Prepared) continue;
    Compute_Face_Normals(m);
    Compute_Vertex_Normals(m);
    Compute_Normal_Products(m);
    Compute_Bounding_Sphere(m);
    Compute_Lighting_Flag(m);
    m->Flags |= Obj_Prepared;
  }
}

void Preprocess_Scene(Scene* sc) {
  Check_Scene(sc);
  Init_Flares(sc);
  Materials_Load(sc);
  Unify_Textures(sc);
  Scene_Computations(sc);
  Assign_Fillers(sc);
  Restore_Splines(sc);
}

void Materials_Remap_Aligned() {
  uint32_t count = 0;
  for (Material* m = MatLib; m; m = m->Next) {
    if (m->Txtr) ++count;
  }
  if (count == 0) return;
  Init_Aligned(count);
  for (Material* m = MatLib; m; m = m->Next) {
    Texture* t = m->Txtr;
    if (!t || !t->Data) continue;
    // A block holds 256 x 256 one-byte texels; deeper textures stay where
    // they are rather than overrun it.
    if ((t->BPP + 1) / 8 != 1) continue;
    // Shared textures: moved once, by the first material that names them.
    bool seen = false;
    for (Material* e = MatLib; e != m && !seen; e = e->Next) seen = e->Txtr == t;
    if (seen) continue;
    uint8_t* block = Get_Aligned_Block();
    if (!block) return;
    std::memcpy(block, t->Data, 65536);
    std::free(t->Data);
    t->Data = block;
  }
}
