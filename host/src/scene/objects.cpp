// Built-in objects' defaults, texture tags, and the in/exclude list data type.
#include <cinema/description.h>
#include <cinema/files.h>
#include <cinema/objects.h>

#include "../data/builtin_types.h"
#include "../gui/description_keys.h"
#include "../image/codecs.h"
#include "object_defaults.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace cinema {

// Finish calls this before a plug-in's Init, and not for clones. A type not named here gets
// nothing added to its container.
void ApplyHostDefaults(BaseList2D* node) {
  if (!node) return;
  BaseContainer* bc = node->GetDataInstance();
  switch (node->GetClassification()) {
    case Obase:
      switch (node->GetType()) {
        case Onull:
          bc->SetInt32(NULLOBJECT_DISPLAY, 1);
          bc->SetFloat(NULLOBJECT_RADIUS, 10.0);
          bc->SetInt32(NULLOBJECT_ORIENTATION, 0);
          break;
        case Ocube: bc->SetVector(PRIM_CUBE_LEN, Vector(200.0)); break;
        case Ocamera:
          // With focal length and aperture equal, the field of view is 2 * atan(36 / (2 * 36)),
          // about 53 degrees.
          bc->SetFloat(CAMERA_FOCAL_LENGTH, 36.0);
          bc->SetFloat(CAMERA_APERTURE, 36.0);
          bc->SetFloat(CAMERA_FILM_OFFSET_X, 0.0);
          bc->SetFloat(CAMERA_FILM_OFFSET_Y, 0.0);
          bc->SetFloat(CAMERA_NEAR_CLIP, 0.0);
          bc->SetInt32(CAMERA_NEAR_CLIP_ENABLE, 0);
          break;
        case Olight: {
          bc->SetFloat(LIGHT_BRIGHTNESS, 1.0);
          bc->SetInt32(LIGHT_TYPE, LIGHT_TYPE_OMNI);
          bc->SetInt32(LIGHT_SHADOW_TYPE, LIGHT_SHADOW_NONE);
          bc->SetFloat(LIGHT_INNER_ANGLE, 0.0);
          // The angle is stored in radians: 30 degrees is about 0.524.
          bc->SetFloat(LIGHT_OUTER_ANGLE, 30.0 * M_PI / 180.0);
          bc->SetFloat(LIGHT_ASPECT_RATIO, 1.0);
          bc->SetData(LIGHT_EXCLUSION_LIST, GeData(CUSTOMDATATYPE_INEXCLUDE_LIST, InExcludeData()));
          bc->SetInt32(LIGHT_EXCLUSION_MODE, LIGHT_EXCLUSION_EXCLUDE);
          break;
        }
        default: break;
      }
      break;
    case Tbase:
      if (node->GetType() == Ttexture) {
        bc->SetLink(TEXTURETAG_MATERIAL, nullptr);
        bc->SetInt32(TEXTURETAG_PROJECTION, TEXTURETAG_PROJECTION_UVW);
        bc->SetString(TEXTURETAG_RESTRICTION, String());
        bc->SetLink(TEXTURETAG_CAMERA, nullptr);
      }
      break;
    case Rbase:
      bc->SetInt32(RDATA_RENDERENGINE, RDATA_RENDERENGINE_STANDARD);
      bc->SetInt32(RDATA_ANTIALIASING, 1);
      bc->SetInt32(RDATA_RESOLUTION_PRESET, 0);
      bc->SetInt32(RDATA_XRES, 1280);
      bc->SetInt32(RDATA_YRES, 720);
      // Follows from the two sizes above, about 1.778; change them together.
      bc->SetFloat(RDATA_FILMASPECT, 1280.0 / 720.0);
      bc->SetFloat(RDATA_PIXELASPECT, 1.0);
      break;
    default: break;
  }
}

