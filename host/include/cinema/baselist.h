// The node classes every scene element derives from: C4DAtom, GeListNode, BaseList2D;
// links between nodes; and the node data a plug-in attaches to its nodes.
#pragma once

#include <cinema/basecontainer.h>

#include <array>
#include <bitset>
#include <memory>

namespace cinema {

class BaseDocument;
class BaseShader;
class GeListNode;
class HyperFile;

// Base kinds; IsInstanceOf answers true for the kind of a node's family. Only the
// material kinds are ids the plug-in compares with; the others are the host's own.
enum : Int32 {
  Mbase = 5702,
  Mmaterial = 5703,
  Obase = 5990,
  Tbase = 5991,
  Rbase = 5992,
  Xbase = 5993,
  VPbase = 5994,
  SHbase = 5995,
  Dbase = 5996,
};

// The plug-in reads matrix, data and cache changes together as 22.
enum class DIRTYFLAGS : Int32 { NONE = 0, MATRIX = 2, DATA = 4, CACHE = 16, DESCRIPTION = 64, ALL = -1 };
constexpr DIRTYFLAGS operator|(DIRTYFLAGS a, DIRTYFLAGS b) { return DIRTYFLAGS(Int32(a) | Int32(b)); }

enum class COPYFLAGS : Int32 {
  NONE = 0,
  NO_HIERARCHY = 1,
  // The copy keeps the original's marker and GUID: the whole-document copy the report
  // renders from, and undo snapshots.
  PRESERVE_IDENTITY = 0x400,
};
constexpr COPYFLAGS operator|(COPYFLAGS a, COPYFLAGS b) { return COPYFLAGS(Int32(a) | Int32(b)); }
constexpr Bool HasFlag(COPYFLAGS a, COPYFLAGS b) { return (Int32(a) & Int32(b)) != 0; }

enum class DESCFLAGS_GET : Int32 { NONE = 0, PARAM_GET = 2 };
enum class DESCFLAGS_SET : Int32 { NONE = 0, PARAM_SET = 2, USERINTERACTION = 4 };
enum class DESCFLAGS_DESC : Int32 { NONE = 0, LOADED = 2 };
enum class DESCFLAGS_ENABLE : Int32 { NONE = 0 };
constexpr DESCFLAGS_GET operator|(DESCFLAGS_GET a, DESCFLAGS_GET b) { return DESCFLAGS_GET(Int32(a) | Int32(b)); }
constexpr DESCFLAGS_SET operator|(DESCFLAGS_SET a, DESCFLAGS_SET b) { return DESCFLAGS_SET(Int32(a) | Int32(b)); }
constexpr DESCFLAGS_DESC operator|(DESCFLAGS_DESC a, DESCFLAGS_DESC b) { return DESCFLAGS_DESC(Int32(a) | Int32(b)); }

enum class NBITCONTROL : Int32 { CLEAR = 0, SET = 1, TOGGLE = 2 };
// Node bits: hidden in the object list (OHIDE) and in the views (EHIDE).
namespace NBIT { enum : Int32 { OHIDE = 63, EHIDE = 78 }; }
// The selection bit, as the plug-in tests and clears it.
enum { BIT_ACTIVE = 2 };

// Identity of a node: its marker bytes and the creator id under which they are found.
constexpr Int32 MAXON_CREATOR_ID = 1;

class BWHOST_API GeMarker {
public:
  static constexpr Int32 SIZE = 16;
  void GetMemory(const void*& data, Int32& size) const { data = _bytes.data(); size = SIZE; }
  const std::array<UChar, SIZE>& Bytes() const { return _bytes; }
  void SetBytes(const std::array<UChar, SIZE>& bytes) { _bytes = bytes; }
  Bool operator==(const GeMarker& o) const { return _bytes == o._bytes; }
  static GeMarker MakeNew();
private:
  std::array<UChar, SIZE> _bytes{};
};

// What a plug-in attaches to its nodes. The host calls these with the node itself.
class BWHOST_API NodeData {
public:
  virtual ~NodeData() = default;
  virtual Bool Init(GeListNode* node, Bool isCloneInit) { (void)node; (void)isCloneInit; return true; }
  virtual void Free(GeListNode* node) { (void)node; }
  virtual Bool Read(GeListNode* node, HyperFile* hf, Int32 level) { (void)node; (void)hf; (void)level; return true; }
  virtual Bool Write(const GeListNode* node, HyperFile* hf) const { (void)node; (void)hf; return true; }
  virtual Bool CopyTo(NodeData* dest, const GeListNode* snode, GeListNode* dnode, COPYFLAGS flags, AliasTrans* trn) const {
    (void)dest; (void)snode; (void)dnode; (void)flags; (void)trn; return true;
  }
  virtual Bool Message(GeListNode* node, Int32 type, void* data) { (void)node; (void)type; (void)data; return true; }
  virtual Bool GetDParameter(const GeListNode* node, const DescID& id, GeData& t_data, DESCFLAGS_GET& flags) const {
    (void)node; (void)id; (void)t_data; (void)flags; return true;
  }
  virtual Bool SetDParameter(GeListNode* node, const DescID& id, const GeData& t_data, DESCFLAGS_SET& flags) {
    (void)node; (void)id; (void)t_data; (void)flags; return true;
  }
  virtual Bool GetDEnabling(const GeListNode* node, const DescID& id, const GeData& t_data, DESCFLAGS_ENABLE flags, const BaseContainer* itemdesc) const {
    (void)node; (void)id; (void)t_data; (void)flags; (void)itemdesc; return true;
  }
  virtual Bool GetDDescription(const GeListNode* node, Description* description, DESCFLAGS_DESC& flags) const {
    (void)node; (void)description; (void)flags; return true;
  }
  // The node this data belongs to.
  GeListNode* Get() const { return _node; }
  void AttachTo(GeListNode* node) { _node = node; }
private:
  GeListNode* _node = nullptr;
};
using DataAllocator = NodeData*();

class BWHOST_API C4DAtom {
public:
  virtual ~C4DAtom() = default;
  Int32 GetType() const { return _type; }
  // The family of the node (Obase, Tbase, Mbase, ...).
  Int32 GetClassification() const { return _family; }
  Bool IsInstanceOf(Int32 type) const;
  // Through the node data first; when it does not report the parameter as handled,
  // the node's container at the first level's id.
  Bool SetParameter(const DescID& id, const GeData& data, DESCFLAGS_SET flags);
  Bool GetParameter(const DescID& id, GeData& data, DESCFLAGS_GET flags) const;
  Bool Message(Int32 type, void* data = nullptr);
  C4DAtom* GetClone(COPYFLAGS flags, AliasTrans* trn = nullptr) const;
  Bool CopyTo(C4DAtom* dst, COPYFLAGS flags, AliasTrans* trn = nullptr) const;

protected:
  C4DAtom(Int32 type, Int32 family) : _type(type), _family(family) {}
  C4DAtom(const C4DAtom&) = default;
  virtual C4DAtom* MakeEmpty() const = 0;
  virtual Bool CopyInto(C4DAtom* dst, COPYFLAGS flags, AliasTrans* trn) const = 0;
  Int32 _type;
  Int32 _family;
};

struct NodeList;

class BWHOST_API GeListNode : public C4DAtom {
public:
  ~GeListNode() override;
  GeListNode* GetNext() const { return _next; }
  GeListNode* GetPred() const { return _pred; }
  GeListNode* GetUp() const { return _up; }
  GeListNode* GetDown() const { return _down; }
  GeListNode* GetDownLast() const;
  // Insertion takes the node out of where it was first. A node cannot go under itself.
  void InsertBefore(GeListNode* next);
  void InsertAfter(GeListNode* pred);
  void InsertUnder(GeListNode* parent);
  void InsertUnderLast(GeListNode* parent);
  void Remove();
  BaseDocument* GetDocument() const;
  NodeData* GetNodeData() const { return _nodeData.get(); }
  template <typename T> T* GetNodeData() const { return dynamic_cast<T*>(_nodeData.get()); }
  Bool GetNBit(Int32 bit) const { return bit >= 0 && bit < 128 && _nbits.test(size_t(bit)); }
  Bool ChangeNBit(Int32 bit, NBITCONTROL control);

protected:
  using C4DAtom::C4DAtom;
  GeListNode(const GeListNode&) = delete;
  // Frees every child (and lets subclasses free their own branches).
  void FreeChildren();
  void FreeNodeData();

private:
  // The list this node heads or belongs to at top level.
  NodeList* GetList() const { return _list; }
  void SetNodeData(NodeData* data);
  void Unlink();
  GeListNode* _next = nullptr;
  GeListNode* _pred = nullptr;
  GeListNode* _up = nullptr;
  GeListNode* _down = nullptr;
  NodeList* _list = nullptr;
  std::unique_ptr<NodeData> _nodeData;
  std::bitset<128> _nbits;
  friend struct NodeList;
  friend struct NodeAccess;
};

// A top-level list (the objects of a document, the tags of an object, ...).
struct BWHOST_API NodeList {
  GeListNode* first = nullptr;
  C4DAtom* owner = nullptr;
  GeListNode* GetLast() const;
  void Append(GeListNode* node);
  void InsertFirst(GeListNode* node);
  void FreeAll();
};

struct LinkToken;

class BWHOST_API BaseList2D : public GeListNode {
public:
  ~BaseList2D() override;
  String GetName() const { return _name; }
  void SetName(const String& name);
  BaseContainer* GetDataInstance() { return &_data; }
  const BaseContainer* GetDataInstance() const { return &_data; }
  BaseContainer GetData() const { return _data; }
  void SetData(const BaseContainer& bc, Bool add = true);

