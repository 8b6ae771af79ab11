// Surface.cpp -- the main surface and the surface list, the global drawing
// variables, and the rule that picks a surface's flip routine for the mode.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/DPMI/DPMI.h"
#include "engine/Math/Math.h"
#include "engine/VESA/VESA.h"

// The main surface and head of the surface list; Set_Screen dereferences it, so it must already
// point to a surface before that call.
VESA_Surface* Screen = nullptr;
// Tail of the surface list; Set_Screen makes the main surface the only member, with no Prev or
// Next.
VESA_Surface* Last_Surface = nullptr;
uint8_t* VGAPtr = nullptr;
int32_t Direct_FLIP = 0;
// Nonzero while the 3-3-2 palette built for a 16- or 32-bit page on an 8-bit mode is in force;
// Set_Palette then accepts only VESA_Pal itself.
int32_t Palette_Reserved = 0;
// These globals mirror one surface and are copied there by VESA_Surface2Global; OutTextXY, for
// one, reads XRes, YRes, BPP and YOffs from here.
int32_t XRes, YRes, XRes_1, YRes_1, CntrX, CntrY;
float CntrEX, CntrEY;
int32_t BPP, CPP, BPP_Shift;
int32_t VESA_BPSL;
int32_t PageSize, PageSizeW, PageSizeDW;
uint8_t* VPage = nullptr;
uint32_t* ZBuffer = nullptr;
int32_t* YOffs = nullptr;
FlipRoutine Flip = Flip_Impossible;

namespace {
// Pages are read and written with 16-byte vector moves.
uint8_t* NewPage(size_t bytes) { return static_cast<uint8_t*>(std::aligned_alloc(64, (bytes + 63) & ~size_t(63))); }
// Depth buffer of four bytes per pixel, XRes * YRes entries, with no alignment or rounding.
uint32_t* NewZBuf(const VESA_Surface* S) {
  return static_cast<uint32_t*>(std::malloc(size_t(S->XRes) * size_t(S->YRes) * 4));
}
}  // namespace

// PerspX and PerspY are the centre divided by the value FOV_HalfTangent gives for FOV: with a
// value of 1, a 320-wide surface gets PerspX 160.
void Calculate_FOV2Persp(VESA_Surface* S) {
  float t = FOV_HalfTangent(S->FOV);
  S->PerspX = float(S->CntrX) / t;
  S->PerspY = float(S->CntrY) / t;
}

// Rebuilds the main surface for a new size and depth. The old page and depth buffer are freed
// unless already freed, the fields are derived from the arguments, and the flip and direct-flip
// flag are chosen for the current VMode.
void Set_Screen(int32_t xres, int32_t yres, int32_t bpp, uint8_t zflag, float fov) {
  VESA_Surface* S = Screen;
  // Surf_PageFreed marks pages Delete_All already released, so they are not freed twice.
  if (!(S->Flags & Surf_PageFreed)) {
    std::free(S->Data);
    if (S->Flags & Surf_ZBuffer) std::free(S->ZBuf);
  }
  S->BPP = bpp;
  S->XRes = xres;
  // Bytes per pixel, so that 15 and 16 both give 2: 8 gives 1, 24 gives 3 and 32 gives 4.
  S->CPP = (bpp + 1) / 8;
  S->BPSL = xres * S->CPP;
  S->YRes = yres;
  S->CntrX = xres / 2;
  S->XRes_1 = xres - 1;
  S->CntrY = yres / 2;
  S->YRes_1 = yres - 1;
  S->FOV = fov;
  // With fov of zero or less, PerspX and PerspY keep their old values.
  if (fov > 0) Calculate_FOV2Persp(S);
  S->PageSize = S->BPSL * yres;
  // Assigning rather than or-ing drops every earlier flag, Surf_PageFreed included, since a fresh
  // page follows.
  S->Flags = Surf_Main;
  S->Data = NewPage(size_t(S->PageSize));
  S->ZBuf = nullptr;
  if (zflag) {
    S->Flags |= Surf_ZBuffer;
    S->ZBuf = NewZBuf(S);
  }
  S->YOffs = nullptr;
  // VESA_MainFlip compares the size and depth fields set above with VMode, so it must come after
  // them.
  S->Target = VMode.VidMem;
  VESA_MainFlip();
  S->Prev = S->Next = nullptr;
  Last_Surface = S;
  // Runs after the flag reset, so the cleared Surf_PageFreed counts.
  Test_Direct_Flipping();
  if (bpp == 8) S->Palette = static_cast<uint8_t*>(std::calloc(768, 1));
}

