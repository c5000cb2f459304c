#include "planning/setup_check.h"

#include "report/report_model.h"
#include "report/report_numbers.h"
#include "planning/plan_report.h"
#include "planning/survey_grid.h"
#include "report/report_scene.h"
#include "projector/projector_services.h"
#include "optics/projector_optics.h"
#include "ground/plugin_ids.h"
#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"
#include "settings/projector_settings.h"
#include "settings/projector_values.h"
#include "database/catalogue_names.h"
#include "ground/utf8_text.h"

#include "LensShiftReach.h"
#include "ProjectorDatabase.h"

#include <algorithm>
#include <cmath>

namespace cinema::planning {
namespace {

// A fixed lens's ratio may differ from the picture's by this share, said as "more than 2 %".
constexpr double kFixedRatioSlack = 0.02;

// A shift the evaluation moved by less than this was only cut to its stored precision,
// and one this close to the edge of the reach is held.
constexpr double kShiftMoved = 5e-4;
// A projector the evaluation moved by less than this (cm) stands where the scene has it.
constexpr double kPlaceMovedCm = 0.05;
// A ratio this close (relative) to an end of the lens's range was held there.
constexpr double kRatioEnd = 1e-3;
// A picture of which at least this share lands on its surface lands there whole: no
// sentence splits it, and its figures stand.
constexpr double kLandsWhole = 0.99;

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }
std::string NameOf(const BaseObject* op) { return RbHasName(op) ? Quoted(RbObjectName(op)) : "an " + RbObjectName(op); }

// "its lens "name"", or for an id the catalogue holds no lens under, "its lens #id, which
// is not in the catalogue".
std::string ItsLens(const kestrune::ProjectorDatabase* db, Int32 id) {
  if (db && id > 0 && !db->GetLensById(id)) return "its lens #" + std::to_string(id) + ", which is not in the catalogue";
  return "its lens " + Quoted(CatalogueLensName(db, id));
}

// The range the catalogue lists for the lens, when the throw formulas took the ends the
// sentence printed away from it; empty otherwise.
std::string CatalogueRange(const kestrune::RelationRecord* rel, double lo, double hi, int n) {
  if (!rel) return "";
  const double a = std::min(rel->CommercialRatioMin, rel->CommercialRatioMax);
  const double b = std::max(rel->CommercialRatioMin, rel->CommercialRatioMax);
  if (!(a > 0.0)) return "";
  if (RbFixed(a, n) == RbFixed(lo, n) && RbFixed(b, n) == RbFixed(hi, n)) return "";
  const std::string listed = b - a > 1e-9 ? RbFixed(a, RbStoredDecimals(a)) + "-" + RbFixed(b, RbStoredDecimals(b))
                                          : RbFixed(a, RbStoredDecimals(a));
  return ", as its throw formulas give " + std::string(hi - lo > 1e-6 ? "that range" : "that ratio") +
         " here (the catalogue lists " + listed + ":1)";
}

// The survey's runs past the surface in words: "0.52 m at its left edge, measured in the
// surface's plane".
std::string RunOffText(const std::vector<EdgeRunOff>& runs) {
  std::string text;
  bool inPlane = false;
  for (const EdgeRunOff& r : runs) {
    const bool wide = r.edge == PictureEdge::Left || r.edge == PictureEdge::Right;
    AppendListed(text, RbMetres(r.cm) + (r.inPlane ? "" : wide ? " of the picture's width" : " of the picture's height") +
                           " at its " + EdgeName(r.edge) + " edge");
    inPlane = inPlane || r.inPlane;
  }
  if (!text.empty() && inPlane) text += ", measured in the surface's plane";
  return text;
}

// A picture that meets its surface more than this far from square (degrees) is keystoned.
constexpr double kSquareDeg = 3.0;

// "2.55 m high at its left edge and 3.43 m at its right edge", for each pair of opposite
// edges whose lengths differ as printed.
std::string KeystoneText(const double (&edgeCm)[4]) {
  std::string text;
  const auto pair = [&](PictureEdge a, PictureEdge b, const char* measure) {
    const double la = edgeCm[int(a)], lb = edgeCm[int(b)];
    if (!(la > 0.0) || !(lb > 0.0) || RbMetres(la) == RbMetres(lb)) return;
    AppendListed(text, RbMetres(la) + " " + measure + " at its " + EdgeName(a) + " edge and " + RbMetres(lb) +
                           " at its " + EdgeName(b) + " edge");
  };
  pair(PictureEdge::Bottom, PictureEdge::Top, "wide");
  pair(PictureEdge::Left, PictureEdge::Right, "high");
  return text;
}

// "17 degrees from square at its left edge and 17 degrees at its right edge", for each
// pair of opposite edges the surface turns between. An edge whose middle lands on none of
// the surface has no angle: the curve turns away before it.
std::string CurveText(const PictureSurvey& survey) {
  std::string text;
  const auto pair = [&](bool turns, PictureEdge a, PictureEdge b) {
    if (!turns) return;
    const double da = survey.edgeDeg[int(a)], db = survey.edgeDeg[int(b)];
    if (std::isnan(da) && std::isnan(db))
      AppendListed(text, "it turns away before its " + std::string(EdgeName(a)) + " and " + EdgeName(b) + " edges");
    else if (std::isnan(da) || std::isnan(db))
      AppendListed(text, RbFixed(std::isnan(da) ? db : da, 0) + " degrees from square at its " +
                             EdgeName(std::isnan(da) ? b : a) + " edge, turning away before its " +
                             EdgeName(std::isnan(da) ? a : b) + " edge");
    else
      AppendListed(text, RbFixed(da, 0) + " degrees from square at its " + EdgeName(a) + " edge and " + RbFixed(db, 0) +
                             " degrees at its " + EdgeName(b) + " edge");
  };
  pair(survey.curvedAcross[0], PictureEdge::Left, PictureEdge::Right);
  pair(survey.curvedAcross[1], PictureEdge::Top, PictureEdge::Bottom);
  return text;
}

// Whether a curve turns away before an edge it turns towards.
bool TurnsAway(const PictureSurvey& survey) {
  for (int k = 0; k < 2; ++k)
    if (survey.curvedAcross[k] && (std::isnan(survey.edgeDeg[2 * k]) || std::isnan(survey.edgeDeg[2 * k + 1]))) return true;
  return false;
}

// Names beyond this many in a list are not said one by one but counted; of blockers, the
// largest named.
constexpr size_t kNamedBlockers = 5;

// One sentence per object standing in the beam; of many, the largest by their share of
// the picture, and the rest counted with their share and shadow together. A share is
// printed as given (`percents`, by blocker), where given.
void BlockerSentences(const std::vector<BlockerShadow>& blockers, const std::vector<std::string>& percents,
                      const std::string& surface, const BaseObject* projector, std::vector<std::string>& out) {
  std::vector<const BlockerShadow*> named;
  for (const BlockerShadow& b : blockers) named.push_back(&b);
  const auto percentOf = [&](const BlockerShadow* b) {
    const size_t i = size_t(b - blockers.data());
    return i < percents.size() ? percents[i] : RbShare(b->share);
  };
  double restShare = 0.0, restArea = 0.0;
  if (NamedOf(named.size()) < named.size()) {
    std::stable_sort(named.begin(), named.end(), [](const BlockerShadow* a, const BlockerShadow* b) {
      return a->share != b->share ? a->share > b->share : a->areaM2 > b->areaM2;
    });
    for (size_t i = kNamedBlockers; i < named.size(); ++i) restShare += named[i]->share, restArea += named[i]->areaM2;
  }
  const size_t rest = named.size() - NamedOf(named.size());
  named.resize(named.size() - rest);
  for (const BlockerShadow* b : named)
    // A part of its own rig (a frame) is named as its own: its light leaves only from its
    // body, lens and a stack's machines.
    out.push_back((b->blocker == projector ? std::string("its own frame or rig") : NameOf(b->blocker)) +
                  " stands in the beam: " + percentOf(b) + " of the picture (" + RbFigure(b->areaM2, 2) + " m2 of " +
                  (b->on ? NameOf(b->on) : surface) + ") lies in its shadow");
  if (rest > 0)
    out.push_back("and " + RbGrouped(double(rest)) + " smaller objects stand in the beam: " + RbShare(restShare) +
                  " of the picture together (" + RbFigure(restArea, 2) + " m2 of " + surface + ") lies in their shadow");
}

// The objects a part of the picture said of `op` stands for: those meeting it flush (a
// wall built of two sheets), in the document's order, or it alone.
std::vector<const BaseObject*> FlushWith(const PictureSurvey& survey, const BaseObject* op) {
  for (const std::vector<const BaseObject*>& g : survey.flush)
    if (std::find(g.begin(), g.end(), op) != g.end()) {
      std::vector<const BaseObject*> out = g;
      std::stable_sort(out.begin(), out.end(), survey::FirstInDocument);
      return out;
    }
  return {op};
}

// Whether the picture is said to land off its throw on an object (or on the objects
// meeting it flush, said together).
bool NamedOffThrow(const PictureSurvey& survey, const BaseObject* op) {
  return op && std::any_of(survey.offThrow.begin(), survey.offThrow.end(), [&](const OffThrow& o) {
           const std::vector<const BaseObject*> with = FlushWith(survey, o.object);
           return std::find(with.begin(), with.end(), op) != with.end();
         });
}

// Whether the sentence of where the picture lands off its throw already names every
// object the rest lands on, with its share: then no other sentence says it again.
bool SaidOffThrow(const PictureSurvey& survey) {
  if (survey.offThrow.size() < 2) return false;
  const auto named = [&](const Part& e) { return NamedOffThrow(survey, e.object); };
  return std::all_of(survey.elsewhere.begin(), survey.elsewhere.end(), named) &&
         std::all_of(survey.surfaces.begin(), survey.surfaces.end(), named);
}

// Objects named one by one in a list, of many the first kNamedBlockers, the rest
// counted; `name` says each, `last` comes before the last of the list (a table's cell
// keeps commas).
template <class Name>
std::string NamesList(const std::vector<const BaseObject*>& objects, const Name& name, const char* last = " and ") {
  std::vector<std::string> named;
  for (size_t i = 0; i < NamedOf(objects.size()); ++i) named.push_back(name(objects[i]));
  return NamesListed(named, objects.size(), " more objects", last);
}

// The parts of the picture as a designer sees them: objects that meet flush (a wall built
// of two sheets) are one part, their shares together, from the nearest to the farthest any
// of them lands. The surface's own part first, the rest the most first; of what lands
// elsewhere, the most first, nothing last.
struct SurfaceParts {
  std::vector<Part> parts;                               // each led by the object most of it lands on
  std::vector<std::vector<const BaseObject*>> objects;  // by part, in the document's order
  std::vector<Part> elsewhere;                                   // as parts
  std::vector<std::vector<const BaseObject*>> elsewhereObjects;  // as objects
};
// `parts` with those of the objects of each of `flush`'s groups together, in the order of
// each group's first part.
void GroupParts(const std::vector<Part>& parts, const std::vector<std::vector<const BaseObject*>>& flush,
                std::vector<Part>& grouped, std::vector<std::vector<const BaseObject*>>& objects) {
  const auto groupOf = [&](const BaseObject* op) -> const std::vector<const BaseObject*>* {
    for (const std::vector<const BaseObject*>& g : flush)
      if (op && std::find(g.begin(), g.end(), op) != g.end()) return &g;
    return nullptr;
  };
  std::vector<const std::vector<const BaseObject*>*> groups;
  for (const Part& p : parts) {
    const std::vector<const BaseObject*>* g = groupOf(p.object);
    const auto at = g ? std::find(groups.begin(), groups.end(), g) : groups.end();
    if (at == groups.end()) {
      groups.push_back(g);
      grouped.push_back(p);
      objects.push_back({p.object});
      continue;
    }
    Part& part = grouped[size_t(at - groups.begin())];
    // A part with no span of its own (0 to 0) widens nothing.
    if (p.farCm > 0.0)
      part.nearCm = part.farCm > 0.0 ? std::min(part.nearCm, p.nearCm) : p.nearCm, part.farCm = std::max(part.farCm, p.farCm);
    part.share += p.share;
    part.offShare += p.offShare;
    objects[size_t(at - groups.begin())].push_back(p.object);
  }
}

// Shares this near the first of a run of them (a share of it), printed alike, are alike:
// of six balconies of one size, which is named before the rest are counted must not hang
// on the last digits of their shares, which a scan's noise moves by a few thousandths.
constexpr double kSharesAlike = 0.01;

// Parts in `order` (indices, the most first) from `from` on, each run of shares alike in
// the document's order of their objects; a part of no object ends a run. `printed`: each
// part's share as said, by index.
void AlikeInDocumentOrder(std::vector<size_t>& order, size_t from, const std::vector<Part>& parts,
                          const std::vector<std::vector<const BaseObject*>>& objects,
                          const std::vector<std::string>& printed) {
  const auto first = [&](size_t i) {
    return *std::min_element(objects[i].begin(), objects[i].end(), survey::FirstInDocument);
  };
  for (size_t a = from; a < order.size();) {
    size_t b = a + 1;
    while (b < order.size() && parts[order[a]].object && parts[order[b]].object &&
           printed[order[b]] == printed[order[a]] &&
           parts[order[b]].share >= (1.0 - kSharesAlike) * parts[order[a]].share)
      ++b;
    std::stable_sort(order.begin() + std::ptrdiff_t(a), order.begin() + std::ptrdiff_t(b),
                     [&](size_t x, size_t y) { return survey::FirstInDocument(first(x), first(y)); });
    a = b;
  }
}

SurfaceParts FlushParts(const PictureSurvey& survey) {
  SurfaceParts out;
  GroupParts(survey.surfaces, survey.flush, out.parts, out.objects);
  std::vector<size_t> order(out.parts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const Part &pa = out.parts[a], &pb = out.parts[b];
    if ((pa.object == survey.surface) != (pb.object == survey.surface)) return pa.object == survey.surface;
    return pa.share > pb.share;
  });
  GroupParts(survey.elsewhere, survey.elsewhereFlush, out.elsewhere, out.elsewhereObjects);
  std::vector<size_t> rest(out.elsewhere.size());
  for (size_t i = 0; i < rest.size(); ++i) rest[i] = i;
  std::stable_sort(rest.begin(), rest.end(), [&](size_t a, size_t b) {
    const Part &pa = out.elsewhere[a], &pb = out.elsewhere[b];
    if ((pa.object != nullptr) != (pb.object != nullptr)) return pa.object != nullptr;
    return pa.share > pb.share;
  });
  // Each share as the sentence prints it, of the whole account (the blockers' too).
  std::vector<double> shares;
  for (size_t i : order) shares.push_back(out.parts[i].share);
  for (size_t i : rest) shares.push_back(out.elsewhere[i].share);
  for (const BlockerShadow& blocker : survey.blockers) shares.push_back(blocker.share);
  const std::vector<std::string> printed = RbShares(shares);
  std::vector<std::string> ownPrinted(out.parts.size()), restPrinted(out.elsewhere.size());
  for (size_t k = 0; k < order.size() && k < printed.size(); ++k) ownPrinted[order[k]] = printed[k];
  for (size_t k = 0; k < rest.size() && order.size() + k < printed.size(); ++k)
    restPrinted[rest[k]] = printed[order.size() + k];
  AlikeInDocumentOrder(order, !order.empty() && out.parts[order[0]].object == survey.surface ? 1 : 0, out.parts,
                       out.objects, ownPrinted);
  AlikeInDocumentOrder(rest, 0, out.elsewhere, out.elsewhereObjects, restPrinted);
  SurfaceParts sorted;
  for (size_t i : order) sorted.parts.push_back(out.parts[i]), sorted.objects.push_back(out.objects[i]);
  for (size_t i : rest)
    sorted.elsewhere.push_back(out.elsewhere[i]), sorted.elsewhereObjects.push_back(out.elsewhereObjects[i]);
  // A part's objects are named in the document's order: their own shares are not said, and
  // a turn of the grid must not reorder the names.
  for (std::vector<const BaseObject*>& objects : sorted.objects)
    std::stable_sort(objects.begin(), objects.end(), survey::FirstInDocument);
  for (std::vector<const BaseObject*>& objects : sorted.elsewhereObjects)
    std::stable_sort(objects.begin(), objects.end(), survey::FirstInDocument);
  return sorted;
}

