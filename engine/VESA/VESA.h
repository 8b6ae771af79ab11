// VESA.h -- the video unit: drawing surfaces and the flip routines that
// present the page in the chosen mode's format, video mode discovery and the
// mode menu, text and fonts, palettes and the full-page blends.
#pragma once
#include <cstdint>

// ---------------------------------------------------------------- surfaces
struct VESA_Surface;
typedef void (*FlipRoutine)(VESA_Surface* S);

struct VESA_Surface {
  uint8_t* Data;    // the page: PageSize bytes, rows of BPSL bytes, top down
  uint8_t* Target;  // where this surface's flip writes
  uint32_t* ZBuf;   // depth buffer (flag 02h)
  int32_t XRes, YRes;
  int32_t BPP, CPP, BPSL;
  int32_t CntrX, CntrY;
  int32_t XRes_1, YRes_1;
  float FOV;
  float PerspX, PerspY;
  int32_t PageSize;
  uint32_t Flags;
  int32_t* YOffs;  // entry y = y * XRes (a pixel index)
  uint32_t Reserved;
  uint8_t* Palette;  // 768 bytes, 8-bit surfaces only
  FlipRoutine Flip;
  VESA_Surface* Next;
  VESA_Surface* Prev;
};

// Surface flags.
constexpr uint32_t Surf_NoPage = 0x01;
constexpr uint32_t Surf_ZBuffer = 0x02;
constexpr uint32_t Surf_Outdated = 0x04;
constexpr uint32_t Surf_Realloc = 0x08;
constexpr uint32_t Surf_Main = 0x10;
constexpr uint32_t Surf_PageFreed = 0x20;

extern VESA_Surface* Screen;
extern VESA_Surface* Last_Surface;
extern uint8_t* VGAPtr;
extern int32_t Direct_FLIP;
extern int32_t Palette_Reserved;
extern int32_t XRes, YRes, XRes_1, YRes_1, CntrX, CntrY;
extern float CntrEX, CntrEY;
extern int32_t BPP, CPP, BPP_Shift;
extern int32_t VESA_BPSL;
extern int32_t PageSize, PageSizeW, PageSizeDW;
extern uint8_t* VPage;
extern uint32_t* ZBuffer;
extern int32_t* YOffs;
extern FlipRoutine Flip;

void Set_Screen(int32_t XRes, int32_t YRes, int32_t BPP, uint8_t ZBufferFlag, float FOV);
void VESA_Surface2Global(VESA_Surface* S);
void VESA_MainFlip();
void VESA_Find_Flip(VESA_Surface* S);
void Test_Direct_Flipping();
void Set_FlipTargets();
void Outdate_All();
void Renew_All();
void Delete_All();
void VESA_UpdateWindow(VESA_Surface* S);
void Build_YOffs_Table(VESA_Surface* S);
void Calculate_FOV2Persp(VESA_Surface* S);

void Flip_Linear(VESA_Surface* S);
void Flip_YMLinear(VESA_Surface* S);
void Flip_Banks(VESA_Surface* S);
void Flip_DPixel_8(VESA_Surface* S);
void Flip_DPixel_16(VESA_Surface* S);
void Flip_DPixel_32(VESA_Surface* S);
void Flip_Conv32_15(VESA_Surface* S);
void Flip_Conv32_16(VESA_Surface* S);
void Flip_Conv32_24(VESA_Surface* S);
void Flip_Fake32_8(VESA_Surface* S);
void Flip_Fake16_8(VESA_Surface* S);
void Flip_Emu8_32(VESA_Surface* S);
void Flip_Text32(VESA_Surface* S);
// A 32-bit page scaled into a text mode's cells (40 or 80 x 25): half blocks
// in the 16 text colours, two samples per cell.
void Flip_TextHalf32(VESA_Surface* S);
void Flip_Text15(VESA_Surface* S);
void Flip_Text16(VESA_Surface* S);
void Flip_Text24(VESA_Surface* S);
void Flip_Emu8_15(VESA_Surface* S);
void Flip_Emu8_16(VESA_Surface* S);
void Flip_Emu8_24(VESA_Surface* S);
void Flip_Conv16_15(VESA_Surface* S);
void Flip_Conv16_24(VESA_Surface* S);
void Flip_Conv16_32(VESA_Surface* S);
void Flip_Impossible(VESA_Surface* S);
void Flip_BitBlt(VESA_Surface* S);

