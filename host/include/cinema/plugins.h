// Plug-in base classes and the registration of every plug-in kind.
#pragma once

#include <cinema/execution.h>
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
enum class EXECUTIONFLAGS : Int32 { NONE = 0 };
enum class INITRENDERRESULT : Int32 { OK = 0, UNKNOWNERROR = -102 };

class ObjectData : public NodeData {
public:
  virtual BaseObject* GetVirtualObjects(BaseObject* op, const HierarchyHelp* hh) { (void)op; (void)hh; return nullptr; }
  virtual Bool AddToExecution(BaseObject* op, PriorityList* list) { (void)op; (void)list; return false; }
  virtual EXECUTIONRESULT Execute(BaseObject* op, BaseDocument* doc, BaseThread* bt, Int32 priority, EXECUTIONFLAGS flags) {
    (void)op; (void)doc; (void)bt; (void)priority; (void)flags; return EXECUTIONRESULT::OK;
  }
  virtual void CheckDirty(BaseObject* op, const BaseDocument* doc) { (void)op; (void)doc; }
  // The bounding box (centre, half size) of an object without a cache; zero by default.
  virtual void GetDimension(const BaseObject* op, Vector* mp, Vector* rad) const { (void)op; *mp = Vector(); *rad = Vector(); }
};

class TagData : public NodeData {};

class ShaderData : public NodeData {
public:
  virtual INITRENDERRESULT InitRender(BaseShader* sh, const InitRenderStruct& irs) { (void)sh; (void)irs; return INITRENDERRESULT::OK; }
  virtual void FreeRender(BaseShader* sh) { (void)sh; }
  virtual Vector Output(BaseShader* sh, ChannelData* cd) { (void)sh; (void)cd; return Vector(); }
};

class SceneHookData : public NodeData {
public:
  // The hook adds itself (node, priority, flags) to be executed; without that it is not.
  virtual Bool AddToExecution(BaseSceneHook* node, PriorityList* list) { (void)node; (void)list; return false; }
  virtual EXECUTIONRESULT Execute(BaseSceneHook* node, BaseDocument* doc, BaseThread* bt, Int32 priority, EXECUTIONFLAGS flags) {
    (void)node; (void)doc; (void)bt; (void)priority; (void)flags; return EXECUTIONRESULT::OK;
  }
};

class VideoPostData : public NodeData {};

// Preferences page: node data whose parameters live in a world plug-in container.
class PrefsDialogObject : public NodeData {
public:
  // Adds a page to the preferences, under parentId, sorted by sortId.
  static Bool Register(Int32 id, DataAllocator* allocator, const String& name, const String& description,
                       Int32 parentId, Int32 sortId);
  // Gives a page value its default when the container does not hold it yet.
  static Bool InitPrefsValue(Int32 id, const GeData& defaultValue, Description* description, const DescID& descId,
                             BaseContainer* bc);
};

class CommandData {
public:
  virtual ~CommandData() = default;
  virtual Bool Execute(BaseDocument* doc, GeDialog* parentManager) { (void)doc; (void)parentManager; return true; }
  virtual Int32 GetState(BaseDocument* doc, GeDialog* parentManager) { (void)doc; (void)parentManager; return CMD_ENABLED; }
  virtual Bool RestoreLayout(void* secret) { (void)secret; return true; }
  enum : Int32 { CMD_ENABLED = 1, CMD_VALUE = 2 };
};

class ToolData {
public:
  virtual ~ToolData() = default;
};
class DescriptionToolData : public ToolData {};

class CustomGuiData {
public:
  virtual ~CustomGuiData() = default;
  virtual Int32 GetId() = 0;
};

// A function table a plug-in installs for others to call.
struct C4DLibrary {
  Int32 size = 0;
  Int32 version = 0;
};

// Each registration answers whether the host took the plug-in. The host keeps a copy of
// any icon given; the caller frees its own bitmap. Command, tool, data type and GUI
// objects belong to the host from the call on, whatever the answer.
Bool RegisterObjectPlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator,
                          const String& description, const BaseBitmap* icon, Int32 disklevel);
Bool RegisterTagPlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator,
                       const String& description, const BaseBitmap* icon, Int32 disklevel);
Bool RegisterCommandPlugin(Int32 id, const String& name, Int32 info, const BaseBitmap* icon, const String& help,
                           CommandData* data);
Bool RegisterToolPlugin(Int32 id, const String& name, Int32 info, const BaseBitmap* icon, const String& help,
                        ToolData* data);
Bool RegisterShaderPlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator,
                          const String& description, Int32 disklevel);
Bool RegisterSceneHookPlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator, Int32 priority,
                             Int32 disklevel);
Bool RegisterVideoPostPlugin(Int32 id, const String& name, Int32 info, DataAllocator* allocator,
                             const String& description, Int32 disklevel, Int32 priority);
Bool RegisterCustomDataTypePlugin(const String& name, Int32 info, CustomDataTypeClass* dat, Int32 disklevel);
Bool RegisterCustomGuiPlugin(const String& name, Int32 info, CustomGuiData* dat);
Bool InstallLibrary(Int32 id, C4DLibrary* lib, Int32 version, Int32 size);
Bool RegisterDescription(Int32 id, const String& name);
Bool RegisterIcon(Int32 id, const BaseBitmap* bmp, Int32 x = 0, Int32 y = 0, Int32 w = -1, Int32 h = -1, Int32 flags = 0);

} // namespace cinema