// The objects of the surface, the most first, those meeting flush together.
std::vector<const BaseObject*> SurfaceObjects(const PictureSurvey& survey) {
  std::vector<const BaseObject*> out;
  for (const std::vector<const BaseObject*>& objects : FlushParts(survey).objects)
    out.insert(out.end(), objects.begin(), objects.end());
  if (out.empty() && survey.surface) out.push_back(survey.surface);
  return out;
}

// One part of the picture in a sentence: where its own first hits lie along the lens's
// axis, "from the lens" the first time a distance is said.
struct SaidPart {
  const BaseObject* object = nullptr;  // null: nothing, or the smaller objects counted
  std::string name;                    // its objects', where it lands on any
  std::string percent;
  std::string distance;  // empty: not said
  size_t counted = 0;    // the smaller objects it stands for
};

// Parts of a surface whose distances differ by more than this share of the distance at
// either end: flats staggered, not a banner's pleats, at whatever scale the venue is drawn.
constexpr double kDistancesDifferShare = 0.01;

// Whether the parts' distances differ.
bool DistancesDiffer(const std::vector<Part>& parts) {
  const double limit = kDistancesDifferShare * parts[0].nearCm;
  for (const Part& p : parts)
    if (std::abs(p.nearCm - parts[0].nearCm) > limit || std::abs(p.farCm - parts[0].farCm) > limit) return true;
  return false;
}