// ---------------------------------------------------------------- modes
struct VideoMode {
  int32_t XRes, YRes;
  int32_t BPP;
  int32_t BPSL;
  uint32_t Driver;  // 100h VGA, 1000h VESA banked, 1200h VBE 2.0 linear
  uint32_t Mode;
  uint8_t* VidMem;
  uint32_t PhysBase;
  uint32_t Flags;  // 02h banked, 04h text, 08h linear frame buffer mapped
};

constexpr uint32_t VMode_Banked = 0x02;
constexpr uint32_t VMode_Text = 0x04;
constexpr uint32_t VMode_LFB = 0x08;

struct Video_entry {
  uint16_t DriverID;
  void (*Apply)(uint16_t mode);
  const char* Name;
  int32_t XRes, YRes;
  int32_t Format;
  uint16_t Mode;
  Video_entry* Prev;
  Video_entry* Next;
};

#define VGA_ID_STRING "Std. VGA"
#define VESA_ID_STRING "Generic VESA"
#define VBE2_ID_STRING "VBE 2.0"

extern VideoMode VMode;
extern Video_entry* VE_Root;
extern int32_t VMdMenuItems[8];
extern int32_t VMdMenuTotal;
extern const char VFormat_Modules[8][40];
extern const int32_t VGA_XRES_TABLE[20], VGA_YRES_TABLE[20], VGA_BPP_TABLE[20];
extern const uint32_t VGA_MEMORY_TABLE[20], VGA_FLAGS_TABLE[20];
extern const int32_t VGA_MODULE_TABLE[20];
extern void* VESAModule;
extern uint8_t* VESABuffer;
extern uint16_t* VESA_ModesAvail;
extern int32_t VESA_NumModes;
extern uint16_t VESA_Ver;
extern uint8_t* VESA_Pal;
extern uint32_t CurrentGraphicsMode;
extern int32_t Granola;

void Initialize_VESA();
uint16_t VBE_Detect();
uint8_t VESA_GetModeInfo(uint16_t mode);
void SetVESAMode(uint16_t mode);
void SetVGAMode(uint16_t mode);
void VGA_Driver_Apply();
void VESA_Driver_Apply();
void VBE2_Driver_Apply();
void Generate_Entry(void (*Apply)(uint16_t), uint16_t DriverID, const char* Name, uint16_t Mode, int32_t XRes,
                    int32_t YRes, int32_t Format);
void VGA_Driver(uint16_t mode);
void VESA_Driver(uint16_t mode);
void VBE2_Driver(uint16_t mode);
void Mdset_Available();
uint8_t Modesetup();
void Deinitialize_VESA();

// "VMS.CFG": the menu's two remembered positions. Missing, non-numeric or
// out-of-range numbers read as absent; returns how many were read.
int Read_VMS_Config(int32_t* fmt, int32_t* res);

// ---------------------------------------------------------------- text
struct Font {
  uint8_t* Glyphs;  // 128 glyphs of CellSize bytes, one byte per pixel
  uint8_t* Widths;  // 128 advance widths
  uint8_t Width, Height, Bits;
  uint16_t CellSize;
};

extern Font* Active_Font;
extern int32_t Basic_FOffs;

Font* LoadAFT(const char* name);
int32_t OutTextXY(uint8_t* page, int32_t x, int32_t y, const char* text, uint8_t colour);
void GotoXY(uint8_t col, uint8_t row);
void Put_Char(uint8_t ch);
void Set_Palette(const uint8_t* pal);

// ---------------------------------------------------------------- blends
// T = min(255, (S * ws) >> 8 + (T * wt) >> 8) per byte of the current page
// size (never past either page), the weights taken per byte position of a
// pixel; 32-bit surfaces only.
void Modulate(VESA_Surface* S, VESA_Surface* T, uint32_t ws, uint32_t wt);
// out = (a * (256 - k) + b * k) >> 8 for every byte of a page (PageSize);
// out may be a.
void Cross_Fade(const uint8_t* a, const uint8_t* b, uint8_t* out, uint32_t k);
