/*
 * Turns an 8-bit coverage bitmap into a signed distance map with a border of kSpread pixels on
 * every side. makeDistanceMap runs the same two steps twice, on the coverage and on its inverse:
 * computeEdgeGradients estimates an edge direction at each partly covered pixel, then
 * euclideanDistanceTransform spreads to every pixel a vector to its nearest edge pixel plus a
 * subpixel correction from edgeDistance. The two distance fields are folded into one byte per
 * pixel centred on 128.
 */
#include "content/DistanceMap.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ge {

namespace {

// A 10x12 bitmap gives a 16x18 map.
constexpr int kSpread = 3;
constexpr double kFar = 1000000.0;
// An update must gain more than this, so sweeps stop instead of chasing rounding noise.
constexpr double kEpsilon = 1e-3;

}  // namespace

void computeEdgeGradients(const double* img, int w, int h, double* gx, double* gy) {
    // Only partly covered pixels away from the outer frame get a gradient, normalized to unit
    // length; other pixels keep the caller's values.
    const double s = 1.4142136;
    for (int i = 1; i < h - 1; ++i) {
        for (int j = 1; j < w - 1; ++j) {
            const int k = i * w + j;
            if (img[k] > 0.0 && img[k] < 1.0) {
                gx[k] = -img[k - w - 1] - s * img[k - 1] - img[k + w - 1] + img[k - w + 1] + s * img[k + 1] +
                        img[k + w + 1];
                gy[k] = -img[k - w - 1] - s * img[k - w] - img[k - w + 1] + img[k + w - 1] + s * img[k + w] +
                        img[k + w + 1];
                const double length = gx[k] * gx[k] + gy[k] * gy[k];
                if (length > 0.0) {
                    const double norm = std::sqrt(length);
                    gx[k] /= norm;
                    gy[k] /= norm;
                }
            }
        }
    }
}

double edgeDistance(double gx, double gy, double a) {
    // An axis-aligned or missing gradient reduces to 0.5 - a: coverage 0.25 gives 0.25, coverage
    // 0.75 gives -0.25.
    if (gx == 0 || gy == 0) {
        return 0.5 - a;
    }
    const double length = std::sqrt(gx * gx + gy * gy);
    if (length > 0) {
        gx /= length;
        gy /= length;
    }
    gx = std::fabs(gx);
    gy = std::fabs(gy);
    if (gx < gy) {
        std::swap(gx, gy);
    }
    // With the direction folded so that gx >= gy >= 0, a1 is the coverage at which the edge line
    // meets a pixel corner, splitting three cases. A diagonal gradient gives gx = gy ≈ 0.707 and
    // a1 = 0.5; coverage 0.25 takes the first branch, 0.707 - sqrt(0.25) ≈ 0.207.
    const double a1 = 0.5 * gy / gx;
    if (a < a1) {
        return 0.5 * (gx + gy) - std::sqrt(2.0 * gx * gy * a);
    }
    if (a < 1.0 - a1) {
        return (0.5 - a) * gx;
    }
    return -0.5 * (gx + gy) + std::sqrt(2.0 * gx * gy * (1.0 - a));
}

double distanceFromNeighbour(const double* img, const double* gx, const double* gy, int w, int c, int xc, int yc,
                             int xi, int yi) {
    // With (xc, yc) = (1, 0) the edge pixel is the one just left of c.
    const int closest = c - xc - yc * w;
    const double a = std::clamp(img[closest], 0.0, 1.0);
    if (a == 0.0) {
        return kFar;
    }
    const double dx = xi;
    const double dy = yi;
    const double di = std::sqrt(dx * dx + dy * dy);
    // A zero offset means the pixel is the edge pixel itself, so its own gradient is used;
    // otherwise the offset's direction stands in for the gradient.
    if (di == 0) {
        return di + edgeDistance(gx[closest], gy[closest], a);
    }
    return di + edgeDistance(dx, dy, a);
}

