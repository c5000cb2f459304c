// Plug-in base classes and the registration of every plug-in kind.
#pragma once

#include <cinema/basedraw.h>
#include <cinema/execution.h>
#include <cinema/render.h>
#include <cinema/scene.h>

namespace cinema {

class BaseBitmap;
class BaseThread;
class HierarchyHelp;
class PriorityList;
class GeDialog;
class InitRenderStruct;
struct ChannelData;

enum class EXECUTIONRESULT : Int32 { OK = 0, USERBREAK = 1, OUTOFMEMORY = 2 };
// RENDER: the pass evaluates a render's copy of a document (the host adds it to every
// Execute of a pass that builds for a renderer).
enum class EXECUTIONFLAGS : Int32 { NONE = 0, RENDER = 128 };
constexpr EXECUTIONFLAGS operator|(EXECUTIONFLAGS a, EXECUTIONFLAGS b) { return EXECUTIONFLAGS(Int32(a) | Int32(b)); }
constexpr Bool HasFlag(EXECUTIONFLAGS a, EXECUTIONFLAGS b) { return (Int32(a) & Int32(b)) != 0; }
enum class INITRENDERRESULT : Int32 { OK = 0, UNKNOWNERROR = -102 };

class BWHOST_API ObjectData : public NodeData {
public:
  virtual BaseObject* GetVirtualObjects(BaseObject* op, const HierarchyHelp* hh) { (void)op; (void)hh; return nullptr; }
  virtual Bool AddToExecution(BaseObject* op, PriorityList* list) { (void)op; (void)list; return false; }
  virtual EXECUTIONRESULT Execute(BaseObject* op, BaseDocument* doc, BaseThread* bt, Int32 priority, EXECUTIONFLAGS flags) {
    (void)op; (void)doc; (void)bt; (void)priority; (void)flags; return EXECUTIONRESULT::OK;
  }
  virtual void CheckDirty(BaseObject* op, const BaseDocument* doc) { (void)op; (void)doc; }

