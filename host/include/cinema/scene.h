// Scene elements: objects, tags, materials, shaders, scene hooks, render settings,
// video posts, and the document that owns them.
#pragma once

#include <cinema/baselist.h>
#include <cinema/execution.h>
#include <cinema/rotation.h>

#include <vector>

namespace cinema {

class BaseTag;
class BaseObject;
class BaseDraw;

// Object info flags (GetInfo). The generator and input bits are the ones plug-ins
// register with; the point and polygon bits mark the host's meshes.
enum : Int32 {
  OBJECT_GENERATOR = 4,
  OBJECT_POINTOBJECT = 32,
  OBJECT_POLYGONOBJECT = 64,
  OBJECT_INPUT = 128,
  OBJECT_CALL_ADDEXECUTION = 0x8000,
  PLUGINFLAG_HIDEPLUGINMENU = 0x20000000,
};

// Object bit of an input object that its generator consumes (and hides).
enum : Int32 { BIT_CONTROLOBJECT = 0x200 };

// Changes below and at an object (GetHDirty): its data, its matrix, the hierarchy.
enum class HDIRTYFLAGS : Int32 { NONE = 0, OBJECT = 2, OBJECT_MATRIX = 4, OBJECT_HIERARCHY = 8, ALL = -1 };
constexpr HDIRTYFLAGS operator|(HDIRTYFLAGS a, HDIRTYFLAGS b) { return HDIRTYFLAGS(Int32(a) | Int32(b)); }

// Host parameters of every object, reached through Get/SetParameter.
enum : Int32 {
  ID_BASEOBJECT_REL_POSITION = 903,
  ID_BASEOBJECT_REL_ROTATION = 904,
  ID_BASEOBJECT_REL_SCALE = 905,
  // The generator switch (bool, on unless set off; kept in the object's container).
  ID_BASEOBJECT_GENERATOR_FLAG = 906,
  // The object's icon is tinted with ID_BASEOBJECT_ICON_TINT (a colour) while
  // ID_BASEOBJECT_ICON_TINT_ON is 1.
  ID_BASEOBJECT_ICON_TINT_ON = 1041670,
  ID_BASEOBJECT_ICON_TINT = 1041671,
};

enum : Int32 {
  Onull = 5140,
  Ocamera = 5103,
  Olight = 5102,
  Ocube = 5159,
  Opolygon = 5100,
  Tprotection = 5629,
  Tcompositing = 5637,
  Tphong = 5612,
  Tdisplay = 5613,
  Ttexture = 5616,
  Tuvw = 5671,
  Tpolygonselection = 5673,
  Xbitmap = 5833,
  Xcolor = 5832,
};
// Parameters of the colour shader (Xcolor) and of the bitmap shader (Xbitmap).
enum : Int32 { COLORSHADER_COLOR = 1000, COLORSHADER_BRIGHTNESS = 1001 };
enum : Int32 { BITMAPSHADER_FILENAME = 1000 };

// A Phong tag's parameters: the angle limit switch, the limit angle (radians) and whether
// the mesh's edge breaks are used.
enum : Int32 { PHONGTAG_ANGLE_LIMIT = 1001, PHONGTAG_ANGLE = 1002, PHONGTAG_USE_EDGE_BREAKS = 1003 };

class BWHOST_API BaseObject : public BaseList2D {
public:
  // Built-in types, or a registered object plug-in (node data allocated and initialised).
  // Null for an unknown plug-in id or when the plug-in's Init fails.
  static BaseObject* Alloc(Int32 type);
  static void Free(BaseObject*& op);
  ~BaseObject() override;

  BaseObject* GetNext() const { return static_cast<BaseObject*>(GeListNode::GetNext()); }
  BaseObject* GetPred() const { return static_cast<BaseObject*>(GeListNode::GetPred()); }
  BaseObject* GetUp() const { return static_cast<BaseObject*>(GeListNode::GetUp()); }
  BaseObject* GetDown() const { return static_cast<BaseObject*>(GeListNode::GetDown()); }
  BaseObject* GetDownLast() const { return static_cast<BaseObject*>(GeListNode::GetDownLast()); }

  // Local matrix (relative to the parent) and global matrix (parent's global x local).
  // A cache root's parent is its generator, so objects in caches answer world matrices.
  const Matrix& GetMl() const { return _ml; }
  void SetMl(const Matrix& m);
  Matrix GetMg() const;
  void SetMg(const Matrix& m);
  Matrix GetUpMg() const;
  Vector GetRelPos() const { return _ml.off; }
  void SetRelPos(const Vector& v);
  // Heading, pitch and bank (HPB order) of the local matrix. The angles set are kept as
  // given (a heading of 3/2 pi reads back as such); a matrix set directly gives angles
  // in MatrixToHPB's ranges.
  Vector GetRelRot() const { return _rot; }
  void SetRelRot(const Vector& hpb);
  // Lengths of the local axes.
  Vector GetRelScale() const;
  void SetRelScale(const Vector& scale);
  // The global position.
  Vector GetAbsPos() const { return GetMg().off; }