void euclideanDistanceTransform(const double* img, const double* gx, const double* gy, int w, int h, short* distx,
                                short* disty, double* dist) {
    for (int i = 0; i < w * h; ++i) {
        distx[i] = 0;
        disty[i] = 0;
        // Every vector starts at (0, 0), pointing at the pixel itself.
        if (img[i] <= 0.0) {
            dist[i] = kFar;
        } else if (img[i] < 1.0) {
            dist[i] = edgeDistance(gx[i], gy[i], img[i]);
        } else {
            dist[i] = 0.0;
        }
    }

    bool changed = false;
    // Tries the neighbour at offset (ox, oy) from pixel i; the neighbour's vector plus
    // the step from it to i points at the same edge pixel.
    auto test = [&](int i, int ox, int oy) {
        // Example: with the left neighbour (ox = -1) holding vector (0, 0), pixel i gets vector
        // (1, 0) and distance 1 plus the edge offset, 1.0 in all at coverage 0.5.
        const int c = i + ox + oy * w;
        const int cdx = distx[c];
        const int cdy = disty[c];
        const int nx = cdx - ox;
        const int ny = cdy - oy;
        const double newDist = distanceFromNeighbour(img, gx, gy, w, c, cdx, cdy, nx, ny);
        if (newDist < dist[i] - kEpsilon) {
            distx[i] = static_cast<short>(nx);
            disty[i] = static_cast<short>(ny);
            dist[i] = newDist;
            changed = true;
        }
    };

    // Forward sweeps go top to bottom testing left, up-left, up and up-right neighbours, then
    // right to left testing the right one; backward sweeps mirror this. Pixels at zero or below
    // are skipped. Passes repeat until none improves.
    do {
        changed = false;
        for (int y = 1; y < h; ++y) {
            int i = y * w;
            if (dist[i] > 0) {
                test(i, 0, -1);
                if (w > 1) {
                    test(i, 1, -1);
                }
            }
            ++i;
            for (int x = 1; x < w - 1; ++x, ++i) {
                if (dist[i] <= 0) {
                    continue;
                }
                test(i, -1, 0);
                test(i, -1, -1);
                test(i, 0, -1);
                test(i, 1, -1);
            }
            if (w > 1 && dist[i] > 0) {
                test(i, -1, 0);
                test(i, -1, -1);
                test(i, 0, -1);
            }
            i = y * w + w - 2;
            for (int x = w - 2; x >= 0; --x, --i) {
                if (dist[i] <= 0) {
                    continue;
                }
                test(i, 1, 0);
            }
        }
        for (int y = h - 2; y >= 0; --y) {
            int i = y * w + w - 1;
            if (dist[i] > 0) {
                test(i, 0, 1);
                if (w > 1) {
                    test(i, -1, 1);
                }
            }
            --i;
            for (int x = w - 2; x > 0; --x, --i) {
                if (dist[i] <= 0) {
                    continue;
                }
                test(i, 1, 0);
                test(i, 1, 1);
                test(i, 0, 1);
                test(i, -1, 1);
            }
            if (w > 1 && dist[i] > 0) {
                test(i, 1, 0);
                test(i, 1, 1);
                test(i, 0, 1);
            }
            i = y * w + 1;
            for (int x = 1; x < w; ++x, ++i) {
                if (dist[i] <= 0) {
                    continue;
                }
                test(i, -1, 0);
            }
        }
    } while (changed);
}

std::vector<unsigned char> makeDistanceMap(const unsigned char* bitmap, int w, int h) {
    const int outW = w + 2 * kSpread;
    const int outH = h + 2 * kSpread;
    const size_t count = static_cast<size_t>(outW) * outH;
    std::vector<double> data(count, 0.0);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            data[static_cast<size_t>(r + kSpread) * outW + c + kSpread] =
                bitmap[static_cast<size_t>(r) * w + c] / 255.0;
        }
    }
    std::vector<double> gx(count, 0.0);
    std::vector<double> gy(count, 0.0);
    std::vector<short> xdist(count);
    std::vector<short> ydist(count);
    std::vector<double> outside(count);
    std::vector<double> inside(count);

    computeEdgeGradients(data.data(), outW, outH, gx.data(), gy.data());
    euclideanDistanceTransform(data.data(), gx.data(), gy.data(), outW, outH, xdist.data(), ydist.data(),
                               outside.data());
    for (double& d : outside) {
        d = std::max(d, 0.0);
    }

    // Inverting the coverage swaps inside and outside, so the second pass measures how deep each
    // covered pixel lies.
    for (double& v : data) {
        v = 1.0 - v;
    }
    std::fill(gx.begin(), gx.end(), 0.0);
    std::fill(gy.begin(), gy.end(), 0.0);
    computeEdgeGradients(data.data(), outW, outH, gx.data(), gy.data());
    euclideanDistanceTransform(data.data(), gx.data(), gy.data(), outW, outH, xdist.data(), ydist.data(),
                               inside.data());
    for (double& d : inside) {
        d = std::max(d, 0.0);
    }

    std::vector<unsigned char> out(count);
    for (size_t i = 0; i < count; ++i) {
        // Outside distance lowers the value and inside distance raises it, 16 levels per pixel: on
        // the edge 128, 2 pixels out 96, 8 or more out 0, 3 pixels in 176.
        const double value = std::clamp(128.0 - 16.0 * (outside[i] - inside[i]), 0.0, 255.0);
        out[i] = static_cast<unsigned char>(value);
    }
    return out;
}

}  // namespace ge
