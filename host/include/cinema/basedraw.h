// Views of a document: the camera model (BaseView), drawing into a view (BaseDraw,
// BaseDrawHelp), object handles (HandleInfo), the editor window's mouse drags and the
// input state of the pointer and the keyboard.
//
// Threads: views are drawn and read on the main thread only, never during an evaluation.
#pragma once

#include <cinema/objects.h>
#include <cinema/scene.h>
#include <cinema/userarea.h>

#include <memory>

namespace cinema {

class BaseBitmap;
class BaseDraw;
class BaseDrawHelp;
class EditorWindow;
struct ViewState;

enum class DRAWPASS : Int32 { OBJECT = 0, BOX = 1, HANDLES = 2, HIGHLIGHTS = 3, XRAY = 4 };
enum class DRAWRESULT : Int32 { ERROR = 0, OK = 1, SKIP = 2 };
enum class DRAW_ALPHA : Int32 { NONE = 10, INVERTED = 11, NORMAL = 12 };
enum class DRAW_TEXTUREFLAGS : Int32 { NONE = 0, INTERPOLATION_LINEAR = 4 };
constexpr Bool operator&(DRAW_TEXTUREFLAGS a, DRAW_TEXTUREFLAGS b) { return (Int32(a) & Int32(b)) != 0; }

// Projections of a view. Every kind but PERSPECTIVE is parallel.
enum class VIEWPROJECTION : Int32 {
  PERSPECTIVE = 0, PARALLEL = 1, LEFT = 2, RIGHT = 3, FRONT = 4, BACK = 5, TOP = 6, BOTTOM = 7,
};

// Parameters of a view (its own container, through Get/SetParameter; the host only keeps
// them, and scene files keep them). A new view has high-quality transparency and the
// luma-map switch on.
enum : Int32 {
  DBASEDRAW = 110,
  VIEW_SHADOW_MODE = 6221,
  VIEW_SHADOW_QUALITY = 1071,
  VIEW_SHADOW_MAPSIZE = 6222,
  VIEW_SUPERSAMPLING = 8010,
  VIEW_HQ_TRANSPARENCY = 1070,
  VIEW_LUMA_MAP = 1072,
};

// The view reads the camera parameters of objects.h: focal length and aperture (36 when
// absent), film offsets in film widths (x right, y up).

// A view's camera and its mapping between world, camera and screen space.
// Camera space: X right, Y up, Z the viewing direction (left-handed, as the world).
// Screen space: pixels, x right and y down from the frame's top left; z is the camera depth.
class BWHOST_API BaseView : public BaseList2D {
public:
  ~BaseView() override;
  // The frame in pixels; right and bottom are the frame's outer edges (width, height).
  void GetFrame(Int32* left, Int32* top, Int32* right, Int32* bottom) const;
  VIEWPROJECTION GetProjection() const;
  Bool IsPerspective() const { return GetProjection() == VIEWPROJECTION::PERSPECTIVE; }

  // World to screen (z = camera depth) and back (z read as the camera depth).
  Vector WS(const Vector& p) const;
  Vector SW(const Vector& p) const;
  // World to camera and back.
  Vector WC(const Vector& p) const;
  Vector CW(const Vector& p) const;
  // Camera to screen and back.
  Vector CS(const Vector& p) const;
  Vector SC(const Vector& p) const;
  // The world length of one pixel at camera depth z (horizontal or vertical; pixels are square).
  Float PW_S(Float z, Bool horizontal = true) const;
  // Whether the world point p lies within range pixels of (x, y) and in front of the camera.
  Bool PointInRange(const Vector& p, Int32 x, Int32 y, Int32 range = 10) const;
  // The camera's world matrix (of the scene camera looked through, or the editor camera).
  Matrix GetCameraMatrix() const;

protected:
  BaseView();
  // Views are not copied.
  C4DAtom* MakeEmpty() const override { return nullptr; }
  Bool CopyInto(C4DAtom* dst, COPYFLAGS flags, AliasTrans* trn) const override;
  std::unique_ptr<ViewState> _state;
  friend struct ViewAccess;
};

class BWHOST_API BaseDraw : public BaseView {
public:
  ~BaseDraw() override;
  // The camera the view looks through: a scene camera set for it, else its editor camera.
  BaseObject* GetSceneCamera(const BaseDocument* doc) const;
  // The view's own camera (a camera object that lies in no document).
  BaseObject* GetEditorCamera() const;
  // Looks through a camera of the scene (null: the editor camera again).
  void SetSceneCamera(BaseObject* camera);
  BaseDocument* GetDocument() const;

