#include "raster.h"

#include <cinema/bitmap.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace hostdraw {

namespace {

inline std::uint8_t ToByte(Float v) {
  const Float f = v * 255.0 + 0.5;
  return f <= 0 ? 0 : f >= 255 ? 255 : std::uint8_t(int(f));
}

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

void Raster::ClearTransparent() {
  std::fill(_rgba.begin(), _rgba.end(), std::uint8_t(0));
  std::fill(_depth.begin(), _depth.end(), std::numeric_limits<float>::infinity());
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

bool TextureView::Bind(const Texture& tex) {
  if (!tex.bmp || tex.bmp->GetBw() <= 0 || tex.bmp->GetBh() <= 0) return false;
  w = tex.bmp->GetBw();
  h = tex.bmp->GetBh();
  rgb = tex.bmp->Pixels().data();
  const cinema::BaseBitmap* channel = tex.useAlpha ? tex.bmp->GetInternalChannel() : nullptr;
  alpha = channel && channel->GetBw() == w && channel->GetBh() == h ? channel->Pixels().data() : nullptr;
  bilinear = tex.bilinear;
  return rgb != nullptr;
}

void TextureView::Sample(Float u, Float v, Float& r, Float& g, Float& b, Float& a) const {
  constexpr Float k = 1.0 / 255.0;
  const Float fx = u * w - 0.5, fy = v * h - 0.5;
  if (!bilinear) {
    const int x = std::clamp(int(std::floor(fx + 0.5)), 0, w - 1), y = std::clamp(int(std::floor(fy + 0.5)), 0, h - 1);
    const size_t i = size_t(y) * size_t(w) + size_t(x);
    r = rgb[i * 3] * k;
    g = rgb[i * 3 + 1] * k;
    b = rgb[i * 3 + 2] * k;
    a = alpha ? alpha[i] * k : 1.0;
    return;
  }
  const int xf = int(std::floor(fx)), yf = int(std::floor(fy));
  const Float tx = fx - xf, ty = fy - yf;
  const int xa = std::clamp(xf, 0, w - 1), xb = std::clamp(xf + 1, 0, w - 1);
  const int ya = std::clamp(yf, 0, h - 1), yb = std::clamp(yf + 1, 0, h - 1);
  const size_t idx[4] = {size_t(ya) * size_t(w) + size_t(xa), size_t(ya) * size_t(w) + size_t(xb),
                         size_t(yb) * size_t(w) + size_t(xa), size_t(yb) * size_t(w) + size_t(xb)};
  const Float wt[4] = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
  // Colours weighted by alpha, so transparent texels do not bleed their colour.
  Float acc[4] = {0, 0, 0, 0};
  for (int q = 0; q < 4; ++q) {
    const Float wa = wt[q] * (alpha ? alpha[idx[q]] * k : 1.0);
    acc[0] += rgb[idx[q] * 3] * wa;
    acc[1] += rgb[idx[q] * 3 + 1] * wa;
    acc[2] += rgb[idx[q] * 3 + 2] * wa;
    acc[3] += wa;
  }
  a = acc[3];
  if (a > 1e-9) {
    r = acc[0] * k / a;
    g = acc[1] * k / a;
    b = acc[2] * k / a;
  } else {
    r = g = b = 0;
  }
}

void SampleTexture(const Texture& tex, Float u, Float v, Float& r, Float& g, Float& b, Float& a) {
  TextureView view;
  if (!view.Bind(tex)) {
    r = g = b = a = 0;
    return;
  }
  view.Sample(u, v, r, g, b, a);
}

void Raster::Triangle(const RVertex& a0, const RVertex& b0, const RVertex& c0, const Texture* tex,
                      const RasterState& st) {
  const RVertex* v[3] = {&a0, &b0, &c0};
  Float area = (v[1]->x - v[0]->x) * (v[2]->y - v[0]->y) - (v[1]->y - v[0]->y) * (v[2]->x - v[0]->x);
  if (!(std::fabs(area) > 1e-12)) return;
  if (area < 0) std::swap(v[1], v[2]);
  const Float minX = std::min({v[0]->x, v[1]->x, v[2]->x}), maxX = std::max({v[0]->x, v[1]->x, v[2]->x});
  const Float minY = std::min({v[0]->y, v[1]->y, v[2]->y}), maxY = std::max({v[0]->y, v[1]->y, v[2]->y});
  if (!(std::isfinite(minX) && std::isfinite(maxX) && std::isfinite(minY) && std::isfinite(maxY))) return;
  // Bounds clamped as floats first: far vertices (near the camera plane) stay defined.
  const Float fx0 = std::max(0.0, std::floor(minX)), fx1 = std::min(Float(_w - 1), std::ceil(maxX));
  const Float fy0 = std::max(0.0, std::floor(minY)), fy1 = std::min(Float(_h - 1), std::ceil(maxY));
  if (!(fx0 <= fx1 && fy0 <= fy1)) return;
  const int x0 = int(fx0), x1 = int(fx1), y0 = int(fy0), y1 = int(fy1);
  TextureView tv;
  const bool textured = tex && tv.Bind(*tex);

  // Edge i is opposite vertex i: E_i(px, py) = dx (py - ay) - dy (px - ax), positive inside.
  Float ax[3], ay[3], dx[3], dy[3];
  bool tie[3];
  for (int i = 0; i < 3; ++i) {
    const RVertex& p = *v[(i + 1) % 3];
    const RVertex& q = *v[(i + 2) % 3];
    ax[i] = p.x;
    ay[i] = p.y;
    dx[i] = q.x - p.x;
    dy[i] = q.y - p.y;
    tie[i] = OwnsTie(dx[i], dy[i]);
  }
  // Per-vertex values pre-multiplied by w, for perspective-correct interpolation.
  Float w[3], zw[3], rw[3], gw[3], bw[3], uw[3], vw[3];
  for (int i = 0; i < 3; ++i) {
    w[i] = v[i]->w;
    zw[i] = v[i]->z * w[i];
    rw[i] = v[i]->colour.x * w[i];
    gw[i] = v[i]->colour.y * w[i];
    bw[i] = v[i]->colour.z * w[i];
    uw[i] = v[i]->u * w[i];
    vw[i] = v[i]->v * w[i];
  }
  const float scale = float(st.depthScale);
  // Flat colour (the host's shaded meshes, most fills): no colour interpolation.
  const bool flat = v[0]->colour == v[1]->colour && v[1]->colour == v[2]->colour;
  const Vector flatColour = v[0]->colour;

  for (int y = y0; y <= y1; ++y) {
    const Float py = y + 0.5;
    // The row's span: where every edge function is non-negative (one pixel of margin; the
    // exact test below decides the pixels at the ends).
    Float lo = x0, hi = x1 + 1;
    Float c[3];
    bool empty = false;
    for (int i = 0; i < 3; ++i) {
      c[i] = dx[i] * (py - ay[i]) + dy[i] * ax[i];  // E_i = c_i - dy_i px
      if (dy[i] > 0) hi = std::min(hi, c[i] / dy[i] + 1);
      else if (dy[i] < 0) lo = std::max(lo, c[i] / dy[i] - 1);
      else if (c[i] < 0 || (c[i] == 0 && !tie[i])) empty = true;
    }
    if (empty || !(lo <= hi)) continue;
    const int xs = std::max(x0, int(std::floor(lo - 0.5))), xe = std::min(x1, int(std::ceil(hi - 0.5)));
    float* depthRow = &_depth[size_t(y) * size_t(_w)];
    for (int x = xs; x <= xe; ++x) {
      const Float px = x + 0.5;
      const Float l0 = c[0] - dy[0] * px, l1 = c[1] - dy[1] * px, l2 = c[2] - dy[2] * px;
      if (!(l0 > 0 || (l0 == 0 && tie[0])) || !(l1 > 0 || (l1 == 0 && tie[1])) || !(l2 > 0 || (l2 == 0 && tie[2])))
        continue;
      const Float pw = l0 * w[0] + l1 * w[1] + l2 * w[2];
      if (!(pw > 0)) continue;
      // The depth test without a division: z = n / pw, and pw > 0.
      const Float n = l0 * zw[0] + l1 * zw[1] + l2 * zw[2];
      if (st.depthTest && !(n * scale <= Float(depthRow[x]) * pw)) continue;
      const Float inv = 1.0 / pw;
      const float dz = float(n * inv * scale);
      Float r, g, b;
      if (flat) {
        r = flatColour.x;
        g = flatColour.y;
        b = flatColour.z;
      } else {
        r = (l0 * rw[0] + l1 * rw[1] + l2 * rw[2]) * inv;
        g = (l0 * gw[0] + l1 * gw[1] + l2 * gw[2]) * inv;
        b = (l0 * bw[0] + l1 * bw[1] + l2 * bw[2]) * inv;
      }
      Float alpha = st.opacity;
      if (textured) {
        Float tr, tg, tb, ta;
        tv.Sample((l0 * uw[0] + l1 * uw[1] + l2 * uw[2]) * inv, (l0 * vw[0] + l1 * vw[1] + l2 * vw[2]) * inv, tr, tg,
                  tb, ta);
        r *= tr;
        g *= tg;
        b *= tb;
        alpha *= ta;
      }
      if (alpha <= 0) continue;
      Blend(x, y, r, g, b, alpha);
      if (st.depthWrite && alpha >= 1) depthRow[x] = dz;
    }
  }
}

void Raster::Line(const RVertex& a0, const RVertex& b0, const Vector& colour, const RasterState& st) {
  if (!(std::isfinite(a0.x) && std::isfinite(a0.y) && std::isfinite(b0.x) && std::isfinite(b0.y))) return;
  // Clip to the frame (one pixel of margin), keeping the parameter for depth.
  Float t0 = 0, t1 = 1;
  const Float ex = b0.x - a0.x, ey = b0.y - a0.y;
  const Float p[4] = {-ex, ex, -ey, ey};
  const Float q[4] = {a0.x + 1, Float(_w) + 1 - a0.x, a0.y + 1, Float(_h) + 1 - a0.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return;
      continue;
    }
    const Float r = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, r);
    else t1 = std::min(t1, r);
  }
  if (t0 > t1) return;
  auto at = [&](Float t) {
    RVertex v = a0;
    v.x = a0.x + ex * t;
    v.y = a0.y + ey * t;
    // Depth follows 1/z (w) linearly on screen.
    v.w = a0.w + (b0.w - a0.w) * t;
    v.z = v.w != 0 ? (a0.w * a0.z + (b0.w * b0.z - a0.w * a0.z) * t) / v.w : a0.z;
    return v;
  };
  const RVertex a = at(t0), b = at(t1);
  const Float dx = b.x - a.x, dy = b.y - a.y;
  const Float len = std::max(std::fabs(dx), std::fabs(dy));
  const int steps = std::max(1, int(std::ceil(len)));
  int lastX = std::numeric_limits<int>::min(), lastY = lastX;
  for (int i = 0; i <= steps; ++i) {
    const Float t = Float(i) / steps;
    const int x = int(std::floor(a.x + dx * t));
    const int y = int(std::floor(a.y + dy * t));
    if (x == lastX && y == lastY) continue;
    lastX = x;
    lastY = y;
    if (x < 0 || y < 0 || x >= _w || y >= _h) continue;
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