  Bool GetBit(Int32 mask) const { return (_bits & mask) != 0; }
  void SetBit(Int32 mask) { _bits |= mask; }
  void DelBit(Int32 mask) { _bits &= ~mask; }
  Int32 GetAllBits() const { return _bits; }

  // Raises the counters of the flags given.
  void SetDirty(DIRTYFLAGS flags);
  // Sum of the counters of the flags asked for; grows with every SetDirty.
  UInt32 GetDirty(DIRTYFLAGS flags) const;

  const GeMarker& GetMarker() const { return _marker; }
  void SetMarker(const GeMarker& marker) { _marker = marker; }
  Bool FindUniqueID(Int32 appId, const Char*& data, Int& size) const;
  // Stable 64-bit identity, derived from the marker.
  UInt64 GetGUID() const;

  // Shaders owned by this node (a material's shaders), newest first.
  BaseShader* GetFirstShader() const;
  void InsertShader(BaseShader* shader, BaseShader* pred = nullptr);

protected:
  BaseList2D(Int32 type, Int32 family);
  // First step of every destructor: links stop resolving and the node data is freed
  // while the node is still whole.
  void BeginDestruction();
  Bool CopyInto(C4DAtom* dst, COPYFLAGS flags, AliasTrans* trn) const override;

private:
  String _name;
  BaseContainer _data;
  Int32 _bits = 0;
  std::array<UInt32, 8> _dirty{};
  GeMarker _marker;
  std::shared_ptr<LinkToken> _token;  // what links hold
  NodeList _shaders;
  friend struct NodeAccess;
};

// A link to a node that stops resolving when the node is freed.
class BWHOST_API BaseLink {
public:
  static BaseLink* Alloc();
  static void Free(BaseLink*& link);
  void SetLink(C4DAtom* node);
  // The node when it still lives and lies in doc (any document, or none, when doc is null).
  BaseList2D* GetLink(const BaseDocument* doc, Int32 instanceOf = 0) const;
  // The node when it still lives, wherever it is.
  BaseList2D* ForceGetLink() const;
  Bool operator==(const BaseLink& o) const;
  BaseLink() = default;
private:
  std::shared_ptr<LinkToken> _token;
};

} // namespace cinema