// The parts of the picture in the order a sentence names them: the surface's, the rest by
// what they land on, nothing last; of many objects, the smaller ones counted together.
// A part's distance is said where any of it lands off the throw or beyond the surface,
// and on a surface of several objects where their distances differ; the surface's own object most of the
// picture lands on has its angles said instead, and an object the sentence of where the
// picture lands off its throw names has its distances said there.
std::vector<SaidPart> SaidParts(const PictureSurvey& survey, const SurfaceParts& flush,
                                const std::vector<std::string>& percents) {
  std::vector<SaidPart> out;
  const std::vector<Part>& own = flush.parts;
  const bool differ = own.size() > 1 && survey.offThrow.empty() && DistancesDiffer(own);
  const auto saidOffThrow = [&](const BaseObject* op) { return NamedOffThrow(survey, op); };
  std::vector<const Part*> all;
  for (const Part& p : own) all.push_back(&p);
  for (const Part& p : flush.elsewhere) all.push_back(&p);
  // The surface's objects and the rest are each capped as the blockers are.
  const size_t others = size_t(std::count_if(flush.elsewhere.begin(), flush.elsewhere.end(),
                                             [](const Part& p) { return p.object; }));
  const size_t surfaces = own.size();
  bool saidDistance = false;
  SaidPart rest;
  double restShare = 0.0;
  for (size_t i = 0; i < all.size(); ++i) {
    const Part& p = *all[i];
    const bool counted = i < surfaces ? i >= NamedOf(surfaces) : p.object && i - surfaces >= NamedOf(others);
    if (counted) {
      restShare += p.share;
      rest.counted += i < surfaces ? flush.objects[i].size() : flush.elsewhereObjects[i - surfaces].size();
      continue;
    }
    const bool surface = i < surfaces;
    const std::vector<const BaseObject*>& named = surface ? flush.objects[i] : flush.elsewhereObjects[i - surfaces];
    SaidPart said{p.object, p.object ? NamesList(named, NameOf) : std::string(),
                  i < percents.size() ? percents[i] : RbShare(p.share)};
    const bool off = (p.offShare > 0.0 || !surface) && !(surface && p.object == survey.surface) && !saidOffThrow(p.object);
    if (p.object && (off || (surface && differ))) {
      said.distance = " " + RbMetresRange(p.nearCm, p.farCm) + (saidDistance ? "" : " from the lens");
      saidDistance = true;
    }
    // The counted end of the surface's objects or of the rest, said before what follows.
    if (rest.counted > 0) {
      rest.percent = RbShare(restShare);
      out.push_back(rest);
      rest.counted = 0;
      restShare = 0.0;
    }
    out.push_back(said);
  }
  if (rest.counted > 0) {
    rest.percent = RbShare(restShare);
    out.push_back(rest);
  }
  return out;
}