  // Bounding box in the object's own coordinates: centre and half size. Meshes answer
  // the box of their points, a Cube its size, a generator the box of its cache (or what
  // its plug-in reports without one); other objects a zero box.
  Vector GetMp() const;
  Vector GetRad() const;

  // Info flags: a plug-in's registered flags, or the host type's own.
  Int32 GetInfo() const;
  // The generator switch: a generator switched off builds no cache (its old one is
  // dropped) and draws nothing of its own; its children stay as they are.
  Bool GetDeformMode() const;
  void SetDeformMode(Bool on);
  // A generator marks the input objects it consumes (BIT_CONTROLOBJECT).
  void Touch() { SetBit(BIT_CONTROLOBJECT); }
  // A mix of the counters of this object and everything below it: it changes when data,
  // matrices or the hierarchy there change (as flags asks).
  UInt32 GetHDirty(HDIRTYFLAGS flags) const;

  BaseTag* GetFirstTag() const;
  BaseTag* GetTag(Int32 type, Int32 nr = 0) const;
  // Inserts after pred, or first when pred is null.
  void InsertTag(BaseTag* tag, BaseTag* pred = nullptr);
  // A new tag of that type after pred (last when pred is null); null when it cannot be made.
  BaseTag* MakeTag(Int32 type, BaseTag* pred = nullptr);
  void KillTag(Int32 type, Int32 nr = 0);

  // Showing or hiding an object is a change of it (GetHDirty, the document's counters).
  Int32 GetEditorMode() const { return _editorMode; }
  void SetEditorMode(Int32 mode);
  Int32 GetRenderMode() const { return _renderMode; }
  void SetRenderMode(Int32 mode);