  // Drawing into a view, once per pass. The base draws the handles (HANDLES pass) as dots
  // and answers OK for the OBJECT and HANDLES passes, SKIP for others.
  virtual DRAWRESULT Draw(BaseObject* op, DRAWPASS pass, BaseDraw* bd, BaseDrawHelp* bh);
  // Handles: their number, each in object space, and how a drag changes the object.
  virtual Int32 GetHandleCount(const BaseObject* op) const { (void)op; return 0; }
  virtual void GetHandle(BaseObject* op, Int32 i, HandleInfo& info) { (void)op; (void)i; (void)info; }
  virtual void SetHandle(BaseObject* op, Int32 i, Vector p, const HandleInfo& info) { (void)op; (void)i; (void)p; (void)info; }
  // The handle under the pixel, or -1; qualifier holds MOUSEHIT for a click (not a hover).
  virtual Int32 DetectHandle(BaseObject* op, BaseDraw* bd, Int32 x, Int32 y, QUALIFIER qualifier);
  // One drag step of handle i to the pointer at mouse (pixels). The base takes GetHandle,
  // moves the point with its constraint and calls SetHandle.
  virtual Bool MoveHandle(BaseObject* op, BaseObject* undo, const Vector& mouse, Int32 i, QUALIFIER qualifier, BaseDraw* bd);
  // The bounding box (centre, half size) of an object without a cache; zero by default.
  virtual void GetDimension(const BaseObject* op, Vector* mp, Vector* rad) const { (void)op; *mp = Vector(); *rad = Vector(); }
};

class BWHOST_API TagData : public NodeData {};

class BWHOST_API ShaderData : public NodeData {
public:
  virtual INITRENDERRESULT InitRender(BaseShader* sh, const InitRenderStruct& irs) { (void)sh; (void)irs; return INITRENDERRESULT::OK; }
  virtual void FreeRender(BaseShader* sh) { (void)sh; }
  virtual Vector Output(BaseShader* sh, ChannelData* cd) { (void)sh; (void)cd; return Vector(); }
  // Extra information the renderer should gather for the shader (flags; 0 none).
  virtual Int32 GetRenderInfo(BaseShader* sh) { (void)sh; return 0; }
  // The viewport preview: its size for a requested size code (2^code pixels on the longer
  // side) and its pixels. Without these the view shows the material's colour.
  virtual Bool GetGLImageSize(BaseShader* sh, BaseDocument* doc, Int32 requested, Bool flag, Int32& w, Int32& h) {
    (void)sh; (void)doc; (void)requested; (void)flag; (void)w; (void)h; return false;
  }
  virtual Bool InitGLImage(BaseShader* sh, BaseDocument* doc, BaseThread* thread, BaseBitmap* bitmap, Bool doccolor,
                           Int32 flags, Bool linear) {
    (void)sh; (void)doc; (void)thread; (void)bitmap; (void)doccolor; (void)flags; (void)linear; return false;
  }
};

class BWHOST_API SceneHookData : public NodeData {
public:
  // The hook adds itself (node, priority, flags) to be executed; without that it is not.
  virtual Bool AddToExecution(BaseSceneHook* node, PriorityList* list) { (void)node; (void)list; return false; }
  virtual EXECUTIONRESULT Execute(BaseSceneHook* node, BaseDocument* doc, BaseThread* bt, Int32 priority, EXECUTIONFLAGS flags) {
    (void)node; (void)doc; (void)bt; (void)priority; (void)flags; return EXECUTIONRESULT::OK;
  }
  // Pointer events over a view come here first, by hook priority; true consumes the event.
  virtual Bool MouseInput(BaseSceneHook* node, BaseDocument* doc, BaseDraw* bd, EditorWindow* win, const BaseContainer& msg) {
    (void)node; (void)doc; (void)bd; (void)win; (void)msg; return false;
  }
  // The pointer moved over a view; bc entry RESULT_CURSOR may name a cursor. True: handled.
  virtual Bool GetCursorInfo(BaseSceneHook* node, BaseDocument* doc, BaseDraw* bd, Float x, Float y, BaseContainer& bc) {
    (void)node; (void)doc; (void)bd; (void)x; (void)y; (void)bc; return false;
  }
  // Drawing after the objects; flags 1 is the normal pass.
  virtual Bool Draw(BaseSceneHook* node, BaseDocument* doc, BaseDraw* bd, BaseDrawHelp* bh, BaseThread* bt, Int32 flags) {
    (void)node; (void)doc; (void)bd; (void)bh; (void)bt; (void)flags; return true;
  }
};

class BWHOST_API VideoPostData : public NodeData {
public:
  // VIDEOPOSTINFO flags: what the render should keep for Execute.
  virtual Int32 GetRenderInfo(BaseVideoPost* node) { (void)node; return VIDEOPOSTINFO_NONE; }
  // Called at the opening and closing of each render (vps->open); anything but OK stops the render.
  virtual RENDERRESULT Execute(BaseVideoPost* node, VideoPostStruct* vps) { (void)node; (void)vps; return RENDERRESULT::OK; }
  // Whether the post runs with that render engine.
  virtual Bool RenderEngineCheck(const BaseVideoPost* node, Int32 id) const { (void)node; (void)id; return true; }
};

// Preferences page: node data whose parameters live in a world plug-in container.
class BWHOST_API PrefsDialogObject : public NodeData {
public:
  // Adds a page to the preferences, under parentId, sorted by sortId.
  static Bool Register(Int32 id, DataAllocator* allocator, const String& name, const String& description,
                       Int32 parentId, Int32 sortId);
  // Gives a page value its default when the container does not hold it yet.
  static Bool InitPrefsValue(Int32 id, const GeData& defaultValue, Description* description, const DescID& descId,
                             BaseContainer* bc);
};

class BWHOST_API CommandData {
public:
  virtual ~CommandData() = default;
  virtual Bool Execute(BaseDocument* doc, GeDialog* parentManager) { (void)doc; (void)parentManager; return true; }
  virtual Int32 GetState(BaseDocument* doc, GeDialog* parentManager) { (void)doc; (void)parentManager; return CMD_ENABLED; }
  virtual Bool RestoreLayout(void* secret) { (void)secret; return true; }
  enum : Int32 { CMD_ENABLED = 1, CMD_VALUE = 2 };
};

// A tool of the views: it gets the pointer events no scene hook consumed while it is the
// document's action (BaseDocument::GetAction).
class BWHOST_API ToolData {
public:
  virtual ~ToolData() = default;
  virtual Bool MouseInput(BaseDocument* doc, BaseContainer& data, BaseDraw* bd, EditorWindow* win, const BaseContainer& msg) {
    (void)doc; (void)data; (void)bd; (void)win; (void)msg; return false;
  }
  // Answers TOOLDRAW flags (0: nothing more to draw).
  virtual Int32 Draw(BaseDocument* doc, BaseContainer& data, BaseDraw* bd, BaseDrawHelp* bh, BaseThread* bt, Int32 flags) {
    (void)doc; (void)data; (void)bd; (void)bh; (void)bt; (void)flags; return 0;
  }
  virtual Bool GetCursorInfo(BaseDocument* doc, BaseContainer& data, BaseDraw* bd, Float x, Float y, BaseContainer& bc) {
    (void)doc; (void)data; (void)bd; (void)x; (void)y; (void)bc; return true;
  }
  virtual Int32 GetState(BaseDocument* doc) { (void)doc; return CommandData::CMD_ENABLED; }
  virtual void InitDefaultSettings(BaseDocument* doc, BaseContainer& data) { (void)doc; (void)data; }
};
// A tool whose settings are laid out by a description resource: while it is the active
// tool the host shows its settings (the resource GetResourceSymbol names) for editing.
// GetToolPluginId answers the id it registers under (0: not said).
class BWHOST_API DescriptionToolData : public ToolData {
public:
  virtual String GetResourceSymbol() const { return String(); }
  virtual Int32 GetToolPluginId() const { return 0; }
};
// The host's own move tool (the document's action at start).
enum : Int32 { ID_MODELING_MOVE = 200000088 };

class iCustomGui;

class BWHOST_API CustomGuiData {
public:
  virtual ~CustomGuiData() = default;
  virtual Int32 GetId() = 0;
  // A new GUI for one parameter shown in one manager, or null on failure; Free ends it.
  virtual iCustomGui* Alloc(const BaseContainer& settings) { (void)settings; return nullptr; }
  virtual void Free(iCustomGui* gui, void* userData);
  virtual const Char* GetResourceSym() { return nullptr; }
  // The data types the GUI accepts: a table and its length.
  virtual Int32 GetResourceDataType(Int32*& table) { table = nullptr; return 0; }
};

// A function table a plug-in installs for others to call.
struct BWHOST_API C4DLibrary {
  Int32 size = 0;
  Int32 version = 0;
};

// Each registration answers whether the host took the plug-in. The host keeps a copy of
// any icon given; the caller frees its own bitmap. Command, tool, data type and GUI
// objects belong to the host from the call on, whatever the answer.
BWHOST_API Bool RegisterObjectPlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator,
                                     const String& description, const BaseBitmap* icon, Int32 disklevel);