  // The drawing matrix: points of 3D calls are in this object's space (mg), in world
  // space after SetMatrixWorld, or screen pixels (x, y; z ignored) after SetMatrixScreen.
  void SetMatrixObject(BaseObject* op, const Matrix& mg);
  void SetMatrixWorld();
  void SetMatrixScreen();

  void SetPen(const Vector& colour);
  // 0 opaque; -t or t draws with opacity (255 - |t|) / 255, blended in call order.
  void SetTransparency(Int32 t);
  Int32 GetTransparency() const;
  // Pulls what follows toward the viewer (positive) or pushes it away (negative), for lines
  // and fills alike; 1 unit = 1e-4 of the depth. A fill lifted just off a surface with a
  // small positive offset draws over that surface.
  void SetLineDepthOffset(Int32 offset);
  void SetDepthTest(Bool on);
  // A further integer draw state some drawings set around textures; recorded only.
  void SetDrawParam(Int32 value);

  void DrawLine(const Vector& a, const Vector& b);
  // A line in screen pixels whatever the matrix.
  void DrawLine2D(const Vector& a, const Vector& b);
  // A triangle or quad (count 3 or 4) with a colour per corner; unlit.
  void DrawPolygon(const Vector* points, const Vector* colours, Int32 count);
  // A textured triangle or quad: corners, colours (multiplied with the texture), normals
  // and texture coordinates (u, v; v down the bitmap).
  void DrawTexture(const BaseBitmap* bmp, const Vector* points, const Vector* colours, const Vector* normals,
                   const Vector* uvw, Int32 count, DRAW_ALPHA alpha, DRAW_TEXTUREFLAGS flags);
  // Heads-up text with its top left at the pixel (x, y), in the pen colour, over everything 3D.
  void DrawHUDText(Int32 x, Int32 y, const String& text);

protected:
  BaseDraw();
  friend struct ViewAccess;
};

// What the host hands to a drawing object along with the view.
class BWHOST_API BaseDrawHelp {
public:
  // The object drawn is the one the draw call names; the helper keeps no copy of it.
  BaseDrawHelp(BaseDocument* doc, BaseDraw* bd, BaseObject* /*op*/, Bool highlighted)
      : _doc(doc), _bd(bd), _highlighted(highlighted) {}
  BaseDocument* GetDocument() const { return _doc; }
  BaseDraw* GetBaseDraw() const { return _bd; }
  // Whether the object is shown highlighted in this draw: the pointer is over one of its
  // handles, or one of them is being dragged.
  Bool IsHighlighted() const { return _highlighted; }
  const Matrix& GetMg() const { return _mg; }
  void SetMg(const Matrix& mg) { _mg = mg; }
private:
  BaseDocument* _doc;
  BaseDraw* _bd;
  Bool _highlighted;
  Matrix _mg;
};

// Colours of the views; 0 for an id the host does not know.
enum : Int32 { VIEWCOLOR_ACTIVEBOX = 6, VIEWCOLOR_HANDLES = 21, VIEWCOLOR_ACTIVEHANDLE = 47 };
BWHOST_API Vector GetViewColor(Int32 id);

// ---- handles ----
enum class HANDLECONSTRAINTTYPE : Int32 { INVALID = -1, LINEAR = 0, PLANAR = 1, FREE = 2, RADIAL = 3 };

// Qualifier keys (also in input events and the keyboard state).
enum class QUALIFIER : Int32 { NONE = 0, SHIFT = 1, CTRL = 2, ALT = 4, MOUSEHIT = 1024 };
constexpr QUALIFIER operator|(QUALIFIER a, QUALIFIER b) { return QUALIFIER(Int32(a) | Int32(b)); }
constexpr Bool operator&(QUALIFIER a, QUALIFIER b) { return (Int32(a) & Int32(b)) != 0; }

// A handle in object space: where it is and how a drag may move it.
struct BWHOST_API HandleInfo {
  Vector position;
  Vector direction;
  Vector center;
  Float radius = 0;
  HANDLECONSTRAINTTYPE type = HANDLECONSTRAINTTYPE::LINEAR;

