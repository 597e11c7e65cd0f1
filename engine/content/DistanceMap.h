#pragma once

#include <vector>

namespace ge {

// The anti-aliased Euclidean distance transform (edtaa3) over a coverage image of
// w x h values in 0..1, row by row. Distances are in pixels.

// Per-pixel unit gradients of the edge pixels (coverage strictly between 0 and 1,
// not on the image border); other pixels keep 0.
void computeEdgeGradients(const double* image, int w, int h, double* gx, double* gy);

// Distance from a pixel centre to the edge, from its gradient and coverage a.
double edgeDistance(double gx, double gy, double a);

// Distance of a pixel from the edge pixel that the neighbour c points at, when the
// pixel's own vector to it is (xi, yi).
double distanceFromNeighbour(const double* image, const double* gx, const double* gy, int w, int c, int xc, int yc,
                             int xi, int yi);

// Fills the vectors to the nearest edge pixel and the distances for every pixel.
void euclideanDistanceTransform(const double* image, const double* gx, const double* gy, int w, int h, short* distx,
                                short* disty, double* dist);

// A (w + 6) x (h + 6) map of signed distances of a w x h coverage bitmap placed 3
// pixels in from every side: 128 on the edge, higher inside, lower outside.
std::vector<unsigned char> makeDistanceMap(const unsigned char* bitmap, int w, int h);

}  // namespace ge
