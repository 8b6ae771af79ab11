// Quant.cpp -- octree palette quantization: one true-colour texture to 256
// colours, or all 8-bit textures of a scene to one shared palette.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/ISR/ISR.h"
#include "engine/ImgCode/ImgCode.h"

// State shared by one quantization run. Init_Tree must create Root before any insert, and each run
// frees the tree and sets Root back to null at its end.
Quantum_Node* Root = nullptr;
// Number of inner nodes, which is also QList's length during Reduce_QTree.
uint32_t LNum = 0;
Quantum_Node** QList = nullptr;
// Next free slot in QList while QTree2QList fills it.
uint32_t LJmp = 0;
QColor* UPal = nullptr;
// Write cursor into UPal; a leaf's palette index is Entry - UPal.
QColor* UCol = nullptr;
// One 256-entry weight table per textured material, in ForTextured order, so entry k belongs to
// the k-th material that each later walk meets.
uint32_t** PalEnum = nullptr;
uint32_t PalsNum = 0;

namespace {
Quantum_Node* NewNode() { return static_cast<Quantum_Node*>(std::calloc(1, sizeof(Quantum_Node))); }

bool IsLeaf(const Quantum_Node* n) {
  for (Quantum_Node* s : n->Sub) {
    if (s) return false;
  }
  return true;
}

// Octant from the bits at mask: red gives 4, green 2, blue 1; for r = 200, g = 10, b = 255 at mask
// 128 the index is 4 + 0 + 1 = 5.
int Child(uint8_t r, uint8_t g, uint8_t b, uint8_t mask) {
  return ((r & mask) ? 4 : 0) + ((g & mask) ? 2 : 0) + ((b & mask) ? 1 : 0);
}

void Extract(uint32_t bpp, const uint8_t* texel, RGBTriple* c) {
  uint32_t v = 0;
  // (bpp + 1) / 8 bytes per texel: 2 for 15 and 16 bits, 3 for 24, 4 for 32; the remaining bytes
  // of v stay 0.
  std::memcpy(&v, texel, size_t(bpp + 1) / 8);
  switch (bpp) {
    case 15: IMGExtract_15Bit(v, c); break;
    case 16: IMGExtract_16Bit(v, c); break;
    case 24: IMGExtract_24Bit(v, c); break;
    default: IMGExtract_32Bit(v, c); break;
  }
}

// The leaf a colour lands on; a walk that stops at an inner node (a colour
// the tree never saw) goes on down its first branches to a leaf.
Quantum_Node* Walk(uint8_t r, uint8_t g, uint8_t b, uint8_t firstMask) {
  Quantum_Node* n = Root;
  for (uint8_t mask = firstMask; mask; mask = uint8_t(mask >> 1)) {
    Quantum_Node* s = n->Sub[Child(r, g, b, mask)];
    if (!s) break;
    n = s;
  }
  // The first loop also stops when mask runs out. The second stops at a node with a palette entry,
  // or at a childless node without one, which IndexOf then reports as index 0.
  while (!n->Entry) {
    Quantum_Node* next = nullptr;
    for (Quantum_Node* s : n->Sub) {
      if (s) {
        next = s;
        break;
      }
    }
    if (!next) break;
    n = next;
  }
  return n;
}

uint8_t IndexOf(const Quantum_Node* n) { return n->Entry ? uint8_t(n->Entry - UPal) : 0; }

// Every textured material of the scene, in material-list order.
template <typename Fn>
void ForTextured(Scene* Sc, Fn fn) {
  for (Material* m = MatLib; m; m = m->Next) {
    if (m->Scene == Sc && m->Txtr) fn(m);
  }
}
}  // namespace

void Init_Tree() { Root = NewNode(); }

void Texture2QTree(const uint8_t* data, uint32_t bpp) {
  const size_t step = size_t(bpp + 1) / 8;
  // A texture is always 65536 texels, 256 x 256.
  for (size_t i = 0; i < 65536; ++i) {
    RGBTriple c;
    Extract(bpp, data + i * step, &c);
    Quantum_Node* n = Root;
    // Six levels, masks 128 down to 4, so colours sharing the top six bits of each channel meet in
    // one leaf. Every inner node on the path counts the texel; the leaf itself does not.
    for (uint8_t mask = 128; mask >= 4; mask = uint8_t(mask >> 1)) {
      ++n->Count;
      Quantum_Node*& s = n->Sub[Child(c.R, c.G, c.B, mask)];
      if (!s) s = NewNode();
      n = s;
    }
  }
}

uint32_t Count_Leaves(Quantum_Node* node) {
  if (IsLeaf(node)) return 1;
  uint32_t n = 0;
  for (Quantum_Node* s : node->Sub) {
    if (s) n += Count_Leaves(s);
  }
  return n;
}

