#include "raster.h"

#include <cinema/bitmap.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace hostdraw {

namespace {

std::uint8_t ToByte(Float v) { return std::uint8_t(std::clamp(std::lround(v * 255.0), 0L, 255L)); }

// Shared edges belong to exactly one of the two triangles that traverse them (in opposite
// directions), so a translucent quad has no darker diagonal.
bool OwnsTie(Float dx, Float dy) { return dy > 0 || (dy == 0 && dx > 0); }

} // namespace

void Raster::Resize(int w, int h) {
  _w = std::max(w, 0);
  _h = std::max(h, 0);
  _rgba.assign(size_t(_w) * size_t(_h) * 4, 0);
  _depth.assign(size_t(_w) * size_t(_h), std::numeric_limits<float>::infinity());
}

void Raster::Clear(const Vector& bg) {
  const std::uint8_t r = ToByte(bg.x), g = ToByte(bg.y), b = ToByte(bg.z);
  for (size_t i = 0; i < _rgba.size(); i += 4) {
    _rgba[i] = r;
    _rgba[i + 1] = g;
    _rgba[i + 2] = b;
    _rgba[i + 3] = 255;
  }
  std::fill(_depth.begin(), _depth.end(), std::numeric_limits<float>::infinity());
}

void Raster::Blend(int x, int y, Float r, Float g, Float b, Float a) {
  std::uint8_t* p = &_rgba[(size_t(y) * size_t(_w) + size_t(x)) * 4];
  if (a >= 1) {
    p[0] = ToByte(r);
    p[1] = ToByte(g);
    p[2] = ToByte(b);
    p[3] = 255;
    return;
  }
  if (a <= 0) return;
  const Float k = 1 - a;
  p[0] = ToByte(r * a + p[0] / 255.0 * k);
  p[1] = ToByte(g * a + p[1] / 255.0 * k);
  p[2] = ToByte(b * a + p[2] / 255.0 * k);
  p[3] = ToByte(a + p[3] / 255.0 * k);
}

