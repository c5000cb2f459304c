// A view with one custom projector throwing onto a wall, and the light-measurement
// plug-ins registered: the base of the lux, Sonde, Lux Meter and heat-map tests.
#pragma once

#include "view_fixture.h"

#include "lux/lux_measure.h"
#include "lux/luma_map.h"
#include "optics/projector_optics.h"
#include "pixel_colour.h"

#include <cinema/polygon.h>
#include <cinema/render.h>

namespace luxtest {

using namespace viewtest;

// A quad of four corners (one polygon), inserted at the end of the document.
inline PolygonObject* AddQuad(BaseDocument* doc, const char* name, const Vector& a, const Vector& b, const Vector& c,
                              const Vector& d) {
  PolygonObject* op = PolygonObject::Alloc(4, 1);
  Vector* p = op->GetPointW();
  p[0] = a, p[1] = b, p[2] = c, p[3] = d;
  op->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  op->SetName(String(name));
  BaseObject* last = nullptr;
  for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) last = o;
  doc->InsertObject(op, nullptr, last);
  return op;
}

// A box of the given size (cm) about centre, six faces seen from outside, hung under parent
// (or at the end of the document without one).
inline PolygonObject* AddBox(BaseDocument* doc, const char* name, const Vector& centre, const Vector& size,
                             BaseObject* parent = nullptr) {
  PolygonObject* op = PolygonObject::Alloc(8, 6);
  Vector* p = op->GetPointW();
  for (int k = 0; k < 8; ++k)
    p[k] = centre + Vector((k & 1 ? 0.5 : -0.5) * size.x, (k & 2 ? 0.5 : -0.5) * size.y, (k & 4 ? 0.5 : -0.5) * size.z);
  CPolygon* q = op->GetPolygonW();
  q[0] = CPolygon(0, 2, 3, 1), q[1] = CPolygon(4, 5, 7, 6), q[2] = CPolygon(0, 4, 6, 2);
  q[3] = CPolygon(1, 3, 7, 5), q[4] = CPolygon(0, 1, 5, 4), q[5] = CPolygon(2, 6, 7, 3);
  op->SetName(String(name));
  BaseObject* last = nullptr;
  for (BaseObject* o = parent ? parent->GetDown() : doc->GetFirstObject(); o; o = o->GetNext()) last = o;
  doc->InsertObject(op, parent, last);
  return op;
}

// The lux the illuminance model gives the point for the document's emitting projectors,
// optionally leaving out those named.
inline kestrune::LuxMeasurement ModelLux(BaseDocument* doc, const Vector& cm, std::vector<std::string> skip = {}) {
  LuxSceneSources lights;
  LuxCollectSources(doc->GetFirstObject(), lights);
  return kestrune::MeasureIlluminance(lights.sources, {cm.x * 0.01, cm.y * 0.01, cm.z * 0.01},
                                      [&](std::uint64_t i, const kestrune::ProjectorLightSource&, const kestrune::Vector3D&) {
                                        const std::string name = lights.objects[size_t(i)]->GetName().ToStdString();
                                        return std::find(skip.begin(), skip.end(), name) != skip.end();
                                      });
}

class LuxTest : public ViewTest {
protected:
  void SetUp() override {
    ViewTest::SetUp();
    // The tools' and objects' settings are laid out by the plug-in's description files.
    hosttest::AddResourceFolder(BW_SOURCE_DIR);
    ASSERT_TRUE(RegisterSondeGenerator());
    ASSERT_TRUE(RegisterLuxMeterTool());
    ASSERT_TRUE(RegisterLumaMapVideoPost());
  }

  // A projector at the origin throwing 300 cm wide at ratio 2 along +Z (custom, 1000
  // lumens, 1920 pixels wide) and a 1000 x 1000 wall facing it at z = 600.
  BaseObject* LitWall(Float lumens = 1000) {
    BaseObject* op = ThrowingCustom([&](BaseContainer& bc) {
      bc.SetFloat(PROJ_LUMENS, lumens);
      bc.SetInt32(PROJ_RES_X, 1920);
      bc.SetInt32(PROJ_RES_Y, 1080);
      bc.SetBool(PROJ_IMAGE_CIRCLE, false);
    });
    // Deselected, so that its handles and heads-up icons keep out of the pictures.
    doc->SetActiveObject(nullptr);
    wall = AddQuad(doc.get(), "Wall", Vector(-500, -500, 600), Vector(-500, 500, 600), Vector(500, 500, 600),
                   Vector(500, -500, 600));
    Evaluate();
    return op;
  }

  void TearDown() override {
    hosttest::ClearResourceFolders();
    ViewTest::TearDown();
  }

  PolygonObject* wall = nullptr;
};

} // namespace luxtest