// The render settings are the host's own node: their numbers are described here. A
// render makes a picture of the stored resolution, so a size no picture can have failed
// every render of the scene.
const std::vector<DescriptionParameter>& RenderDataParameters() {
  // Built once, on the first call, and kept for the run, so the reference handed out stays valid.
  static const std::vector<DescriptionParameter> parameters = [] {
    const auto described = [](Int32 id, const char* type, Float min, Float max) {
      DescriptionParameter p;
      p.id = id;
      p.type = type;
      p.hasRange = true;
      p.min = min;
      p.max = max;
      // Compared as text through string_view, since two char pointers would compare addresses.
      // Anything but "real" becomes DA_LONG.
      p.dtype = std::string_view(type) == "real" ? DA_REAL : DA_LONG;
      return p;
    };
    // The renderer's anti-aliasing settings run from none to the best.
    DescriptionParameter antialiasing = described(RDATA_ANTIALIASING, "long", 0, 2);
    antialiasing.settings.SetBool(hostgui::kDescNearest, true);
    return std::vector<DescriptionParameter>{
        antialiasing,
        described(RDATA_XRES, "long", 1, hostimg::kMaxSide),
        described(RDATA_YRES, "long", 1, hostimg::kMaxSide),
        described(RDATA_FILMASPECT, "real", 1e-6, 1e6),
        described(RDATA_PIXELASPECT, "real", 1e-6, 1e6),
    };
  }();
  return parameters;
}

// ---- TextureTag ----

BaseMaterial* TextureTag::GetMaterial(const BaseDocument* doc) const {
  // Asking for an Mbase node is what the static_cast relies on.
  return static_cast<BaseMaterial*>(GetDataInstance()->GetLink(TEXTURETAG_MATERIAL, doc, Mbase));
}

void TextureTag::SetMaterial(BaseMaterial* mat) {
  GetDataInstance()->SetLink(TEXTURETAG_MATERIAL, mat);
  // The link is written straight into the container, so the change is reported here.
  SetDirty(DIRTYFLAGS::DATA);
}

// ---- InExcludeData ----

Int32 InExcludeData::GetObjectIndex(const BaseList2D* obj) const {
  // An entry whose object is gone has a null link, so without this test a null obj would match it.
  if (!obj) return -1;
  for (size_t i = 0; i < _entries.size(); ++i)
    if (_entries[i].link.ForceGetLink() == obj) return Int32(i);
  return -1;
}

// Keeps an object in the list once: inserting it again only replaces its flags.
Bool InExcludeData::InsertObject(BaseList2D* obj, Int32 flags) {
  if (!obj) return false;
  const Int32 index = GetObjectIndex(obj);
  if (index >= 0) {
    _entries[size_t(index)].flags = flags;
    return true;
  }
  Entry e;
  e.link.SetLink(obj);
  // The marker is kept beside the link so that the entry can still be compared and written once
  // its object is gone.
  e.marker = obj->GetMarker();
  e.flags = flags;
  _entries.push_back(std::move(e));
  return true;
}

Bool InExcludeData::DeleteObject(Int32 index) {
  if (index < 0 || index >= GetObjectCount()) return false;
  // Later entries move down by one, so indices held from before no longer fit.
  _entries.erase(_entries.begin() + index);
  return true;
}

// An object not in the list gives index -1, which the other overload refuses.
Bool InExcludeData::DeleteObject(const BaseList2D* obj) { return DeleteObject(GetObjectIndex(obj)); }

BaseList2D* InExcludeData::ObjectFromIndex(const BaseDocument* doc, Int32 index) const {
  if (index < 0 || index >= GetObjectCount()) return nullptr;
  return _entries[size_t(index)].link.GetLink(doc);
}

// 0 stands both for a bad index and for an entry without flags.
Int32 InExcludeData::GetFlags(Int32 index) const {
  if (index < 0 || index >= GetObjectCount()) return 0;
  return _entries[size_t(index)].flags;
}

Bool InExcludeData::SetFlags(Int32 index, Int32 flags) {
  if (index < 0 || index >= GetObjectCount()) return false;
  _entries[size_t(index)].flags = flags;
  return true;
}

// The order counts: the same objects in another order are unequal. Entries whose objects are gone
// have null links on both sides and are told apart by marker and flags.
Bool InExcludeData::operator==(const InExcludeData& o) const {
  if (_entries.size() != o._entries.size()) return false;
  for (size_t i = 0; i < _entries.size(); ++i) {
    const Entry& a = _entries[i];
    const Entry& b = o._entries[i];
    if (a.flags != b.flags || !(a.marker == b.marker) || a.link.ForceGetLink() != b.link.ForceGetLink()) return false;
  }
  return true;
}