  // The root the last GetVirtualObjects returned; its objects lie in no document list.
  BaseObject* GetCache() const { return static_cast<BaseObject*>(_cacheList.first); }
  // For an object anywhere inside a generator's cache: that generator; else null.
  BaseObject* GetCacheParent() const;
  BaseObject* GetCache(const HierarchyHelp* hh) const { (void)hh; return GetCache(); }
  BaseObject* GetDeformCache() const { return nullptr; }
  // Whether the generator must build again: no cache yet, its data changed since the
  // last build, or the build is of another kind (editor or render).
  Bool CheckCache(const HierarchyHelp* hh) const;
  // Whether the counters of flags moved since the last build of the cache.
  Bool IsDirty(DIRTYFLAGS flags) const;

protected:
  explicit BaseObject(Int32 type);
  C4DAtom* MakeEmpty() const override;
  Bool CopyInto(C4DAtom* dst, COPYFLAGS flags, AliasTrans* trn) const override;

private:
  // Replaces the generator cache (the old one is freed after the new one is taken out of
  // wherever it was, so a root taken from the old cache survives).
  void SetCache(BaseObject* cache);
  // The build just done is the reference for IsDirty and CheckCache.
  void MarkBuilt(BUILDFLAGS flags);
  Matrix _ml;
  Vector _rot;
  Int32 _editorMode = 0;
  Int32 _renderMode = 0;
  NodeList _tags;
  NodeList _cacheList;
  std::array<UInt32, 8> _builtDirty{};
  Bool _built = false;
  BUILDFLAGS _builtFlags = BUILDFLAGS::NONE;
  friend class BaseTag;
  friend struct NodeAccess;
};
enum : Int32 { MODE_UNDEF = 0, MODE_ON = 1, MODE_OFF = 2 };

class BWHOST_API BaseTag : public BaseList2D {
public:
  static BaseTag* Alloc(Int32 type);
  static void Free(BaseTag*& tag);
  BaseTag* GetNext() const { return static_cast<BaseTag*>(GeListNode::GetNext()); }
  BaseTag* GetPred() const { return static_cast<BaseTag*>(GeListNode::GetPred()); }
  // The object carrying the tag, or null.
  BaseObject* GetObject() const;
protected:
  BaseTag(Int32 type) : BaseList2D(type, Tbase) {}
  C4DAtom* MakeEmpty() const override;
};

// Texture tag parameters.
enum : Int32 {
  TEXTURETAG_PROJECTION = 1004,
  TEXTURETAG_SIDE = 1005,
  TEXTURETAG_RESTRICTION = 1006,
  TEXTURETAG_SEAMLESS = 1007,
  TEXTURETAG_TILE = 1009,
  TEXTURETAG_MATERIAL = 1010,
  TEXTURETAG_CAMERA = 1017,
  TEXTURETAG_ASPECT = 1018,
  TEXTURETAG_LENGTH_U = 1020,
};
// Projections of a texture tag.
enum : Int32 { TEXTURETAG_PROJECTION_UVW = 6, TEXTURETAG_PROJECTION_CAMERAMAP = 8 };

class BaseMaterial;

// A Ttexture tag: puts a document material on its object, with a projection, a
// restriction to a named polygon selection and, for camera mapping, a camera.
class BWHOST_API TextureTag : public BaseTag {
public:
  static TextureTag* Alloc() { return static_cast<TextureTag*>(BaseTag::Alloc(Ttexture)); }
  // The material linked, when it lies in doc (any document when doc is null).
  BaseMaterial* GetMaterial(const BaseDocument* doc = nullptr) const;
  void SetMaterial(BaseMaterial* mat);
protected:
  TextureTag() : BaseTag(Ttexture) {}
  C4DAtom* MakeEmpty() const override;
  friend class BaseTag;
};

class BWHOST_API BaseMaterial : public BaseList2D {
public:
  static BaseMaterial* Alloc(Int32 type);
  static void Free(BaseMaterial*& mat);
  BaseMaterial* GetNext() const { return static_cast<BaseMaterial*>(GeListNode::GetNext()); }
  BaseMaterial* GetPred() const { return static_cast<BaseMaterial*>(GeListNode::GetPred()); }
  void Update(Bool preview, Bool rttm) { (void)preview; (void)rttm; SetDirty(DIRTYFLAGS::DATA); }
protected:
  BaseMaterial(Int32 type) : BaseList2D(type, Mbase) {}
  C4DAtom* MakeEmpty() const override;
};

class BWHOST_API BaseShader : public BaseList2D {
public:
  static BaseShader* Alloc(Int32 type);
  static void Free(BaseShader*& sh);
  BaseShader* GetNext() const { return static_cast<BaseShader*>(GeListNode::GetNext()); }
  BaseShader* GetDown() const { return static_cast<BaseShader*>(GeListNode::GetDown()); }
  // The node owning this shader's list (a material, or another shader).
  BaseList2D* GetMain() const;
protected:
  BaseShader(Int32 type) : BaseList2D(type, Xbase) {}
  C4DAtom* MakeEmpty() const override;
};

class BWHOST_API BaseSceneHook : public BaseList2D {
public:
  BaseSceneHook* GetNext() const { return static_cast<BaseSceneHook*>(GeListNode::GetNext()); }
  static BaseSceneHook* Alloc(Int32 type);
protected:
  BaseSceneHook(Int32 type) : BaseList2D(type, SHbase) {}
  C4DAtom* MakeEmpty() const override;
};

class BWHOST_API BaseVideoPost : public BaseList2D {
public:
  static BaseVideoPost* Alloc(Int32 type);
  static void Free(BaseVideoPost*& vp);
  BaseVideoPost* GetNext() const { return static_cast<BaseVideoPost*>(GeListNode::GetNext()); }
protected:
  BaseVideoPost(Int32 type) : BaseList2D(type, VPbase) {}
  C4DAtom* MakeEmpty() const override;
};

// Render settings: a container (5300 = render engine) and the video posts in order.
class BWHOST_API RenderData : public BaseList2D {
public:
  static RenderData* Alloc();
  static void Free(RenderData*& rd);
  ~RenderData() override;
  RenderData* GetNext() const { return static_cast<RenderData*>(GeListNode::GetNext()); }
  BaseVideoPost* GetFirstVideoPost() const;
  void InsertVideoPost(BaseVideoPost* vp, BaseVideoPost* pred = nullptr);
  void InsertVideoPostLast(BaseVideoPost* vp);
protected:
  RenderData();
  C4DAtom* MakeEmpty() const override;
  Bool CopyInto(C4DAtom* dst, COPYFLAGS flags, AliasTrans* trn) const override;
private:
  NodeList _videoPosts;
};

struct DocumentState;

enum : Int32 { SELECTION_NEW = 0, SELECTION_ADD = 1, SELECTION_SUB = 2 };
enum class GETACTIVEOBJECTFLAGS : Int32 { NONE = 0, CHILDREN = 1 };

class BWHOST_API BaseDocument : public BaseList2D {
public:
  // A new document with one render setting and one scene hook per registered scene hook plug-in.
  static BaseDocument* Alloc();
  static void Free(BaseDocument*& doc);
  ~BaseDocument() override;