// Copies a surface into the drawing globals; YOffs and Flip are copied as pointers, so call it
// again after Build_YOffs_Table or after switching surfaces.
void VESA_Surface2Global(VESA_Surface* S) {
  XRes = S->XRes;
  YRes = S->YRes;
  XRes_1 = S->XRes_1;
  YRes_1 = S->YRes_1;
  CntrX = S->CntrX;
  CntrY = S->CntrY;
  // The centre less half a pixel: a CntrX of 160 gives 159.5.
  CntrEX = float(S->CntrX) - 0.5f;
  CntrEY = float(S->CntrY) - 0.5f;
  BPP = S->BPP;
  CPP = S->CPP;
  VESA_BPSL = S->BPSL;
  PageSize = S->PageSize;
  PageSizeW = S->PageSize / 2;
  PageSizeDW = S->PageSize / 4;
  VPage = S->Data;
  ZBuffer = S->ZBuf;
  YOffs = S->YOffs;
  Flip = S->Flip;
  // BPP_Shift is log2 of the bytes per pixel, with 24-bit counted as 4 bytes; any other CPP prints
  // the message and leaves BPP_Shift unchanged.
  switch (S->CPP) {
    case 1: BPP_Shift = 0; break;
    case 2: BPP_Shift = 1; break;
    case 3:
    case 4: BPP_Shift = 2; break;
    default: std::printf("Standing by. byebyebye.\n"); break;
  }
}

namespace {
// The 3-3-2 palette of the 8-bit target: RRRGGGBB, each level at the centre
// of its range.
void Build_332_Palette() {
  if (!VESA_Pal) VESA_Pal = static_cast<uint8_t*>(std::calloc(768, 1));
  for (int r = 0; r < 8; ++r) {
    for (int g = 0; g < 8; ++g) {
      for (int b = 0; b < 4; ++b) {
        // The index packs r into the top three bits, g into the next three and b into the low two:
        // r 1, g 2, b 3 gives entry 43, at bytes 129 to 131.
        uint8_t* e = VESA_Pal + (r * 32 + g * 4 + b) * 3;
        e[0] = uint8_t(r * 8 + 4);
        e[1] = uint8_t(g * 8 + 4);
        e[2] = uint8_t(b * 16 + 8);
      }
    }
  }
  Palette_Reserved = 1;
}
}  // namespace

// Picks the main surface's flip for VMode by trying banked or text modes, then the same depth,
// then a depth conversion at the same resolution; anything unmatched keeps Flip_Impossible.
void VESA_MainFlip() {
  const VideoMode& M = VMode;
  VESA_Surface* S = Screen;
  // Cleared first, so only the two paths that build the 3-3-2 palette leave it set.
  Palette_Reserved = 0;
  S->Flip = Flip_Impossible;
  // Banked and text modes return here and never reach the linear cases below, even when no routine
  // fits.
  if (M.Flags & (VMode_Banked | VMode_Text)) {
    if ((M.Flags & VMode_Banked) && M.XRes == S->XRes && M.YRes == S->YRes && M.BPP == S->BPP) {
      S->Flip = Flip_Banks;
    } else if ((M.Flags & VMode_Text) && M.XRes == S->XRes && M.YRes == S->YRes) {
      switch (S->BPP) {
        case 32: S->Flip = Flip_Text32; break;
        case 15: S->Flip = Flip_Text15; break;
        case 16: S->Flip = Flip_Text16; break;
        case 24: S->Flip = Flip_Text24; break;
        default: break;
      }
    } else if ((M.Flags & VMode_Text) && S->BPP == 32 && M.XRes > 0 && M.YRes > 0 && M.XRes <= S->XRes &&
               2 * M.YRes <= S->YRes) {
      // A page larger than the screen's cells: scaled down, two samples a cell.
      S->Flip = Flip_TextHalf32;
    }
    return;
  }
  // At the same depth, equal row lengths copy directly, using Flip_YMLinear when the heights
  // differ; otherwise only an exact double size is handled, such as a 320x200 page on a 640x400
  // mode.
  if (M.BPP == S->BPP) {
    if (M.BPSL == S->BPSL) {
      S->Flip = M.YRes == S->YRes ? Flip_Linear : Flip_YMLinear;
    } else if (M.XRes == 2 * S->XRes && M.YRes == 2 * S->YRes) {
      switch (S->BPP) {
        case 8: S->Flip = Flip_DPixel_8; break;
        case 15:
        case 16: S->Flip = Flip_DPixel_16; break;
        case 32: S->Flip = Flip_DPixel_32; break;
        default: break;
      }
    }
    return;
  }
  // Converting between depths needs an identical resolution.
  if (M.XRes != S->XRes || M.YRes != S->YRes) return;
  switch (S->BPP) {
    case 8:
      switch (M.BPP) {
        case 15: S->Flip = Flip_Emu8_15; break;
        case 16: S->Flip = Flip_Emu8_16; break;
        case 24: S->Flip = Flip_Emu8_24; break;
        case 32: S->Flip = Flip_Emu8_32; break;
        default: break;
      }
      break;
    case 16:
      switch (M.BPP) {
        case 8:
          S->Flip = Flip_Fake16_8;
          // The 8-bit mode then shows the page through the 3-3-2 palette, and building it sets
          // Palette_Reserved.
          Build_332_Palette();
          break;
        case 15: S->Flip = Flip_Conv16_15; break;
        case 24: S->Flip = Flip_Conv16_24; break;
        case 32: S->Flip = Flip_Conv16_32; break;
        default: break;
      }
      break;
    case 32:
      switch (M.BPP) {
        case 8:
          S->Flip = Flip_Fake32_8;
          Build_332_Palette();
          break;
        case 15: S->Flip = Flip_Conv32_15; break;
        case 16: S->Flip = Flip_Conv32_16; break;
        case 24: S->Flip = Flip_Conv32_24; break;
        default: break;
      }
      break;
    default: break;
  }
}