// The parts after the first in words: ", 12 % on "Back Wall" 11.00 m from the lens, 1 %
// on no surface".
std::string RestText(const std::vector<SaidPart>& parts) {
  std::string text;
  for (size_t i = 1; i < parts.size(); ++i) {
    const SaidPart& p = parts[i];
    text += ", " + p.percent + " on " +
            (p.counted ? RbGrouped(double(p.counted)) + " smaller objects"
                       : p.object ? p.name + p.distance : std::string("no surface"));
  }
  return text;
}

// Whether the picture lands at its throw, on one surface, square to it and within it,
// and what stands in its way.
void CheckSurface(const PictureSurvey& survey, std::vector<std::string>& out) {
  if (!survey.surveyed) return;
  if (survey.lensOn) {
    out.push_back("its lens lies on " + NameOf(survey.lensOn) + ": no light leaves it");
    return;
  }
  if (!survey.offThrow.empty()) {
    // Spread over several objects, each is named with its share; of many, the smaller
    // ones counted.
    const bool several = survey.offThrow.size() > 1;
    // Printed as parts of the whole picture, the rest (at its throw, on nothing) aside.
    std::vector<double> parts;
    double rest = 1.0;
    for (const OffThrow& o : survey.offThrow) parts.push_back(o.share), rest -= o.share;
    parts.push_back(std::max(rest, 0.0));
    const std::vector<std::string> shares = RbShares(parts);
    const size_t named = NamedOf(survey.offThrow.size());
    std::string where;
    for (size_t i = 0; i < named; ++i) {
      const OffThrow& o = survey.offThrow[i];
      const bool first = where.empty();
      const std::string share = i < shares.size() ? shares[i] : RbShare(o.share);
      where += std::string(first ? "" : ", ") + "on " + NamesList(FlushWith(survey, o.object), NameOf) + " " +
               RbMetresRange(o.nearCm, o.farCm) +
               (first ? " from the lens" : "") + (several ? " (" + share + (first ? " of the picture)" : ")") : "");
    }
    if (named < survey.offThrow.size()) {
      double smaller = 0.0, nearCm = HUGE_VAL, farCm = 0.0;
      for (size_t i = named; i < survey.offThrow.size(); ++i) {
        const OffThrow& o = survey.offThrow[i];
        smaller += o.share, nearCm = std::min(nearCm, o.nearCm), farCm = std::max(farCm, o.farCm);
      }
      where += ", on " + RbGrouped(double(survey.offThrow.size() - named)) + " smaller objects " +
               RbMetresRange(nearCm, farCm) + " (" + RbShare(smaller) + ")";
    }
    out.push_back("the picture lands " + where + ", not at its throw of " + RbMetres(survey.throwCm));
  }
  if (!survey.surface) {
    out.push_back("the image lands on no surface");
    return;
  }
  const SurfaceParts flush = FlushParts(survey);
  const std::vector<const BaseObject*> objects = SurfaceObjects(survey);
  const std::string name = NamesList(objects, NameOf);
  const std::string angled = NameOf(survey.surface);
  // The picture's one account: the surface's objects, the rest by what it lands on, and
  // what each blocker catches. Where the surface's and the rest's parts are said, every
  // part is printed so that they add up to the whole; else a blocker's alone, as near as
  // it is.
  std::vector<double> parts;
  for (const Part& p : flush.parts) parts.push_back(p.share);
  for (const Part& p : flush.elsewhere) parts.push_back(p.share);
  for (const BlockerShadow& b : survey.blockers) parts.push_back(b.share);
  const std::vector<std::string> percents = RbShares(parts);
  std::vector<std::string> shadowPercents;
  const std::vector<SaidPart> said = SaidParts(survey, flush, percents);
  const std::string rest = RestText(said);
  const std::string first = said.empty() ? std::string() : said[0].percent;
  // A surface of several parts names the one first said; one part, flush however many
  // objects it is built of, is "it".
  const bool severalParts = flush.parts.size() > 1;
  const std::string firstOn = severalParts && !said.empty() ? said[0].name + said[0].distance : "it";
  const std::string runs = RunOffText(survey.runOff);
  const bool offParts = std::any_of(said.begin() + (said.empty() ? 0 : 1), said.end(),
                                    [](const SaidPart& p) { return !p.distance.empty(); });
  bool saidParts = false;
  if (!runs.empty()) {
    out.push_back("the image runs off " + name + " by " + runs +
                  (rest.empty() ? "" : "; " + first + " of the picture lands on " + firstOn + rest));
    saidParts = !rest.empty();
  } else if (!rest.empty() && (severalParts || offParts || survey.landed + CaughtShare(survey) < kLandsWhole) &&
             !SaidOffThrow(survey)) {
    out.push_back(first + " of the picture lands on " + said[0].name + said[0].distance + rest);
    saidParts = true;
  }
  if (saidParts) shadowPercents.assign(percents.end() - std::ptrdiff_t(survey.blockers.size()), percents.end());
  if (survey.curvedAcross[0] || survey.curvedAcross[1]) {
    // A surface that turns across the picture is said as a curve, by its edges.
    // Flat faces met across creases are said each at its own angle, by the edges on them.
    const std::string how = survey.creases == 0 ? " on a curve: " : survey.creases == 1 ? " across a crease: " : " across creases: ";
    if (survey.squareDeg > kSquareDeg || TurnsAway(survey)) out.push_back("the picture meets " + angled + how + CurveText(survey));
  } else if (survey.inSteps) {
    // Steps are met as each faces; where they carry the picture off its throw, how far,
    // unless the picture is said to land off its throw with those distances.
    const Part* own = flush.parts.empty() ? nullptr : &flush.parts.front();
    const bool off = own && own->offShare > 0.0, distances = off && survey.offThrow.empty();
    if (survey.squareDeg > kSquareDeg || off)
      out.push_back("the picture meets " + angled + " in steps" +
                    (distances ? " " + RbMetresRange(own->nearCm, own->farCm) + " from the lens" : "") +
                    (survey.squareDeg > kSquareDeg ? ", each " + RbFixed(survey.squareDeg, 0) + " degrees from square"
                                                   : ", square to each"));
  } else if (survey.inFolds) {
    // Pleats: each panel keystoned at its own angle.
    const std::string lo = RbFixed(survey.foldDeg[0], 0), hi = RbFixed(survey.foldDeg[1], 0);
    if (survey.squareDeg > kSquareDeg)
      out.push_back("the picture meets " + angled + " in folds" + (lo == hi ? ", each " + hi : " " + lo + " to " + hi) +
                    " degrees from square");
  } else if (survey.squareDeg > kSquareDeg) {
    const std::string widths = KeystoneText(survey.edgeCm);
    out.push_back("the picture meets " + angled + " " + RbFixed(survey.squareDeg, 0) +
                  " degrees from square: it lands keystoned" + (widths.empty() ? "" : ", " + widths));
  }
  // Each other surface facing another way (the wall across a corner) at its own angle.
  for (const auto& [op, deg] : survey.otherSquareDeg)
    if (deg > kSquareDeg)
      out.push_back("the picture meets " + NameOf(op) + " " + RbFixed(deg, 0) + " degrees from square: it lands keystoned");
  BlockerSentences(survey.blockers, shadowPercents, name, survey.projector, out);
}