BWHOST_API Bool RegisterTagPlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator,
                                  const String& description, const BaseBitmap* icon, Int32 disklevel);
BWHOST_API Bool RegisterCommandPlugin(Int32 id, const String& name, Int32 info, const BaseBitmap* icon, const String& help,
                                      CommandData* data);
BWHOST_API Bool RegisterToolPlugin(Int32 id, const String& name, Int32 info, const BaseBitmap* icon, const String& help,
                                   ToolData* data);
BWHOST_API Bool RegisterShaderPlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator,
                                     const String& description, Int32 disklevel);
BWHOST_API Bool RegisterSceneHookPlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator, Int32 priority,
                                        Int32 disklevel);
BWHOST_API Bool RegisterVideoPostPlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator,
                                        const String& description, Int32 disklevel, Int32 priority);
BWHOST_API Bool RegisterCustomDataTypePlugin(const String& name, Int32 info, CustomDataTypeClass* dat, Int32 disklevel);
BWHOST_API Bool RegisterCustomGuiPlugin(const String& name, Int32 info, CustomGuiData* dat);
BWHOST_API Bool InstallLibrary(Int32 id, C4DLibrary* lib, Int32 version, Int32 size);
BWHOST_API Bool RegisterDescription(Int32 id, const String& name);
// Runs the registered command as a menu pick would (main thread, active document);
// false when there is none, it is disabled, or it failed.
BWHOST_API Bool CallCommand(Int32 id);
// A saved window layout holds the command's window: its RestoreLayout runs with secret.
BWHOST_API Bool RestoreCommandLayout(Int32 id, void* secret);
BWHOST_API Bool RegisterIcon(Int32 id, const BaseBitmap* bmp, Int32 x = 0, Int32 y = 0, Int32 w = -1, Int32 h = -1, Int32 flags = 0);

} // namespace cinema
