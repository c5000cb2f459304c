// The packed display list: per item its scalars in a fixed record and its corners in a
// shared pool, both in chunks that never move while a draw records.
#include "detail/view_records.h"

#include <algorithm>
#include <cstring>

namespace hostdetail {

using cinema::Vector;

// The flags say how to read the rest: aux is a camera index or a text index, never both, and the
// colour and pixel corners may be absent from the pool.
struct DisplayList::Packed {
  enum Flag : std::uint8_t {
    kHostGeometry = 1,
    kScreenSpace = 2,
    kDepthTest = 4,
    kColoursSame = 8,     // every corner colour is the item's colour: none kept
    kScreenDerived = 16,  // pixel corners from the world corners and cameras_[aux]
    kHasText = 32,        // the text is texts_[aux]
  };
  const cinema::BaseList2D* owner;
  const cinema::BaseBitmap* bitmap;
  std::size_t first;  // its corners: the colour, the corner colours, world, then pixel corners
  std::uint32_t aux;
  std::int32_t transparency, depthOffset, drawParam, pass, alpha;
  std::uint8_t kind, flags, colours, world, screen;
};

namespace {

// Bit for bit: a recorded corner is handed out as it was, signed zeros and all.
bool Same(const Vector& a, const Vector& b) {
  // Unlike ==, the byte comparison tells 0.0 from -0.0 and accepts a NaN that has the same bits.
  const double x[3] = {a.x, a.y, a.z}, y[3] = {b.x, b.y, b.z};
  return std::memcmp(x, y, sizeof x) == 0;
}

// Compares just the fields Project uses, so a difference in mg alone does not store another
// camera. Scale and centre travel in a Vector to get the same bitwise test.
bool SameProjection(const ViewCamera& a, const ViewCamera& b) {
  return Same(a.inv.off, b.inv.off) && Same(a.inv.v1, b.inv.v1) && Same(a.inv.v2, b.inv.v2) &&
         Same(a.inv.v3, b.inv.v3) && a.perspective == b.perspective && Same(Vector(a.scale, a.cx, a.cy), Vector(b.scale, b.cx, b.cy));
}

// As the draw calls work out a corner's pixel position.
Vector Project(const ViewCamera& cam, const Vector& world) { return cam.ToScreen(cam.inv * world); }

} // namespace

DisplayList::DisplayList() = default;
// Defined here, where Packed is complete, because deleting the chunks needs its full type.
DisplayList::~DisplayList() = default;

// Does not check i, which must be below size(). Item 5000 is slot 904 of chunk 1.
const DisplayList::Packed& DisplayList::At(std::size_t i) const { return items_[i / kItemsPerChunk][i % kItemsPerChunk]; }

const cinema::BaseList2D* DisplayList::OwnerAt(std::size_t i) const { return At(i).owner; }

// Counts chunks at full size, however little of them is in use.
std::size_t DisplayList::BytesHeld() const {
  std::size_t bytes = items_.capacity() * sizeof(items_[0]) + corners_.capacity() * sizeof(corners_[0]) +
                      items_.size() * kItemsPerChunk * sizeof(Packed) + corners_.size() * kCornersPerChunk * sizeof(Corner) +
                      texts_.capacity() * sizeof(std::string) + cameras_.capacity() * sizeof(ViewCamera);
  for (const std::string& t : texts_) bytes += t.capacity() + 1;
  return bytes;
}

// Packs the scalars, decides which corners can be left out, then stores the others in the pool.
// Whatever is left out must be rebuilt by operator[] to the same bits.
void DisplayList::push_back(const DisplayItem& item, const ViewCamera& cam) {
  Packed p{};
  p.owner = item.owner;
  p.bitmap = item.bitmap;
  p.transparency = item.transparency;
  p.depthOffset = item.depthOffset;
  p.drawParam = item.drawParam;
  p.pass = std::int32_t(item.pass);
  p.alpha = std::int32_t(item.alpha);
  p.kind = std::uint8_t(item.kind);
  p.colours = std::uint8_t(item.colours.size());
  p.world = std::uint8_t(item.world.size());
  p.screen = std::uint8_t(item.screen.size());
  p.flags = std::uint8_t((item.hostGeometry ? Packed::kHostGeometry : 0) | (item.screenSpace ? Packed::kScreenSpace : 0) |
                         (item.depthTest ? Packed::kDepthTest : 0));
  // Stays true for an item without corner colours, which then stores just its main colour.
  bool coloursSame = true;
  for (const Vector& c : item.colours) coloursSame = coloursSame && Same(c, item.colour);
  // Text rules this out because aux has room for one index only.
  bool derived = item.text.empty() && p.world > 0 && p.screen == p.world;
  // Projects each world corner now and compares the bits; a single mismatch makes the item keep
  // its pixel corners.
  for (std::size_t i = 0; derived && i < item.world.size(); ++i) derived = Same(Project(cam, item.world[i]), item.screen[i]);
  if (coloursSame) p.flags |= Packed::kColoursSame;
  if (derived) {
    p.flags |= Packed::kScreenDerived;
    // Looks only at the latest camera, so a run of calls through one camera stores it once, while
    // switching A, B, A stores three.
    if (cameras_.empty() || !SameProjection(cameras_.back(), cam)) cameras_.push_back(cam);
    p.aux = std::uint32_t(cameras_.size() - 1);
  } else if (!item.text.empty()) {
    p.flags |= Packed::kHasText;
    texts_.push_back(item.text);
    p.aux = std::uint32_t(texts_.size() - 1);
  }

  // An item's corners lie in one chunk.
  const std::size_t need = 1 + (coloursSame ? 0 : p.colours) + p.world + (derived ? 0 : p.screen);
  std::size_t at = cornerCount_;
  // Skips to the next chunk when the item would straddle two, since reading walks one plain
  // pointer. With 8190 taken and 5 needed, it starts at 8192 and leaves a gap of 2.
  if (at % kCornersPerChunk + need > kCornersPerChunk) at = (at / kCornersPerChunk + 1) * kCornersPerChunk;
  // Chunks kept by clear() are used again before new ones are allocated.
  while (corners_.size() * kCornersPerChunk < at + need)
    corners_.push_back(std::make_unique_for_overwrite<Corner[]>(kCornersPerChunk));
  Corner* out = &corners_[at / kCornersPerChunk][at % kCornersPerChunk];
  const auto put = [&out](const Vector& v) { *out++ = {v.x, v.y, v.z}; };
  // The order from here on is the one in which operator[] reads the corners back.
  put(item.colour);
  if (!coloursSame)
    for (const Vector& c : item.colours) put(c);
  for (const Vector& w : item.world) put(w);
  if (!derived)
    for (const Vector& s : item.screen) put(s);
  p.first = at;
  cornerCount_ = at + need;

  if (size_ / kItemsPerChunk >= items_.size()) items_.push_back(std::make_unique_for_overwrite<Packed[]>(kItemsPerChunk));
  items_[size_ / kItemsPerChunk][size_ % kItemsPerChunk] = p;
  ++size_;
}

// Unpacks a fresh DisplayItem on each call, so changing the result does not alter the list.
DisplayItem DisplayList::operator[](std::size_t i) const {
  const Packed& p = At(i);
  DisplayItem it;
  it.kind = DisplayItem::Kind(p.kind);
  it.pass = cinema::DRAWPASS(p.pass);
  it.owner = p.owner;
  it.hostGeometry = p.flags & Packed::kHostGeometry;
  it.screenSpace = p.flags & Packed::kScreenSpace;
  it.depthTest = p.flags & Packed::kDepthTest;
  it.transparency = p.transparency;
  it.depthOffset = p.depthOffset;
  it.drawParam = p.drawParam;
  it.bitmap = p.bitmap;
  it.alpha = cinema::DRAW_ALPHA(p.alpha);
  const Corner* in = &corners_[p.first / kCornersPerChunk][p.first % kCornersPerChunk];
  const auto get = [&in] {
    const Corner c = *in++;
    return Vector(c.x, c.y, c.z);
  };
  it.colour = get();
  // With equal colours get() is not called, which keeps the read pointer on the first world
  // corner.
  for (std::uint8_t k = 0; k < p.colours; ++k) it.colours.push_back(p.flags & Packed::kColoursSame ? it.colour : get());
  for (std::uint8_t k = 0; k < p.world; ++k) it.world.push_back(get());
  if (p.flags & Packed::kScreenDerived) {
    // Needs the world corners read above, and uses the same Project as recording did, so the bits
    // tested there come out again.
    for (const Vector& w : it.world) it.screen.push_back(Project(cameras_[p.aux], w));
  } else {
    for (std::uint8_t k = 0; k < p.screen; ++k) it.screen.push_back(get());
  }
  if (p.flags & Packed::kHasText) it.text = texts_[p.aux];
  return it;
}

void DisplayList::clear() {
  // Chunks the last draw left unused go; those it filled are filled again by the next.
  items_.resize(std::min(items_.size(), (size_ + kItemsPerChunk - 1) / kItemsPerChunk));
  // Rounds up to whole chunks, gaps included: 9000 corners keep 2 chunks. Both resizes need the
  // old counts, so the counters are reset afterwards; a second clear with nothing recorded between
  // gives up the remaining chunks.
  corners_.resize(std::min(corners_.size(), (cornerCount_ + kCornersPerChunk - 1) / kCornersPerChunk));
  size_ = 0;
  cornerCount_ = 0;
  texts_.clear();
  cameras_.clear();
}

} // namespace hostdetail