// A picture under this across (cm) shows nothing a surface could hold, and no survey of a
// surface finds its light.
constexpr double kLeastPictureCm = 1.0;

// The picture too thin or too small to show anything, said; empty for one that shows.
std::string UnusablePicture(const ProjectorSettings& s) {
  const double w = s.imageWidth, h = s.imageHeight;
  if (!(w > 0.0) || !(h > 0.0) || (w >= kLeastPictureCm && h >= kLeastPictureCm)) return "";
  const std::string under = " is under " + RbFixed(kLeastPictureCm, 0) + " cm";
  std::string size;
  if (w < kLeastPictureCm && h < kLeastPictureCm) size = under + " across";
  else if (h < kLeastPictureCm) size = ", " + RbMetres(w) + " wide," + under + " high";
  else size = ", " + RbMetres(h) + " high," + under + " wide";
  return "its picture" + size + ": it gives no usable picture";
}

// True where the lens cannot make the throw ratio the picture has: its size and lux are
// then the plan's, not what the lens makes there.
bool CheckLens(const BaseContainer& bc, const ProjectorSettings& s, const kestrune::ProjectorDatabase* db,
               std::vector<std::string>& out) {
  if (s.IsCustom()) return false;
  if (s.modelId <= 0 || !db || !db->GetProjectorById(s.modelId)) {
    out.push_back(s.modelId <= 0 ? "no projector model is chosen"
                                 : "model #" + std::to_string(s.modelId) + " is not in the catalogue");
    return false;
  }
  const std::string model = CatalogueModelName(db, s.modelId);
  const bool known = s.lensId <= 0 || db->GetLensById(s.lensId);
  if (!known) out.push_back("lens #" + std::to_string(s.lensId) + " is not in the catalogue");
  if (!LensOfferedForModel(&bc)) {
    const Int32 used = LensOfFigures(&bc);
    const std::string figures = used > 0 ? "the figures here are those of " + ItsLens(db, used) : "no lens figures are known";
    if (known)
      out.push_back("the lens " + Quoted(CatalogueLensName(db, s.lensId)) + " is not offered for the " + model + "; " + figures);
    else
      out.back() += "; " + figures;
    return false;
  }
  const double width = s.imageWidth;
  const double ratio = width > 0.0 && s.throwDistance > 0.0 ? s.throwDistance / width : s.throwRatio;
  if (!s.lensFixed) {
    // The lens count the optics keep is that of the ratio they asked for; the picture's
    // own ratio (its throw over its width) is what a lens must make.
    const kestrune::ProjectorRecord* p = db->GetProjectorById(s.modelId);
    std::vector<LensThrowRange> lenses;
    if (!CollectLensThrowRanges(&bc, width, std::max<Int32>(p->MatrixH, 1), std::max<Int32>(p->MatrixV, 1), lenses))
      return false;
    const auto covered = [&](double r) {
      return std::any_of(lenses.begin(), lenses.end(), [r](const LensThrowRange& l) { return LensCoversThrowRatio(l, r); });
    };
    if (lenses.empty() || covered(ratio)) return false;
    const int n = RbDecimalsFor([&](int d) { return !covered(RbAsPrinted(ratio, d)); });
    out.push_back("no lens of the " + model + " covers the throw ratio " + RbFixed(ratio, n) + ":1");
    return true;
  }
  // The lens's own range at the throw in use: the limits the optics stored were taken at
  // the distance the scene gave before the projector's place set it.
  double lo = 0.0, hi = 0.0;
  if (!LensOwnThrowRange(&bc, width, lo, hi) || FixedLensCoverage(&bc, lo, hi, ratio) != 0) return false;
  const std::string lens = ItsLens(db, s.lensId);
  const kestrune::RelationRecord* relation = db->GetRelation(s.modelId, s.lensId);
  if (hi - lo > 1e-6) {
    const int n = RbDecimalsFor([&](int d) {
      const double r = RbAsPrinted(ratio, d);
      return r < RbAsPrinted(lo, d) || r > RbAsPrinted(hi, d);
    });
    out.push_back("the throw ratio " + RbFixed(ratio, n) + ":1 lies outside the " + RbFixed(lo, n) + "-" +
                  RbFixed(hi, n) + ":1 of " + lens + CatalogueRange(relation, lo, hi, n));
    return true;
  }
  const int n = RbDecimalsFor([&](int d) {
    const double r = RbAsPrinted(ratio, d), f = RbAsPrinted(lo, d);
    return f > 0.0 && std::abs(r - f) / f > kFixedRatioSlack;
  });
  out.push_back("the throw ratio " + RbFixed(ratio, n) + ":1 is more than " + RbFixed(kFixedRatioSlack * 100.0, 0) + " % from the " + RbFixed(lo, n) + ":1 of " +
                lens + CatalogueRange(relation, lo, hi, n));
  return true;
}