uint32_t Count_Nonleaves(Quantum_Node* node) {
  if (IsLeaf(node)) return 0;
  uint32_t n = 1;
  for (Quantum_Node* s : node->Sub) {
    if (s) n += Count_Nonleaves(s);
  }
  return n;
}

void QTree2QList(Quantum_Node* node) {
  if (IsLeaf(node)) return;
  for (Quantum_Node* s : node->Sub) {
    if (s) QTree2QList(s);
  }
  QList[LJmp++] = node;  // children before their parent
}

// By count, ascending; equal counts keep their post-order, so a node always
// comes after its children and is pruned only once they are leaves.
void Quant_Sorting(Quantum_Node** list, uint32_t n) {
  std::stable_sort(list, list + n,
                   [](const Quantum_Node* a, const Quantum_Node* b) { return float(a->Count) < float(b->Count); });
}

void Reduce_QTree(uint32_t max) {
  LNum = Count_Nonleaves(Root);
  // At least one slot is allocated, so a tree whose root is a leaf still gets a valid list.
  QList = static_cast<Quantum_Node**>(std::calloc(LNum ? LNum : 1, sizeof(Quantum_Node*)));
  LJmp = 0;
  QTree2QList(Root);
  Quant_Sorting(QList, LNum);
  uint32_t leaves = Count_Leaves(Root);
  // The smallest inner nodes are pruned first. Pruning a node with three leaf children removes
  // three leaves and adds one, so leaves falls by 2. The loop can overshoot: with 257 leaves, a
  // node with 8 children leaves 250.
  for (uint32_t k = 0; k < LNum && leaves > max; ++k) {
    Quantum_Node* n = QList[k];
    for (Quantum_Node*& s : n->Sub) {
      if (!s) continue;
      // Ascending count plus post-order make every child a leaf by now, which is why each deletion
      // counts as exactly one leaf.
      Delete_QTree(s);
      s = nullptr;
      --leaves;
    }
    ++leaves;
  }
}

void The_Final_Palette() {
  // Entries that no leaf reaches stay zero from calloc.
  UPal = static_cast<QColor*>(std::calloc(256, sizeof(QColor)));
  UCol = UPal;
  // The step starts at 32 and halves per level, so a depth-six path spells six bits. An 8-bit
  // texel's top six bits become a value in 0..63, and a palette colour's low six bits come back
  // exactly. A pruned leaf takes its path bits with zeros below them.
  Seek_Leaves(Root, 0, 0, 0, 32);
}

void Seek_Leaves(Quantum_Node* node, uint8_t r, uint8_t g, uint8_t b, uint8_t step) {
  if (!IsLeaf(node)) {
    for (int k = 0; k < 8; ++k) {
      if (node->Sub[k]) {
        Seek_Leaves(node->Sub[k], uint8_t(r + ((k & 4) ? step : 0)), uint8_t(g + ((k & 2) ? step : 0)),
                    uint8_t(b + ((k & 1) ? step : 0)), uint8_t(step / 2));
      }
    }
    return;
  }
  if (UCol >= UPal + 256) return;  // never more entries than the palette holds
  *UCol = QColor{r, g, b, 0};
  node->Entry = UCol++;
}

void Reconstruct_QImage(Texture* T) {
  const size_t step = size_t(T->BPP + 1) / 8;
  uint8_t* out = static_cast<uint8_t*>(std::malloc(65536));
  for (size_t i = 0; i < 65536; ++i) {
    RGBTriple c;
    Extract(T->BPP, T->Data + i * step, &c);
    // Walking from mask 128 matches the depth Texture2QTree built; it needs the entries set by
    // The_Final_Palette and UPal.
    out[i] = IndexOf(Walk(c.R, c.G, c.B, 128));
  }
  std::free(T->Data);
  T->Data = out;
}

void Delete_QTree(Quantum_Node* node) {
  if (!node) return;
  for (Quantum_Node* s : node->Sub) Delete_QTree(s);
  std::free(node);
}

void Quantitize(Texture* T) {
  int32_t start = Timer.load();
  std::printf("Doing Octal tree Quantization... Please wait\n");
  std::printf("* Octal Tree->Initialize\n");
  Init_Tree();
  std::printf("* Image->Octal Tree\n");
  Texture2QTree(T->Data, T->BPP);
  std::printf("* Octal Tree->Reduction\n");
  Reduce_QTree(256);
  // QList is only needed while reducing.
  std::free(QList);
  QList = nullptr;
  std::printf("* Octal Tree->Palette\n");
  The_Final_Palette();
  // The texture takes ownership of UPal. The global still points at it afterwards, so it is not
  // freed at the end of this run.
  std::free(T->Pal);
  T->Pal = UPal;
  std::printf("* Image->Palette\n");
  Reconstruct_QImage(T);
  // Set only after Reconstruct_QImage, which reads T->BPP to step through the old texels.
  T->BPP = 8;
  Delete_QTree(Root);
  Root = nullptr;
  std::printf("Quant. Time = %d\n", Timer.load() - start);
}