  BaseObject* GetFirstObject() const { return static_cast<BaseObject*>(_objects.first); }
  // Inserts under parent after pred; at the top when parent is null; first when pred is null.
  void InsertObject(BaseObject* op, BaseObject* parent, BaseObject* pred, Bool checknames = false);
  BaseMaterial* GetFirstMaterial() const { return static_cast<BaseMaterial*>(_materials.first); }
  // Inserts after pred, or at the head when pred is null.
  void InsertMaterial(BaseMaterial* mat, BaseMaterial* pred = nullptr);
  BaseMaterial* SearchMaterial(const String& name) const;
  BaseObject* SearchObject(const String& name) const;

  BaseObject* GetActiveObject() const;
  // Objects with the active bit, depth first in hierarchy order.
  std::vector<BaseObject*> GetActiveObjects(GETACTIVEOBJECTFLAGS flags = GETACTIVEOBJECTFLAGS::NONE) const;
  void SetActiveObject(BaseObject* op, Int32 mode = SELECTION_NEW);

  BaseSceneHook* FindSceneHook(Int32 id) const;
  BaseSceneHook* GetFirstSceneHook() const { return static_cast<BaseSceneHook*>(_hooks.first); }

  RenderData* GetFirstRenderData() const { return static_cast<RenderData*>(_renderData.first); }
  RenderData* GetActiveRenderData() const;
  void InsertRenderData(RenderData* rd, RenderData* pred = nullptr);
  void SetActiveRenderData(RenderData* rd);

  void SetChanged() { _changed = true; SetDirty(DIRTYFLAGS::DATA); }
  Bool GetChanged() const { return _changed; }
  Filename GetDocumentName() const { return _name; }
  void SetDocumentName(const Filename& name) { _name = name; }
  Filename GetDocumentPath() const { return _path; }
  void SetDocumentPath(const Filename& path) { _path = path; }
  // The next of the host's documents (see GetFirstDocument).
  BaseDocument* GetNext() const;
  // A mix of the counters of every object (see BaseObject::GetHDirty).
  UInt32 GetHDirty(HDIRTYFLAGS flags) const;

  // One evaluation pass on the calling thread: Execute of the priority list entries
  // below the generator stage, the generators' caches, then the remaining entries.
  // False when the thread was asked to stop or an Execute failed.
  Bool ExecutePasses(BaseThread* bt, Bool animation, Bool expressions, Bool caches, BUILDFLAGS flags);

  // Undo steps: entries added between StartUndo and EndUndo form one step. AddUndo for
  // CHANGE, CHANGE_SMALL and BITS comes before the change, for NEWOBJ after the insertion.
  Bool StartUndo();
  Bool AddUndo(UNDOTYPE type, void* data);
  Bool EndUndo();
  // Takes back the last step; false when there is none.
  Bool DoUndo(Bool multiple = false);
  Int32 GetUndoStepCount() const;
  // Makes the step taken back last again; false when none is left. Recording a new step
  // forgets the steps taken back.
  Bool DoRedo();
  Int32 GetRedoStepCount() const;

  // Views (host/src/draw): at least one, the active one first; the render view is the active one.
  BaseDraw* GetActiveBaseDraw() const;
  BaseDraw* GetRenderBaseDraw() const;
  BaseDraw* GetBaseDraw(Int32 index) const;
  Int32 GetBaseDrawCount() const;
  // The active tool's id (the move tool at start).
  Int32 GetAction() const;
  void SetAction(Int32 id);

protected:
  BaseDocument();
  C4DAtom* MakeEmpty() const override;
  Bool CopyInto(C4DAtom* dst, COPYFLAGS flags, AliasTrans* trn) const override;

private:
  NodeList _objects;
  NodeList _materials;
  NodeList _hooks;
  NodeList _renderData;
  std::shared_ptr<LinkToken> _activeRender;
  Bool _changed = false;
  Filename _name;
  Filename _path;
  std::shared_ptr<DocumentState> _state;
  DocumentState& State() const;
  friend struct DocumentAccess;
};

// The document the user works in (one exists from start-up on).
BWHOST_API BaseDocument* GetActiveDocument();
BWHOST_API void SetActiveDocument(BaseDocument* doc);
// Adds doc to the host's documents (which then own it).
BWHOST_API void InsertBaseDocument(BaseDocument* doc);
// The first of the host's documents, in the order they came (the active one among them).
BWHOST_API BaseDocument* GetFirstDocument();
// Takes doc out of the host's documents and frees it; another document becomes active
// when it was the active one.
BWHOST_API void KillDocument(BaseDocument*& doc);

} // namespace cinema