// A lens that cannot make the throw ratio the scene asks changes the picture: the ratio
// it makes at the end of its range, against the width and ratio the scene has. The ratio
// asked is the asked width's from the throw in use: a file may store a throw the
// projector no longer stands at.
void CheckPicture(const BaseContainer& bc, const ProjectorSettings& s, const AskedShift& asked,
                  std::vector<std::string>& out) {
  const double width = s.imageWidth;
  const double made = width > 0.0 && s.throwDistance > 0.0 ? s.throwDistance / width : 0.0;
  if (!(made > 0.0) || !(asked.width > 0.0)) return;
  const double askedRatio = s.throwDistance / asked.width;
  if (RbMetres(width) == RbMetres(asked.width)) return;
  double lo = 0.0, hi = 0.0;
  if (!LensOwnThrowRange(&bc, width, lo, hi)) return;
  const auto at = [made](double end) { return std::abs(made - end) <= kRatioEnd * end; };
  const bool single = hi - lo <= kRatioEnd * lo;
  const char* which = single ? " only" : at(lo) ? " at the least" : at(hi) ? " at the most" : nullptr;
  if (!which) return;
  // A fixed lens makes a ratio within its 2 % of the scene's as the scene asks it.
  if (single && std::abs(askedRatio - made) <= kFixedRatioSlack * made) return;
  const int n = RbDecimalsFor([&](int d) { return RbFixed(made, d) != RbFixed(askedRatio, d); });
  out.push_back("the lens makes " + RbFixed(made, n) + ":1" + which + ": the picture is " + RbMetres(width) +
                " wide where the scene asks " + RbMetres(asked.width) + " at " + RbFixed(askedRatio, n) + ":1");
}

