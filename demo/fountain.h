// fountain.h -- the fountain part: particles, sparks, lightning and the vortex.
#pragma once
#include <cstdint>

#include "engine/Scene/Scene.h"
#include "show/Timeline.h"

void Initialize_Fountain();
void Run_Fountain();

// ---- the part (fountain.cpp)
extern Scene* FntSc;
constexpr int32_t FNTPartTime = Show::FountainLength;
extern Vector FntHead;  // the fountain head: where every particle starts
extern Vector FntSrc;   // where jet particles are born
extern Vector Pylon[6];  // strike points, from the scene's 3rd ... 8th omni light
extern Material* PclT;   // the jet particles' two sprite materials
extern uint32_t NPMats;
extern float SwCarry;  // fractional jet particle carried to the next frame
extern float xForm1x, xForm1z, xForm2x, xForm2z;  // the 120-degree turns of the sparks
extern char MSGStr[160];

// The particle array by index: the jet, three emitter blocks, spares.
constexpr uint32_t Fnt_NumPcls = 3000;
constexpr uint32_t Fnt_JetCount = 500;
constexpr uint32_t Fnt_SparkFirst = 500, Fnt_SparkBlock = 500, Fnt_Emitters = 3;
constexpr uint32_t Pcl_Alive = 1, Pcl_Falling = 2;
constexpr float Fnt_JetTop = 83.106f;  // where a rising jet particle turns ballistic

void Initialize_Particles(Scene* sc);
void Particle_Kinematics(Scene* sc, int32_t t);  // t: the part tick of the frame
void Particle_Rast(Vertex* a, Vertex* b, Vertex* c);
void FntLighting(Scene* sc);

// The pieces of a frame, for tests and benchmarks.
// Jet and emitters of Particle_Kinematics with the frame time dt (seconds)
// and the part time T (ticks); projection through View.
void Fnt_MoveJet(Particle* pcls, float dt);
void Fnt_MoveSparks(Particle* pcls, float dt, int32_t T);
void Fnt_ProjectParticle(Particle* p);
// The pylons from the third omni light on; missing lights leave the origin.
void Fnt_FindPylons(Scene* sc);
// The vortex's scale at part time t (meaningful once the vortex shows).
float Fnt_VortexScale(int32_t t);
// Set-up of the frame loop (draw lists, camera, factors) and its undoing.
void Fountain_Begin();
void Fountain_End();
// One pass of the frame loop at tick t; true when the frame was drawn and
// presented (something was in the draw list).
bool Fountain_Frame(int32_t t);

// ---- the effects (fountain_fx.cpp)
extern int LightningFlag;
extern Vector Rsv_LSrc, Rsv_LTarg;
extern int Rsv_LPow, Rsv_LState;

extern Texture VorTexture;
extern uint32_t VorBuf[65536];
extern Material VortexMat;
extern _Object_ VortexObj;
extern _TriMesh_ VortexTri;
extern const Vector Vortex_Center;

typedef void (*LineRoutine)(Vertex* a, Vertex* b);

void Handle_Lightning(int32_t t);  // t: the part tick of the frame
// targ may be null (a flash without a bolt keeps the previous points).
void Reserve_Lightning_Bolt(const Vector* src, const Vector* targ, int power);
void Lightning_Bolt(Vector src, Vector targ, int power);
void Lightning_Bolt_Frag(const Vector* a, const Vector* b, int power);
// The segment clipper: near plane, then left, right, top, bottom edges.
void Bivex_Frustrum_Perspective(Vertex* a, Vertex* b, LineRoutine line);
void UFP1(Vertex* a, Vertex* b, LineRoutine line);
void UFP2(Vertex* a, Vertex* b, LineRoutine line);
void UFP3(Vertex* a, Vertex* b, LineRoutine line);
void UFP4(Vertex* a, Vertex* b, LineRoutine line);
void Lightning_Line(Vertex* a, Vertex* b);
void Spark_Line(Vertex* a, Vertex* b);
// A segment end from a camera-space point, with its power in LR.
void Fnt_SegmentEnd(Vertex* v, const Vector* cam, float power);

void Add_Vortex_ToScene();
void Load_Vortex();
void Vortex_Distort(int32_t t);