void Evaluate_Palettes(Scene* Sc) {
  PalsNum = 0;
  ForTextured(Sc, [](Material*) { ++PalsNum; });
  PalEnum = static_cast<uint32_t**>(std::calloc(PalsNum ? PalsNum : 1, sizeof(uint32_t*)));
  uint32_t k = 0;
  ForTextured(Sc, [&k](Material* m) {
    uint32_t* w = static_cast<uint32_t*>(std::calloc(256, sizeof(uint32_t)));
    for (size_t i = 0; i < 65536; ++i) ++w[m->Txtr->Data[i]];
    // Flag bit 1 triples every weight of the material: an index used 100 times counts 300.
    if (m->Flags & 1) {
      for (int i = 0; i < 256; ++i) w[i] *= 3;
    }
    PalEnum[k++] = w;
  });
}

void Palettes2QTree(Scene* Sc) {
  uint32_t k = 0;
  ForTextured(Sc, [&k](Material* m) {
    // PalEnum[k] pairs with this material only because both walks run over MatLib in the same
    // order.
    const uint32_t* w = PalEnum[k++];
    for (int i = 0; i < 256; ++i) {
      if (!w[i]) continue;
      const Palette& p = m->Txtr->Pal[i];
      Quantum_Node* n = Root;
      // Masks 32 down to 1 read the low six bits of each palette component. Unlike Texture2QTree,
      // the leaf also counts the weight. Equal colours from different textures meet in one leaf,
      // and their weights are summed.
      for (uint8_t mask = 32; mask >= 1; mask = uint8_t(mask >> 1)) {
        n->Count += w[i];
        Quantum_Node*& s = n->Sub[Child(p.R, p.G, p.B, mask)];
        if (!s) s = NewNode();
        n = s;
      }
      n->Count += w[i];
    }
  });
}

void Remap_Textures(Scene* Sc) {
  ForTextured(Sc, [](Material* m) {
    // The whole map is built from the old palette before the memcpy below overwrites it.
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) {
      const Palette& p = m->Txtr->Pal[i];
      map[i] = IndexOf(Walk(p.R, p.G, p.B, 32));
    }
    for (size_t i = 0; i < 65536; ++i) m->Txtr->Data[i] = map[m->Txtr->Data[i]];
    // Copies 1024 bytes of the shared palette over the texture's own.
    std::memcpy(m->Txtr->Pal, UPal, 1024);
  });
}

void Delete_Enums() {
  for (uint32_t k = 0; k < PalsNum; ++k) std::free(PalEnum[k]);
  std::free(PalEnum);
  PalEnum = nullptr;
  PalsNum = 0;
}

void Universal_Palette(Scene* Sc) {
  bool all8 = true;
  // With no textured material, all8 stays true and the run goes on with an empty tree.
  ForTextured(Sc, [&all8](Material* m) { all8 = all8 && m->Txtr->BPP == 8 && m->Txtr->Pal; });
  if (!all8) {
    std::printf("[PQ] Critical Error: At least one texture is not Palettized (8BPP)\n");
    return;
  }
  std::printf("<<Uniting Palettes>>\n");
  int32_t start = Timer.load();
  std::printf("[PQ] Doing Octal Tree Quantization, Please wait...\n");
  std::printf("[PQ] Octal Tree->Initialize\n");
  Init_Tree();
  std::printf("[PQ] Palettes->Weight Evaluation\n");
  // Weights must exist before Palettes2QTree reads PalEnum.
  Evaluate_Palettes(Sc);
  std::printf("[PQ] Palettes->Octal Tree\n");
  Palettes2QTree(Sc);
  std::printf("[PQ] Octal Tree->Reduction (256)\n");
  Reduce_QTree(256);
  std::free(QList);
  QList = nullptr;
  std::printf("[PQ] United Palette->Construction\n");
  The_Final_Palette();
  std::printf("[PQ] Textures->Remapping\n");
  // Remapping needs both the tree and UPal, so neither is freed until it is done.
  Remap_Textures(Sc);
  Delete_QTree(Root);
  Root = nullptr;
  Delete_Enums();
  // Every texture now holds its own copy of UPal, so the shared one can be freed.
  std::free(UPal);
  UPal = nullptr;
  std::printf("[PQ] Quant. Time = %dcs", Timer.load() - start);
}