namespace {

// Entries are stored by their objects' markers; whoever reads a whole scene points
// them at the objects again (an entry whose object is not found stays empty).
constexpr Int32 kMaxInExcludeEntries = 1 << 20;

// Copies, compares, writes and reads the list for the containers that hold it. Stored, it is a
// count, then for each entry the marker's bytes and the flags; WriteData and ReadData must keep to
// the same order.
class InExcludeClass : public CustomDataTypeClass {
public:
  Int32 GetId() override { return CUSTOMDATATYPE_INEXCLUDE_LIST; }
  CustomDataType* AllocData() override { return new InExcludeData(); }
  void FreeData(CustomDataType* data) override { delete static_cast<InExcludeData*>(data); }
  Bool CopyData(const CustomDataType* src, CustomDataType* dst, AliasTrans* trn) override {
    if (!src || !dst) return false;
    auto* d = static_cast<InExcludeData*>(dst);
    *d = *static_cast<const InExcludeData*>(src);
    // With a translation table, entries whose object was copied too are turned to the copy; the
    // others stay on the original. A light copied together with a cube it excludes then excludes
    // the new cube.
    if (trn)
      for (auto& e : d->Entries())
        if (BaseList2D* copy = trn->GetCopy(e.link.ForceGetLink())) {
          e.link.SetLink(copy);
          // Changed along with the link, or the entry would name the original by marker and the
          // copy by link.
          e.marker = copy->GetMarker();
        }
    return true;
  }
  // Tells only equal (0) from different (1); there is no order between lists.
  Int32 Compare(const CustomDataType* a, const CustomDataType* b) override {
    return *static_cast<const InExcludeData*>(a) == *static_cast<const InExcludeData*>(b) ? 0 : 1;
  }
  Bool WriteData(const CustomDataType* data, HyperFile* hf) override {
    const auto& entries = static_cast<const InExcludeData*>(data)->Entries();
    if (!hf->WriteInt32(Int32(entries.size()))) return false;
    for (const auto& e : entries) {
      // A living object's current marker; a dead entry keeps the one it had.
      const BaseList2D* obj = e.link.ForceGetLink();
      const GeMarker marker = obj ? obj->GetMarker() : e.marker;
      if (!hf->WriteMemory(marker.Bytes().data(), GeMarker::SIZE) || !hf->WriteInt32(e.flags)) return false;
    }
    return true;
  }
  Bool ReadData(CustomDataType* data, HyperFile* hf, Int32) override {
    auto* list = static_cast<InExcludeData*>(data);
    Int32 count = 0;
    // At most 1048576 entries, checked before the old ones are flushed, so a refused count leaves
    // the list as it was. A later failure leaves the entries read so far.
    if (!hf->ReadInt32(&count) || count < 0 || count > kMaxInExcludeEntries) return false;
    list->Flush();
    for (Int32 i = 0; i < count; ++i) {
      std::vector<char> raw;
      // The size must match exactly, since the bytes are copied into an array of fixed size.
      if (!hf->ReadMemory(&raw) || raw.size() != size_t(GeMarker::SIZE)) return false;
      std::array<UChar, GeMarker::SIZE> bytes{};
      std::copy(raw.begin(), raw.end(), bytes.begin());
      InExcludeData::Entry e;
      e.marker.SetBytes(bytes);
      if (!hf->ReadInt32(&e.flags)) return false;
      list->Entries().push_back(std::move(e));
    }
    return true;
  }
};

} // namespace

// Made on the first call and never deleted, so the pointer stays good until the program ends.
CustomDataTypeClass* InExcludeDataClass() {
  static InExcludeClass* cls = new InExcludeClass();
  return cls;
}

// ---- description defaults ----

BaseContainer GetCustomDataTypeDefault(Int32 type) {
  BaseContainer bc(type);
  if (type == DTYPE_GROUP) {
    bc.SetInt32(DESC_COLUMNS, 1);
    return bc;
  }
  switch (type) {
    case DA_LONG:
    case DA_REAL:
    case DA_VECTOR:
    case DA_STRING:
    case DA_FILENAME:
    case DA_ALIASLINK:
      break;
    default:
      // An unknown type gives a container without the type as its id, unlike the results for known
      // types.
      if (!FindCustomDataTypePlugin(type)) return BaseContainer();
      break;
  }
  bc.SetString(DESC_NAME, String());
  bc.SetString(DESC_SHORT_NAME, String());
  bc.SetInt32(DESC_ANIMATE, 1);
  // Each type's own GUI carries the type's id.
  bc.SetInt32(DESC_CUSTOMGUI, type);
  if (type == DA_REAL) bc.SetFloat(DESC_STEP, 1.0);
  return bc;
}

} // namespace cinema