void CheckShift(BaseObject* op, const ProjectorSettings& s, const AskedShift& asked, std::vector<std::string>& out) {
  ProjectorStackRig rig;
  const bool known = ProjectorGetStackRig(op, rig);
  // In the stacking tab's own words.
  if (known && !rig.limitBroken.empty())
    out.push_back("its stack of " + std::to_string(rig.rows) + " piled up goes beyond the limit: \"" +
                  rig.limitBroken + "\"");
  if (known && !rig.frameConflict.empty())
    out.push_back("its frame " + Quoted(SaidName(rig.frameName)) + " conflicts with its lens: \"" + rig.frameConflict + "\"");
  if (known && rig.rows * rig.columns > 1 && !rig.holdsPicture) {
    out.push_back("the lens shift cannot bring the " + std::to_string(rig.rows * rig.columns) +
                  " images of its stack onto one picture");
    return;
  }
  const double w = std::max<Int32>(s.outResX, 1), h = std::max<Int32>(s.outResY, 1);
  const auto percent = [&](double x, double y) {
    return RbFixed(kestrune::ShiftToDisplayPercent(x, true, w, h), 1) + " % / " +
           RbFixed(kestrune::ShiftToDisplayPercent(y, false, w, h), 1) + " %";
  };
  const bool shiftChanged = std::abs(asked.x - s.shiftX) > kShiftMoved || std::abs(asked.y - s.shiftY) > kShiftMoved;
  // A rig the evaluation moved (to keep its stack on its bottom row) took its shift along.
  const double moved = (op->GetMg().off - asked.position).GetLength();
  if (moved >= kPlaceMovedCm) {
    const std::string distance = RbMetresOrCentimetres(moved);
    std::string text = std::string("the evaluation moved the ") + (known && rig.stacked ? "rig " : "projector ") +
                       distance + " from where the scene has it";
    if (shiftChanged)
      text += ", and its lens shift from " + percent(asked.x, asked.y) + " to " + percent(s.shiftX, s.shiftY) +
              " (horizontal / vertical)";
    out.push_back(text);
  }
  if (ProjectorShiftWithinReach(op, asked.x, asked.y, kShiftMoved)) return;
  out.push_back("the lens shift asked, " + percent(asked.x, asked.y) +
                " (horizontal / vertical), lies outside the lens's reach: the plan has it at " +
                percent(s.shiftX, s.shiftY));
}

}  // namespace