// Chooses the flip for a secondary surface against the main surface: a different depth cannot
// flip, a different row length needs a blit, and equal rows copy linearly.
void VESA_Find_Flip(VESA_Surface* S) {
  if (S->BPP != Screen->BPP) {
    S->Flip = Flip_Impossible;
  } else if (S->BPSL != Screen->BPSL) {
    S->Flip = Flip_BitBlt;
  } else if (S->YRes == Screen->YRes) {
    S->Flip = Flip_Linear;
  } else {
    S->Flip = Flip_YMLinear;
  }
}

// Direct flipping needs a live main page, a mode that is neither banked nor text, and the exact
// size and depth.
void Test_Direct_Flipping() {
  const VESA_Surface* S = Screen;
  Direct_FLIP = !(S->Flags & Surf_PageFreed) && !(VMode.Flags & (VMode_Banked | VMode_Text)) &&
                VMode.XRes == S->XRes && VMode.YRes == S->YRes && VMode.BPP == S->BPP;
}

// Secondary surfaces with pages flip straight to video memory when direct flipping holds, and
// otherwise into the main page; run it after Test_Direct_Flipping.
void Set_FlipTargets() {
  for (VESA_Surface* S = Screen; S; S = S->Next) {
    if (S->Flags & (Surf_Main | Surf_NoPage)) continue;
    S->Target = Direct_FLIP ? VMode.VidMem : Screen->Data;
  }
}

// Every secondary surface with a page is marked outdated; a Surf_Realloc one also loses its page
// and depth buffer until Renew_All rebuilds them.
void Outdate_All() {
  for (VESA_Surface* S = Screen; S; S = S->Next) {
    // Skipping surfaces that are already outdated keeps a second call from freeing their pages
    // again.
    if (S->Flags & (Surf_Main | Surf_NoPage | Surf_Outdated)) continue;
    if (S->Flags & Surf_Realloc) {
      std::free(S->Data);
      S->Data = nullptr;
      if (S->Flags & Surf_ZBuffer) {
        std::free(S->ZBuf);
        S->ZBuf = nullptr;
      }
      S->Flags |= Surf_PageFreed;
    }
    S->Flags |= Surf_Outdated;
  }
}

// Reallocates the pages Outdate_All freed and rechooses each flip against the main surface, so
// Set_Screen should run first.
void Renew_All() {
  for (VESA_Surface* S = Screen; S; S = S->Next) {
    if ((S->Flags & (Surf_Main | Surf_NoPage)) || !(S->Flags & Surf_Outdated)) continue;
    if (S->Flags & Surf_Realloc) VESA_UpdateWindow(S);
    VESA_Find_Flip(S);
    S->Flags &= ~Surf_Outdated;
  }
}

// Page and depth buffer are sized from the surface's own PageSize, XRes and YRes; the old pointers
// are overwritten, not freed.
void VESA_UpdateWindow(VESA_Surface* S) {
  S->Data = NewPage(size_t(S->PageSize));
  if (S->Flags & Surf_ZBuffer) S->ZBuf = NewZBuf(S);
  S->Flags &= ~Surf_PageFreed;
}

// Frees every page, the main surface's included, and leaves each surface outdated with null Data
// and ZBuf.
void Delete_All() {
  for (VESA_Surface* S = Screen; S; S = S->Next) {
    if (S->Flags & Surf_NoPage) continue;
    // Outdated Surf_Realloc surfaces already lost their pages in Outdate_All.
    if ((S->Flags & Surf_Outdated) && (S->Flags & Surf_Realloc)) continue;
    if (!(S->Flags & Surf_PageFreed)) {
      std::free(S->Data);
      if (S->Flags & Surf_ZBuffer) std::free(S->ZBuf);
    }
    S->Data = nullptr;
    S->ZBuf = nullptr;
    S->Flags |= Surf_Outdated | Surf_PageFreed;
  }
}

void Build_YOffs_Table(VESA_Surface* S) {
  if (S->YOffs) DPMI_Delete(S->YOffs);
  S->YOffs = static_cast<int32_t*>(DPMI_New(VESAModule, uint32_t(S->YRes) * 4, "Y Offset table"));
  // If the allocation fails, YOffs stays null and nothing is filled.
  if (!S->YOffs) return;
  // Entries are pixel indexes, not byte offsets: at 320 wide, row 2 starts at 640, and the caller
  // scales that by bytes per pixel.
  for (int32_t y = 0; y < S->YRes; ++y) S->YOffs[y] = y * S->XRes;
}
