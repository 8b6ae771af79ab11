// projection_fit.h -- the scene file carries no texture coordinates, only a
// projection per material (planar, cylindrical, spherical, cubic) with an
// axis, a size and a centre. This finds, for the faces of one mesh and
// material, the projection that reproduces the model's own coordinates best,
// measured through the engine's own Get_UV.
#pragma once
#include <cstdint>
#include <vector>

struct FitCorner {
  float pos[3];  // object space, engine axes
  float u, v;    // the model's coordinates in texture widths, v from the top row
};
struct FitFace {
  FitCorner c[3];
};

struct ProjectionFit {
  const char* projection = "";  // the file's projection name
  uint16_t flags = 0;           // 1 axis x, 2 axis y (planar: u from z, v from z)
  float size[3] = {1, 1, 1};
  float centre[3] = {0, 0, 0};
  double error = 0;  // mean distance per corner, in texels of the 256-texel texture
  double worst = 0;  // the worst face's mean
};

// Mean distance (texels) between the projection's coordinates and the
// model's. A whole face may move by whole texture widths at no cost: the
// texture repeats, so a face tiled one width over looks the same.
double Projection_Error(const std::vector<FitFace>& faces, const ProjectionFit& p, double* worst = nullptr);

// Every projection and axis, each fitted, the best (lowest error) first.
std::vector<ProjectionFit> Fit_Projections(const std::vector<FitFace>& faces);

// Above this mean error (texels) a fit is reported as not fitting.
constexpr double kFitLimit = 4.0;