std::string SetupVerdict::Text() const { return SetupText(problems); }

size_t NamedOf(size_t n) { return n > kNamedBlockers + 1 ? kNamedBlockers : n; }

std::string NamesListed(const std::vector<std::string>& named, size_t total, const char* more, const char* last) {
  const size_t said = NamedOf(total);
  std::string text;
  for (size_t i = 0; i < said; ++i) text += std::string(i == 0 ? "" : i + 1 == total ? last : ", ") + named[i];
  if (said < total) text += last + RbGrouped(double(total - said)) + more;
  return text;
}

AskedShift ReadAskedShift(const BaseObject* projector) {
  const BaseContainer* bc = projector ? projector->GetDataInstance() : nullptr;
  if (!bc) return {};
  return {ProjectorFloat(bc, PROJ_SHIFT_X), ProjectorFloat(bc, PROJ_SHIFT_Y), projector->GetMg().off,
          ProjectorFloat(bc, PROJ_IMAGE_WIDTH)};
}

SetupVerdict CheckSetup(BaseObject* op, const AskedShift& asked, const PictureSurvey& survey,
                            const kestrune::ProjectorDatabase* db) {
  SetupVerdict v;
  if (const std::string dark = RbNoLightSentence(op); !dark.empty()) v.problems.push_back(dark);
  // A resolution the load held: the plan is of the held one, not of what the scene asks.
  if (const String held = StoredResolutionHeld(op ? op->GetDataInstance() : nullptr); !held.IsEmpty())
    v.problems.push_back(held.ToStdString());
  if (const String dark = NoLightBrightnessText(op ? op->GetDataInstance() : nullptr); !dark.IsEmpty())
    v.problems.push_back(dark.ToStdString());
  if (const BaseContainer* bc = op ? op->GetDataInstance() : nullptr) {
    const ProjectorSettings s = ReadSettings(*bc);
    if (const std::string thin = UnusablePicture(s); !thin.empty()) {
      v.problems.push_back(thin);
      v.noUsablePicture = true;
    }
    v.lensCannotMake = CheckLens(*bc, s, db, v.problems);
    if (!s.IsCustom()) CheckPicture(*bc, s, asked, v.problems);
    CheckShift(op, s, asked, v.problems);
    CheckSurface(survey, v.problems);
  }
  return v;
}

std::string LandsOnNames(const PictureSurvey& survey) {
  std::vector<const BaseObject*> objects;
  // Where the check says the picture lands off its throw on several objects, each.
  if (survey.offThrow.size() > 1)
    for (const OffThrow& o : survey.offThrow) {
      const std::vector<const BaseObject*> with = FlushWith(survey, o.object);
      objects.insert(objects.end(), with.begin(), with.end());
    }
  else
    objects = SurfaceObjects(survey);
  return NamesList(objects, [](const BaseObject* op) { return RbObjectName(op); }, ", ");
}

void MarkContradictedFigures(const PictureSurvey& survey, RbProjectorInfo& info) {
  if (!survey.surveyed) return;
  const bool offThrow = !survey.offThrow.empty() || !survey.surface;
  const bool aslant = survey.surface && (survey.squareDeg > kSquareDeg ||
                                         std::any_of(survey.otherSquareDeg.begin(), survey.otherSquareDeg.end(),
                                                     [](const auto& other) { return other.second > kSquareDeg; }));
  const bool split = !survey.runOff.empty() || survey.landed < kLandsWhole || !survey.blockers.empty();
  // Objects before the surface that take most of the picture: the surface's distance and
  // lux hold for the lesser part of it.
  const bool mostlyBlocked = MostlyCaught(survey);
  info.throwContradicted = offThrow || mostlyBlocked;
  info.pictureContradicted = offThrow || aslant || (survey.surface && split);
  // The lux on a picture that is not whole where it lands is the plan's too: each figure
  // the summary marks, the tables mark.
  info.luxContradicted = info.throwContradicted || info.pictureContradicted;
  // Over every object the picture lands on off its throw, the nearest and farthest.
  for (size_t i = 0; i < survey.offThrow.size(); ++i) {
    const OffThrow& o = survey.offThrow[i];
    info.landsNearCm = i == 0 ? o.nearCm : std::min(info.landsNearCm, o.nearCm);
    info.landsFarCm = i == 0 ? o.farCm : std::max(info.landsFarCm, o.farCm);
  }
}

}  // namespace cinema::planning
