// Parameters of the host's built-in objects (null, cube, camera, light) and of render
// settings, and the in/exclude list data type. New objects of
// these types carry every default below in their container.
#pragma once

#include <cinema/scene.h>

#include <vector>

namespace cinema {

// Null
enum : Int32 { NULLOBJECT_DISPLAY = 1000, NULLOBJECT_RADIUS = 1001, NULLOBJECT_ORIENTATION = 1003 };
// Values of NULLOBJECT_DISPLAY (new nulls hold 1): kept and copied with the object.
enum : Int32 { NULLOBJECT_DISPLAY_NONE = 14 };

// Cube: edge lengths (200 cm each by default).
enum : Int32 { PRIM_CUBE_LEN = 1100 };

// Camera: lengths in mm of a 36 mm wide film; film offsets in film widths.
enum : Int32 {
  CAMERA_FOCAL_LENGTH = 500,
  CAMERA_APERTURE = 1006,
  CAMERA_FILM_OFFSET_X = 1118,
  CAMERA_FILM_OFFSET_Y = 1119,
  CAMERA_NEAR_CLIP = 1122,
  CAMERA_NEAR_CLIP_ENABLE = 1123,
};

// Light: angles in radians; the exclusion list is an InExcludeData.
enum : Int32 {
  LIGHT_COLOR = 90000,
  LIGHT_BRIGHTNESS = 90001,
  LIGHT_TYPE = 90002,
  LIGHT_SHADOW_TYPE = 90003,
  LIGHT_INNER_ANGLE = 90010,
  LIGHT_OUTER_ANGLE = 90011,
  LIGHT_ASPECT_RATIO = 90022,
  LIGHT_EXCLUSION_LIST = 100000,
  LIGHT_EXCLUSION_MODE = 100001,
};
enum : Int32 { LIGHT_TYPE_OMNI = 0, LIGHT_TYPE_SPOT = 1, LIGHT_TYPE_RECT_SPOT = 2, LIGHT_TYPE_DISTANT = 3 };
enum : Int32 { LIGHT_SHADOW_NONE = 0, LIGHT_SHADOW_SOFT = 1, LIGHT_SHADOW_HARD = 2 };
// With the exclude mode the listed objects are not lit (an empty list lights everything);
// with include only they are.
enum : Int32 { LIGHT_EXCLUSION_INCLUDE = 0, LIGHT_EXCLUSION_EXCLUDE = 1 };

// Render settings.
enum : Int32 {
  RDATA_ANTIALIASING = 5002,
  RDATA_XRES = 5008,
  RDATA_YRES = 5009,
  RDATA_RENDERENGINE = 5300,
  RDATA_RESOLUTION_PRESET = 6002,
  RDATA_FILMASPECT = 6006,
  RDATA_PIXELASPECT = 6008,
};
// Render engines: the host's own, and the GPU engine whose lights the plug-in also builds.
enum : Int32 { RDATA_RENDERENGINE_STANDARD = 0, RDATA_RENDERENGINE_REDSHIFT = 1036219 };

// The in/exclude list: objects (links that die with them) with flags each.
constexpr Int32 CUSTOMDATATYPE_INEXCLUDE_LIST = 1009290;

class BWHOST_API InExcludeData : public CustomDataType {
public:
  // Adds obj (or sets its flags when it is listed already); false for null.
  Bool InsertObject(BaseList2D* obj, Int32 flags);
  Bool DeleteObject(Int32 index);
  Bool DeleteObject(const BaseList2D* obj);
  Int32 GetObjectCount() const { return static_cast<Int32>(_entries.size()); }
  // The object at index when it lives and lies in doc (any document when doc is null).
  BaseList2D* ObjectFromIndex(const BaseDocument* doc, Int32 index) const;
  Int32 GetFlags(Int32 index) const;
  Bool SetFlags(Int32 index, Int32 flags);
  // The index of obj, or -1.
  Int32 GetObjectIndex(const BaseList2D* obj) const;
  void Flush() { _entries.clear(); }
  Bool operator==(const InExcludeData& o) const;

  // An entry remembers its object's marker, so a list read from a file can find its
  // objects once they all exist.
  struct Entry {
    BaseLink link;
    GeMarker marker;
    Int32 flags = 0;
  };
  std::vector<Entry>& Entries() { return _entries; }
  const std::vector<Entry>& Entries() const { return _entries; }

private:
  std::vector<Entry> _entries;
};


} // namespace cinema