void SampleTexture(const Texture& tex, Float u, Float v, Float& r, Float& g, Float& b, Float& a) {
  const cinema::BaseBitmap* bmp = tex.bmp;
  const int w = bmp->GetBw(), h = bmp->GetBh();
  const auto& px = bmp->Pixels();
  const cinema::BaseBitmap* alpha = tex.useAlpha ? bmp->GetInternalChannel() : nullptr;
  auto fetch = [&](int x, int y, Float& fr, Float& fg, Float& fb, Float& fa) {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    const size_t i = size_t(y) * size_t(w) + size_t(x);
    fr = px[i * 3] / 255.0;
    fg = px[i * 3 + 1] / 255.0;
    fb = px[i * 3 + 2] / 255.0;
    fa = alpha ? alpha->Pixels()[i] / 255.0 : 1.0;
  };
  const Float fx = u * w - 0.5, fy = v * h - 0.5;
  if (!tex.bilinear) {
    fetch(int(std::floor(fx + 0.5)), int(std::floor(fy + 0.5)), r, g, b, a);
    return;
  }
  const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
  const Float tx = fx - x0, ty = fy - y0;
  Float c[4][4];
  fetch(x0, y0, c[0][0], c[0][1], c[0][2], c[0][3]);
  fetch(x0 + 1, y0, c[1][0], c[1][1], c[1][2], c[1][3]);
  fetch(x0, y0 + 1, c[2][0], c[2][1], c[2][2], c[2][3]);
  fetch(x0 + 1, y0 + 1, c[3][0], c[3][1], c[3][2], c[3][3]);
  // Colours weighted by alpha, so transparent texels do not bleed their colour.
  Float acc[4] = {0, 0, 0, 0};
  const Float wt[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
  for (int k = 0; k < 4; ++k) {
    const Float wa = wt[k] * c[k][3];
    acc[0] += c[k][0] * wa;
    acc[1] += c[k][1] * wa;
    acc[2] += c[k][2] * wa;
    acc[3] += wa;
  }
  a = acc[3];
  if (a > 1e-9) {
    r = acc[0] / a;
    g = acc[1] / a;
    b = acc[2] / a;
  } else {
    r = g = b = 0;
  }
}

void Raster::Triangle(const RVertex& a0, const RVertex& b0, const RVertex& c0, const Texture* tex,
                      const RasterState& st) {
  const RVertex* v[3] = {&a0, &b0, &c0};
  Float area = (v[1]->x - v[0]->x) * (v[2]->y - v[0]->y) - (v[1]->y - v[0]->y) * (v[2]->x - v[0]->x);
  if (!(std::fabs(area) > 1e-12)) return;
  if (area < 0) {
    std::swap(v[1], v[2]);
    area = -area;
  }
  const Float minX = std::min({v[0]->x, v[1]->x, v[2]->x}), maxX = std::max({v[0]->x, v[1]->x, v[2]->x});
  const Float minY = std::min({v[0]->y, v[1]->y, v[2]->y}), maxY = std::max({v[0]->y, v[1]->y, v[2]->y});
  const int x0 = std::max(0, int(std::floor(minX))), x1 = std::min(_w - 1, int(std::ceil(maxX)));
  const int y0 = std::max(0, int(std::floor(minY))), y1 = std::min(_h - 1, int(std::ceil(maxY)));
  if (x0 > x1 || y0 > y1) return;
  const bool textured = tex && tex->bmp && tex->bmp->GetBw() > 0 && tex->bmp->GetBh() > 0;

  // Edge i is opposite vertex i; its function is positive inside.
  struct Edge { Float ax, ay, dx, dy; bool tie; };
  Edge e[3];
  for (int i = 0; i < 3; ++i) {
    const RVertex& p = *v[(i + 1) % 3];
    const RVertex& q = *v[(i + 2) % 3];
    e[i] = {p.x, p.y, q.x - p.x, q.y - p.y, false};
    e[i].tie = OwnsTie(e[i].dx, e[i].dy);
  }
  auto edge = [&](const Edge& E, Float px, Float py) { return E.dx * (py - E.ay) - E.dy * (px - E.ax); };

  for (int y = y0; y <= y1; ++y) {
    const Float py = y + 0.5;
    for (int x = x0; x <= x1; ++x) {
      const Float px = x + 0.5;
      Float l[3];
      bool inside = true;
      for (int i = 0; i < 3 && inside; ++i) {
        l[i] = edge(e[i], px, py);
        inside = l[i] > 0 || (l[i] == 0 && e[i].tie);
      }
      if (!inside) continue;
      const Float l0 = l[0] / area, l1 = l[1] / area, l2 = l[2] / area;
      const Float pw = l0 * v[0]->w + l1 * v[1]->w + l2 * v[2]->w;
      if (!(pw != 0)) continue;
      const Float k0 = l0 * v[0]->w / pw, k1 = l1 * v[1]->w / pw, k2 = l2 * v[2]->w / pw;
      const Float z = k0 * v[0]->z + k1 * v[1]->z + k2 * v[2]->z;
      const size_t di = size_t(y) * size_t(_w) + size_t(x);
      const float dz = float(z * st.depthScale);
      if (st.depthTest && !(dz <= _depth[di])) continue;
      Float r = k0 * v[0]->colour.x + k1 * v[1]->colour.x + k2 * v[2]->colour.x;
      Float g = k0 * v[0]->colour.y + k1 * v[1]->colour.y + k2 * v[2]->colour.y;
      Float b = k0 * v[0]->colour.z + k1 * v[1]->colour.z + k2 * v[2]->colour.z;
      Float alpha = st.opacity;
      if (textured) {
        const Float u = k0 * v[0]->u + k1 * v[1]->u + k2 * v[2]->u;
        const Float t = k0 * v[0]->v + k1 * v[1]->v + k2 * v[2]->v;
        Float tr, tg, tb, ta;
        SampleTexture(*tex, u, t, tr, tg, tb, ta);
        r *= tr;
        g *= tg;
        b *= tb;
        alpha *= ta;
      }
      if (alpha <= 0) continue;
      Blend(x, y, r, g, b, alpha);
      if (st.depthWrite && alpha >= 1) _depth[di] = dz;
    }
  }
}

void Raster::Line(const RVertex& a, const RVertex& b, const Vector& colour, const RasterState& st) {
  const Float dx = b.x - a.x, dy = b.y - a.y;
  const Float len = std::max(std::fabs(dx), std::fabs(dy));
  const int steps = std::max(1, int(std::ceil(len)));
  if (!(len < 1e7)) return;
  int lastX = std::numeric_limits<int>::min(), lastY = lastX;
  for (int i = 0; i <= steps; ++i) {
    const Float t = Float(i) / steps;
    const int x = int(std::floor(a.x + dx * t));
    const int y = int(std::floor(a.y + dy * t));
    if (x == lastX && y == lastY) continue;
    lastX = x;
    lastY = y;
    if (x < 0 || y < 0 || x >= _w || y >= _h) continue;
    // Perspective-correct depth along the line.
    const Float pw = (1 - t) * a.w + t * b.w;
    if (!(pw != 0)) continue;
    const Float z = ((1 - t) * a.w * a.z + t * b.w * b.z) / pw;
    const size_t di = size_t(y) * size_t(_w) + size_t(x);
    const float dz = float(z * st.depthScale);
    if (st.depthTest && !(dz <= _depth[di])) continue;
    Blend(x, y, colour.x, colour.y, colour.z, st.opacity);
    if (st.depthWrite && st.opacity >= 1) _depth[di] = std::min(_depth[di], dz);
  }
}

void Raster::Coverage(int x, int y, int w, int h, const std::uint8_t* mask, const Vector& colour, Float opacity) {
  for (int j = 0; j < h; ++j) {
    const int py = y + j;
    if (py < 0 || py >= _h) continue;
    for (int i = 0; i < w; ++i) {
      const int px = x + i;
      if (px < 0 || px >= _w) continue;
      const std::uint8_t m = mask[size_t(j) * size_t(w) + size_t(i)];
      if (m) Blend(px, py, colour.x, colour.y, colour.z, opacity * m / 255.0);
    }
  }
}

void Raster::FillRect(int x0, int y0, int x1, int y1, const Vector& colour, Float opacity) {
  for (int y = std::max(0, y0); y <= std::min(_h - 1, y1); ++y)
    for (int x = std::max(0, x0); x <= std::min(_w - 1, x1); ++x) Blend(x, y, colour.x, colour.y, colour.z, opacity);
}

} // namespace hostdraw
