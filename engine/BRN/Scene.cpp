// Scene.cpp -- the draw list and the material list.
#include "engine/BRN/Scene.h"

Scene* CurScene = nullptr;
Face** FList = nullptr;
Face** SList = nullptr;
uint32_t CPolys = 0, COmnies = 0, CPcls = 0, CAll = 0;
Face* DoFace = nullptr;
Material* MatLib = nullptr;
Material Default_Mat;