  // The point (object space of mg) that the pointer at mouse (pixels) moves the handle to:
  // LINEAR on the line through position along direction (closest to the pointer's ray),
  // PLANAR on the plane through position with normal direction, FREE on the plane through
  // position parallel to the screen, RADIAL on the circle of center and radius in the plane
  // normal to direction. Answers position when the pointer's ray misses.
  Vector CalculateNewPosition(const BaseView* bd, const Matrix& mg, const Vector& mouse) const;
};

// ---- input ----
// Extra keys of an input event and the input state (see INPUT_* in userarea.h).
enum : Int32 {
  INPUT_QUALIFIER = FourCC("ipqu"),
  INPUT_DEVICE_KEYBOARD = FourCC("kbrd"),
  INPUT_ASC = FourCC("ipas"),
  // The keyboard channel that answers the qualifier keys held now.
  INPUT_CHANNEL_QUALIFIERS = 0,
  KEY_ESC = 27,
};
// The state of a device now: INPUT_DEVICE_MOUSE with INPUT_MOUSE_LEFT (value: the button
// is down; x, y: the pointer in global pixels; the qualifiers), INPUT_DEVICE_KEYBOARD with
// INPUT_CHANNEL_QUALIFIERS (the qualifiers) or a key code (value: the key is down).
// False for a device or channel the host does not have.
BWHOST_API Bool GetInputState(Int32 device, Int32 channel, BaseContainer& result);

// Cursor shapes a GetCursorInfo may ask for (entry 1 of the cursor container).
enum : Int32 { RESULT_CURSOR = 1, MOUSE_CROSS = 4, MOUSE_MOVE_HAND = 13, MOUSE_RESIZE_H = 16, MOUSE_ARROW_H = 18 };

// The left button as an editor window's drag names it (INPUT_MOUSE_LEFT is taken too).
enum : Int32 { KEY_MLEFT = 61440 };
// Drag flags of an editor window: the pointer stays visible, and is not moved back.
enum : Int32 { MOUSEDRAG_DONTHIDEMOUSE = 1, MOUSEDRAG_NOMOVE = 2 };

// The window of a view; hosts the modal mouse drags of editing code.
class BWHOST_API EditorWindow {
public:
  explicit EditorWindow(BaseDraw* bd) : _bd(bd) {}
  BaseDraw* GetBaseDraw() const { return _bd; }
  // Starts a drag with the left button held at (x, y) in view pixels; false (and every
  // step FINISHED) for any other button, the host's pointer having only the left one.
  Bool MouseDragStart(Int32 button, Float x, Float y, Int32 flags);
  // One step: the pointer's motion since the previous step (pixels) and CONTINUE, or
  // FINISHED once the button is up, or ESCAPE when Escape was pressed.
  MOUSEDRAGRESULT MouseDrag(Float* dx, Float* dy, BaseContainer* channels);
  // Ends the drag: ESCAPE when it was cancelled, else FINISHED.
  MOUSEDRAGRESULT MouseDragEnd();
  // View pixels to the host's global pixels and back (the view lies at the origin).
  void Local2Global(Int32* x, Int32* y) const { (void)x; (void)y; }
  void Global2Local(Int32* x, Int32* y) const { (void)x; (void)y; }
private:
  BaseDraw* _bd;
  Float _x = 0, _y = 0;
  Bool _dragging = false;
  MOUSEDRAGRESULT _last = MOUSEDRAGRESULT::FINISHED;
};

} // namespace cinema
