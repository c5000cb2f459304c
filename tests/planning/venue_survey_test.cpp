// Every figure of the setup sentences the host program's planning run prints, over venues
// of the kinds designers build (the named ones and those drawn from seeds), compared with
// the reference caster's account of the same picture: each object's share and distances,
// the run-off at each edge, the angle at each edge's middle, and what a sentence leaves
// unsaid that the reference finds. Every difference is listed in one table; the venues the
// survey is known to read wrongly are named in kExpectedToDiffer, and a venue on that list
// that agrees fails too, so that the list shrinks as the survey is mended.
#include "plugin_fixture.h"

#include "host_run.h"
#include "reference_caster.h"
#include "venue_document.h"
#include "venue_scenes.h"
#include "projector/projector_services.h"
#include "report/report_storage.h"
#include "settings/projector_manager_state.h"
#include "settings/projector_params.h"

#include <cinema/documentio.h>
#include <cinema/polygon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace {

using namespace cinema;
namespace fs = std::filesystem;
using bwref::Account;
using bwref::Role;
using bwvenue::FindProjector;
using bwvenue::PictureOf;
using bwvenue::WriteVenue;

const fs::path kDevDb = fs::path(BW_DEV_DB_DIR) / "projectors.db";

// ---- tolerances ----

// Shares (percentage points): the survey prints whole percents (half a point either way)
// and samples its own grid; the reference's cells are 1/160 of the width, so an object's
// outline costs it at most about a point on the pictures here.
constexpr double kShareTol = 2.0;
// Distances (cm): printed to the centimetre, and the reference's outline rays reach the
// picture's edge to within 1/160 of it, a part of a centimetre on a slanted surface.
constexpr double kDistanceTolCm = 3.0;
constexpr double kDistanceTolPart = 0.005;
// Angles (degrees): printed whole; the reference takes the mean normal over a patch about
// the edge's middle, 15 % of the picture's width on a side (a scan's noise averages out
// only over such a patch), the survey its own faces (a faceted curve's facet turns 1 to 3
// degrees); where the surface turns within the patch, anything between its thirds' angles.
constexpr double kAngleTol = 3.0;
// Run-off (cm): printed to the centimetre; the reference follows 48 lines along an edge,
// and on a slanted outline the worst lies up to half a line's spacing from one of them.
constexpr double kRunOffTolCm = 8.0;
constexpr double kRunOffTolPart = 0.08;
// What the reference finds and no sentence says: a part of the picture off the surfaces,
// a run-off, a surface met off square by more than the checks' 3 degrees.
constexpr double kUnsaidShare = 3.0;    // percent
constexpr double kUnsaidRunOffCm = 10.0;
constexpr double kUnsaidDeg = 3.0 + kAngleTol;

// ---- the venues the survey reads wrongly today ----

// Each with what the survey gets wrong. Mending the survey empties this list: a venue
// here whose every figure agrees fails, to be taken off.
struct Known {
  const char* venue;
  const char* why;
};
const std::vector<Known> kExpectedToDiffer = {};

// ---- the planning run ----

struct PlanOutcome {
  int status = -1;
  std::string console, summary;
  std::map<std::string, std::string> setups;  // "Front Centre" -> its verdict
};

// What a run's setups say of one machine.
std::string SaidOf(const PlanOutcome& run, const std::string& machine) {
  const auto it = run.setups.find(machine);
  return it == run.setups.end() ? std::string("(no setup line)") : it->second;
}

// The point halfway between two of the mesh's points, added to it: its index.
int Midpoint(bwvenue::Mesh& m, int a, int b) {
  m.points.push_back((m.points[size_t(a)] + m.points[size_t(b)]) * 0.5);
  return int(m.points.size()) - 1;
}

// The venue's meshes cut into triangles, and mirrored across x = 0 and wound back to face
// as they did.
bwvenue::Venue Recut(bwvenue::Venue v, bool triangles, bool mirrored) {
  for (bwvenue::Mesh& m : v.meshes) {
    if (triangles) m = bwvenue::Triangles(m);
    if (mirrored) {
      for (bwref::V3& p : m.points) p.x = -p.x;
      m = bwvenue::Flipped(m);
    }
  }
  return v;
}

PlanOutcome PlanRun(const fs::path& scene, const fs::path& folder) {
  PlanOutcome run;
  const bwtest::HostRun r = bwtest::RunHostProgram(
      BWHOST_RUN,
      "--plugin \"" + std::string(BW_PLUGIN_DIR) + "\" --prefs \"" + (folder / "prefs.bwp").string() +
          "\" --time-limit 300 --scene \"" + scene.string() + "\" --save-scene \"" + (folder / "evaluated.bws").string() +
          "\" -bw_plan_run \"" + (folder / "plan").string() + "\"",
      (folder / "run").string());
  run.status = r.status;
  run.console = r.err;
  std::ifstream file(folder / "plan" / "summary.txt");
  std::stringstream text;
  text << file.rdbuf();
  run.summary = text.str();
  std::istringstream in(run.summary);
  bool inSetups = false;
  static const std::regex line(R"re(^  P[0-9]+ (.+?): (.*)$)re");
  for (std::string l; std::getline(in, l);) {
    if (l == "Setups:") {
      inSetups = true;
      continue;
    }
    if (inSetups && l.rfind("  ", 0) != 0) inSetups = false;
    std::smatch m;
    if (inSetups && std::regex_match(l, m, line)) run.setups[m[1]] = m[2];
  }
  return run;
}

// ---- the comparison ----

struct Difference {
  std::string venue, projector, figure, said, reference;
};

std::string Fixed(double x, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, x);
  return buffer;
}
std::string Metres(double cm) { return Fixed(cm / 100.0, 2) + " m"; }
std::string Percent(double share) { return Fixed(100.0 * share, 1) + " %"; }

// A share as printed ("45", "under 1", "over 99") in percent, with what it may stand for.
std::pair<double, double> PrintedShare(const std::string& s) {
  if (s == "under 1") return {0.5, 0.5};
  if (s == "over 99") return {99.5, 0.5};
  return {std::stod(s), 0.5};
}

int EdgeByName(const std::string& name) {
  for (int e = 0; e < 4; ++e)
    if (name == bwref::EdgeName(e)) return e;
  return -1;
}

class Comparison {
public:
  Comparison(const bwvenue::Venue& venue, const std::string& projector, const std::string& verdict,
             const bwref::Scene& scene, const bwref::Picture& pic, const Account& a)
      : venue_(venue), projector_(projector), verdict_(verdict), scene_(scene), pic_(pic), a_(a) {
    // A sentence that says the machine hangs upside down may name the edges in its own terms.
    roomTerms_ = verdict.find("upside down") == std::string::npos;
  }

  std::vector<Difference> Differences() {
    Unread();
    LandsOffThrow();
    RunOff();
    Shares();
    InTheBeam();
    Angles();
    Unsaid();
    return out_;
  }

private:
  void Differ(const std::string& figure, const std::string& said, const std::string& reference) {
    out_.push_back({venue_.name, projector_, figure, said, reference});
  }

  const bwref::ObjectFigures* Object(const std::string& name) {
    const int id = scene_.Find(name);
    return id < 0 ? nullptr : &a_.objects[size_t(id)];
  }
  // The reference's edge the sentence's edge stands for.
  const bwref::EdgeFigures& Edge(int said) const {
    for (int e = 0; e < 4; ++e)
      if ((roomTerms_ ? bwref::RoomEdge(a_, e) : e) == said) return a_.edges[size_t(e)];
    return a_.edges[size_t(said)];
  }
  std::string MetOn(const bwref::EdgeFigures& e) const {
    std::string names;
    for (int o : e.met) names += (names.empty() ? "" : ", ") + scene_.Name(o);
    return names.empty() ? "nothing" : names;
  }

  void CompareShare(const std::string& name, const std::string& printed, const std::string& figure) {
    const auto [said, slack] = PrintedShare(printed);
    const double ref = name.empty() ? a_.nothing : (Object(name) ? Object(name)->share : 0.0);
    if (std::abs(100.0 * ref - said) > kShareTol + slack - 0.5)
      Differ(figure + (name.empty() ? " on no surface" : " of \"" + name + "\""), printed + " %", Percent(ref));
  }
  // A share said of a part named by its objects ("A" and "B" meeting flush, one surface):
  // the reference's shares of them together. A list with the rest counted is not compared.
  void CompareShare(const std::vector<std::string>& names, const std::string& printed, const std::string& figure) {
    if (names.size() == 1) return CompareShare(names.front(), printed, figure);
    if (names.empty()) return;
    const auto [said, slack] = PrintedShare(printed);
    double ref = 0.0;
    std::string list;
    for (const std::string& name : names) {
      ref += Object(name) ? Object(name)->share : 0.0;
      list += (list.empty() ? "\"" : ", \"") + name + "\"";
    }
    if (std::abs(100.0 * ref - said) > kShareTol + slack - 0.5) Differ(figure + " of " + list, printed + " %", Percent(ref));
  }
  // The names a list of quoted names holds ("A", "B" and "C"); none where it ends in the
  // rest counted ("and 3 more objects").
  static std::vector<std::string> NamesIn(const std::string& list) {
    if (list.find(" more objects") != std::string::npos) return {};
    static const std::regex quoted(R"re("([^"]+)")re");
    std::vector<std::string> out;
    for (std::sregex_iterator q(list.begin(), list.end(), quoted), end; q != end; ++q) out.push_back((*q)[1]);
    return out;
  }

  // A distance said of a part named by its objects: from the nearest of them to the farthest.
  void CompareRange(const std::vector<std::string>& names, double nearCm, double farCm) {
    if (names.size() == 1) return CompareRange(names.front(), nearCm, farCm);
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const std::string& name : names)
      if (const bwref::ObjectFigures* f = Object(name); f && f->rays > 0) lo = std::min(lo, f->nearCm), hi = std::max(hi, f->farCm);
    if (names.empty() || lo > hi) return;
    const auto off = [](double a, double b) { return std::abs(a - b) > std::max(kDistanceTolCm, kDistanceTolPart * b); };
    if (off(nearCm, lo) || off(farCm, hi))
      Differ("distance of \"" + names.front() + "\" and the rest of its part", Metres(nearCm) + " to " + Metres(farCm),
             Metres(lo) + " to " + Metres(hi));
  }
  void CompareRange(const std::string& name, double nearCm, double farCm) {
    const bwref::ObjectFigures* f = Object(name);
    if (!f || f->rays == 0) {
      Differ("distance of \"" + name + "\"", Metres(nearCm) + " to " + Metres(farCm), "no part of the picture lands on it");
      return;
    }
    const auto off = [](double a, double b) { return std::abs(a - b) > std::max(kDistanceTolCm, kDistanceTolPart * b); };
    // Light through a gap finer than the reference's cells (between flats) lands on what
    // lies beyond farther than any cell shows: there the reference's far end is a least,
    // and the object's own farthest point a most.
    const bool throughGaps = f->role == Role::Beyond && farCm > f->farCm && farCm <= FarthestOf(name) + kDistanceTolCm;
    if (off(nearCm, f->nearCm) || (off(farCm, f->farCm) && !throughGaps))
      Differ("distance of \"" + name + "\"", Metres(nearCm) + " to " + Metres(farCm),
             Metres(f->nearCm) + " to " + Metres(f->farCm));
  }

  double FarthestOf(const std::string& name) const {
    double far = 0.0;
    for (const bwvenue::Mesh& m : venue_.meshes)
      if (m.name == name)
        for (const bwref::V3& p : m.points) far = std::max(far, pic_.Axial(p));
    return far;
  }

  // Each sentence is one the comparison reads, or one of the setup's other checks (the
  // lens, the shift, the rig): a sentence worded anew is listed rather than passed over.
  void Unread() {
    if (verdict_ == "holds") return;
    static const std::regex read(
        R"re(^(the picture lands on |the image runs off |(under 1|over 99|[0-9]+) % of the picture lands on |("[^"]+"|an [a-z ]+) stands in the beam: |and [0-9,]+ smaller objects stand in the beam|its own frame or rig stands in the beam|the picture meets "[^"]+" (on a curve|across a crease|across creases|in steps|in folds|[0-9]+ degrees from square)|the image lands on no surface|its lens lies on ))re");
    static const std::regex other(
        R"re(^(the throw ratio |no lens |the lens |its lens |lens #|model #|no projector model|the evaluation moved |its stack |its frame |its resolution |the lens shift )|: gives no light$)re");
    const std::string text = verdict_.rfind("does not hold: ", 0) == 0 ? verdict_.substr(15) : verdict_;
    size_t from = 0;
    while (from <= text.size()) {
      const size_t end = std::min(text.find("; ", from), text.size());
      const std::string sentence = text.substr(from, end - from);
      if (!std::regex_search(sentence, read) && !std::regex_search(sentence, other))
        Differ("a sentence the comparison does not read", sentence, "(its figures unchecked)");
      from = end + 2;
    }
  }

  // "the picture lands on "X" 4.03 to 7.43 m from the lens (45 % of the picture), on ...,
  // not at its throw of 7.30 m"
  void LandsOffThrow() {
    static const std::regex sentence(R"re(the picture lands (.*?), not at its throw of ([0-9.]+) m)re");
    static const std::regex part(
        R"re(on "([^"]+)" ([0-9.]+)(?: to ([0-9.]+))? m(?: from the lens)?(?: \((under 1|over 99|[0-9]+) %(?: of the picture)?\))?)re");
    std::smatch m;
    if (!std::regex_search(verdict_, m, sentence)) return;
    saidOffThrow_ = true;
    const std::string list = m[1];
    if (std::abs(std::stod(m[2]) * 100.0 - pic_.throwCm) > 1.0)
      Differ("throw", std::string(m[2]) + " m", Metres(pic_.throwCm));
    for (std::sregex_iterator it(list.begin(), list.end(), part), end; it != end; ++it) {
      const std::string name = (*it)[1];
      const double nearCm = 100.0 * std::stod((*it)[2]);
      const double farCm = (*it)[3].matched ? 100.0 * std::stod((*it)[3]) : nearCm;
      CompareRange(name, nearCm, farCm);
      if ((*it)[4].matched) {
        CompareShare(name, (*it)[4], "share off its throw");
      } else if (const bwref::ObjectFigures* f = Object(name); f && f->rays > 0 && f->share < 0.5) {
        // One object named without a share: the picture lands there, most of it at least.
        Differ("share off its throw of \"" + name + "\"", "the picture (no share given)", Percent(f->share));
      }
    }
  }

  // "the image runs off "X" by 0.52 m at its left edge, 0.30 m of the picture's height at
  // its top edge, measured in the surface's plane"
  void RunOff() {
    // Off one object, or off the surface's several objects listed ("Flat 5", "Flat 4" and
    // "Flat 3"; of many, the rest counted).
    static const std::regex sentence(
        R"re(runs off ((?:"[^"]+", )*"[^"]+"(?: and (?:"[^"]+"|[0-9,]+ more objects))?) by (.*?)(?:; |$))re");
    static const std::regex part(R"re(([0-9.]+) m( of the picture's (width|height))? at its (left|right|top|bottom) edge)re");
    std::smatch m;
    if (!std::regex_search(verdict_, m, sentence)) return;
    // "lands on it" stands for the one object the picture runs off.
    const std::string names = m[1];
    runOffOf_ = NamesIn(names);
    const std::string list = m[2];
    for (std::sregex_iterator it(list.begin(), list.end(), part), end; it != end; ++it) {
      const double cm = 100.0 * std::stod((*it)[1]);
      const int said = EdgeByName((*it)[4]);
      saidRunOff_.insert(said);
      const bwref::EdgeFigures& e = Edge(said);
      const std::string figure = "run-off at its " + std::string((*it)[4]) + " edge";
      if (!(e.runOffCm > 0.0)) {
        Differ(figure, Metres(cm), "none: the edge lands on " + MetOn(e));
        continue;
      }
      // Said across the picture: the reference measures that on every line that leaves.
      // Said in the surface's plane: only where the edge's rays meet that plane.
      const bool across = (*it)[2].matched;
      const double ref = across ? e.acrossCm : e.inPlane ? e.runOffCm : 0.0;
      if (!across && !e.inPlane)
        Differ(figure, Metres(cm) + " in the surface's plane",
               "the edge's rays never meet that plane; " + Metres(e.runOffCm) + " across the picture");
      else if (std::abs(cm - ref) > std::max(kRunOffTolCm, kRunOffTolPart * ref))
        Differ(figure, Metres(cm) + (across ? " across the picture" : ""), Metres(ref));
    }
  }

  // "88 % of the picture lands on "X", 11 % on "Y" 11.00 m from the lens, 1 % on no
  // surface" and after a run-off "; 88 % of the picture lands on it, ...": every part,
  // its share and any distance; a part the pattern does not read is listed. A part of
  // objects meeting flush is named by them all ("X" and "X2").
  void Shares() {
    static const std::regex sentence(R"re((?:under 1|over 99|[0-9]+) % of the picture lands on [^;]*)re");
    static const std::regex part(
        R"re((?:^|, )(under 1|over 99|[0-9]+) % (?:of the picture lands )?on (it|"[^"]+"(?:(?:, | and )"[^"]+")*(?: and [0-9,]+ more objects)?|no surface|[0-9,]+ smaller objects)(?: ([0-9.]+)(?: to ([0-9.]+))? m(?: from the lens)?)?)re");
    for (std::sregex_iterator it(verdict_.begin(), verdict_.end(), sentence), end; it != end; ++it) {
      const std::string text = it->str();
      saidShares_ = true;
      size_t read = 0;
      for (std::sregex_iterator p(text.begin(), text.end(), part); p != end; ++p) {
        if (size_t(p->position()) != read) break;
        read += size_t(p->length());
        const std::string on = (*p)[2];
        if (on.find("smaller objects") != std::string::npos) continue;  // the rest, counted
        if (on == "no surface") {
          CompareShare(std::string(), (*p)[1], "share");
          continue;
        }
        // Empty where the list ends in the rest counted: not compared.
        const std::vector<std::string> names = on == "it" ? runOffOf_ : NamesIn(on);
        CompareShare(names, (*p)[1], "share");
        if ((*p)[3].matched) {
          const double nearCm = 100.0 * std::stod((*p)[3]);
          CompareRange(names, nearCm, (*p)[4].matched ? 100.0 * std::stod((*p)[4]) : nearCm);
        }
      }
      if (read != text.size()) Differ("a part of a share sentence the comparison does not read", text.substr(read), "(unchecked)");
    }
  }

  // ""Flat 5" stands in the beam: 17 % of the picture (...) lies in its shadow"
  void InTheBeam() {
    static const std::regex sentence(R"re("([^"]+)" stands in the beam: (under 1|over 99|[0-9]+) % of the picture)re");
    for (std::sregex_iterator it(verdict_.begin(), verdict_.end(), sentence), end; it != end; ++it) {
      const std::string name = (*it)[1];
      CompareShare(name, (*it)[2], "share in the beam");
      const bwref::ObjectFigures* f = Object(name);
      if (f && f->role != Role::InBeam && f->rays > 0)
        Differ("\"" + name + "\" in the beam", "stands in the beam",
               std::string(f->role == Role::Surface ? "a surface the picture lands on at " : "lies beyond the surfaces at ") +
                   Metres(f->nearCm) + " to " + Metres(f->farCm));
    }
  }

  // "on a curve: 48 degrees from square at its left edge and 13 degrees at its right edge"
  // (or "across a crease: ..." for flat faces), and "meets "X" 12 degrees from square: it
  // lands keystoned"
  void Angles() {
    static const std::regex curve(R"re((?:on a curve|across a crease|across creases): (.*?)(?:; |$))re");
    static const std::regex part(R"re(([0-9]+) degrees (?:from square )?at its (left|right|top|bottom) edge)re");
    static const std::regex keystone(R"re(meets "([^"]+)" ([0-9]+) degrees from square: it lands keystoned)re");
    std::smatch m;
    if (std::regex_search(verdict_, m, curve)) {
      saidAngle_ = true;
      const std::string list = m[1];
      for (std::sregex_iterator it(list.begin(), list.end(), part), end; it != end; ++it) {
        const double deg = std::stod((*it)[1]);
        const bwref::EdgeFigures& e = Edge(EdgeByName((*it)[2]));
        const std::string figure = "angle at its " + std::string((*it)[2]) + " edge";
        if (std::isnan(e.deg))
          Differ(figure, Fixed(deg, 0) + " degrees", "its middle lands on no surface");
        else if (deg < std::min(e.deg, e.degLo) - kAngleTol - 0.5 || deg > std::max(e.deg, e.degHi) + kAngleTol + 0.5)
          Differ(figure, Fixed(deg, 0) + " degrees",
                 Fixed(e.deg, 1) + " degrees (" + Fixed(e.degLo, 0) + " to " + Fixed(e.degHi, 0) + " over its patch)");
      }
    }
    // "meets "X" in steps 5.49 to 6.59 m from the lens, square to each" (or "each 12
    // degrees from square"): the steps' angle where the picture lands on them.
    static const std::regex steps(
        R"re(meets "([^"]+)" in steps(?: ([0-9.]+) to ([0-9.]+) m from the lens)?, (?:square to each|each ([0-9]+) degrees from square))re");
    if (std::regex_search(verdict_, m, steps)) {
      if (m[2].matched) CompareRange(m[1], 100.0 * std::stod(m[2]), 100.0 * std::stod(m[3]));
      KeystoneOf(m[1], m[4].matched ? std::stod(m[4]) : 0.0);
    }
    // "meets "X" in folds, each 30 degrees from square" (or "26 to 34 degrees"): the
    // panels' angles where the picture lands on them.
    static const std::regex folds(R"re(meets "([^"]+)" in folds(?:, each ([0-9]+)| ([0-9]+) to ([0-9]+)) degrees from square)re");
    if (std::regex_search(verdict_, m, folds)) {
      if (m[2].matched) KeystoneOf(m[1], std::stod(m[2]));
      else KeystoneOf(m[1], std::stod(m[3])), KeystoneOf(m[1], std::stod(m[4]));
    }
    // One for each surface the picture meets at an angle of its own.
    std::map<std::string, double> said;
    for (std::sregex_iterator it(verdict_.begin(), verdict_.end(), keystone), end; it != end; ++it) {
      KeystoneOf((*it)[1], std::stod((*it)[2]));
      said[(*it)[1]] = std::stod((*it)[2]);
    }
    if (!said.empty() && !std::regex_search(verdict_, curve) && !std::regex_search(verdict_, steps) &&
        !std::regex_search(verdict_, folds))
      EachEdgeKeystoned(said);
  }

  // Where the sentence says only keystones, each edge's middle lands at one of them: at
  // its own surface's where that is named, at any said otherwise (flats facing one way).
  // A surface that turns across the picture (a dome of panels) fails here.
  void EachEdgeKeystoned(const std::map<std::string, double>& said) {
    for (int e = 0; e < 4; ++e) {
      const bwref::EdgeFigures& f = a_.edges[size_t(e)];
      if (std::isnan(f.deg) || f.object < 0 || a_.objects[size_t(f.object)].role != Role::Surface) continue;
      const double lo = std::min(f.deg, f.degLo) - kAngleTol - 0.5, hi = std::max(f.deg, f.degHi) + kAngleTol + 0.5;
      const auto own = said.find(scene_.Name(f.object));
      const bool agrees = own != said.end() ? own->second >= lo && own->second <= hi
                                            : f.deg <= kUnsaidDeg || std::any_of(said.begin(), said.end(), [&](const auto& s) {
                                                return s.second >= lo && s.second <= hi;
                                              });
      if (agrees) continue;
      std::string list;
      for (const auto& [name, deg] : said) list += (list.empty() ? "" : ", ") + Fixed(deg, 0) + " degrees on \"" + name + "\"";
      Differ("angle at its " + std::string(bwref::EdgeName(bwref::RoomEdge(a_, e))) + " edge", list,
             Fixed(f.deg, 1) + " degrees on \"" + scene_.Name(f.object) + "\" (" + Fixed(f.degLo, 0) + " to " +
                 Fixed(f.degHi, 0) + " over its patch)");
    }
  }

  // An angle said of a surface as a whole, against the reference's where the edges'
  // middles or the centre land on it.
  void KeystoneOf(const std::string& name, double deg) {
    saidAngle_ = true;
    // The angle where the edges' middles or the centre land on that surface; one of them
    // must agree, or where the surface turns within an edge's patch (a sliver of a wall
    // across a corner), lie between its thirds' angles. Where none lands on it, the angle
    // lies among those of the picture.
    struct Place {
      std::string where;
      int object;
      double deg, lo, hi;
    };
    std::vector<Place> places{{"its centre", a_.centreObject, a_.centreDeg, a_.centreDeg, a_.centreDeg}};
    for (int e = 0; e < 4; ++e) {
      const bwref::EdgeFigures& f = a_.edges[size_t(e)];
      places.push_back({std::string("its ") + bwref::EdgeName(bwref::RoomEdge(a_, e)) + " edge", f.object, f.deg,
                        std::isnan(f.degLo) ? f.deg : std::min(f.deg, f.degLo), std::isnan(f.degHi) ? f.deg : std::max(f.deg, f.degHi)});
    }
    const bool onIt = std::any_of(places.begin(), places.end(), [&](const Place& p) {
      return p.object >= 0 && scene_.Name(p.object) == name && !std::isnan(p.deg);
    });
    std::string ref;
    bool agrees = false;
    double lo = 90.0, hi = 0.0;
    for (const Place& p : places) {
      if (std::isnan(p.deg) || (onIt && (p.object < 0 || scene_.Name(p.object) != name))) continue;
      ref += (ref.empty() ? "" : ", ") + Fixed(p.deg, 1) + " at " + p.where;
      agrees = agrees || (deg >= p.lo - kAngleTol - 0.5 && deg <= p.hi + kAngleTol + 0.5);
      lo = std::min(lo, p.deg), hi = std::max(hi, p.deg);
    }
    if (!onIt) agrees = deg >= lo - kAngleTol - 0.5 && deg <= hi + kAngleTol + 0.5;
    if (!agrees)
      Differ("keystone of \"" + name + "\"", Fixed(deg, 0) + " degrees",
             ref.empty() ? "lands on no surface" : (onIt ? "" : "not met there; elsewhere ") + ref);
  }

  // What the reference finds that no sentence says.
  void Unsaid() {
    const bool holds = verdict_ == "holds";
    const bool onNoSurface = verdict_.find("the image lands on no surface") != std::string::npos;
    const bool restCounted = verdict_.find("smaller objects") != std::string::npos ||
                             verdict_.find("more objects") != std::string::npos;
    // Each object a part of the picture lands on off the surfaces, or the surfaces off the
    // throw; and where the sentence gives the picture's parts, or says it lands on no
    // surface, the surfaces too.
    for (int k = 0; k < scene_.Objects(); ++k) {
      const bwref::ObjectFigures& f = a_.objects[size_t(k)];
      if (f.rays == 0 || 100.0 * f.share < kUnsaidShare) continue;
      const std::string name = scene_.Name(k);
      const bool named = verdict_.find("\"" + name + "\"") != std::string::npos;
      const std::string where = Percent(f.share) +
                                (f.role == Role::Surface ? " lands on it, a surface, at "
                                 : f.role == Role::InBeam ? " stands in the beam at "
                                                          : " lands beyond, at ") +
                                Metres(f.nearCm) + " to " + Metres(f.farCm);
      if (f.role == Role::Surface && onNoSurface)
        Differ("\"" + name + "\"", "the image lands on no surface", where);
      else if (!named && (f.role != Role::Surface || (saidShares_ && !restCounted)))
        Differ("\"" + name + "\"", "not named", where);
    }
    if (std::abs(a_.bandCm - pic_.throwCm) > bwref::kThrowBand * pic_.throwCm + kDistanceTolCm && !saidOffThrow_)
      Differ("where the picture lands", holds ? "holds" : "at its throw (not said otherwise)",
             "at " + Metres(a_.bandCm) + ", its throw " + Metres(pic_.throwCm));
    if (100.0 * a_.nothing >= kUnsaidShare && verdict_.find("no surface") == std::string::npos &&
        verdict_.find("runs off") == std::string::npos)
      Differ("the part that meets nothing", "not said", Percent(a_.nothing));
    for (int said = 0; said < 4; ++said) {
      const bwref::EdgeFigures& e = Edge(said);
      // Light that passes the edge onto an object named with where it lands is said.
      const bool named = e.nothing < 0.02 && std::all_of(e.met.begin(), e.met.end(), [&](int o) {
                           return a_.objects[size_t(o)].role == Role::Surface ||
                                  verdict_.find("\"" + scene_.Name(o) + "\"") != std::string::npos;
                         });
      if (e.runOffCm >= kUnsaidRunOffCm + kRunOffTolCm && !saidRunOff_.count(said) && !named)
        Differ("run-off at its " + std::string(bwref::EdgeName(said)) + " edge", "none said",
               Metres(e.runOffCm) + (e.inPlane ? "" : " across the picture") + ", past " + MetOn(e) + "");
    }
    if (!saidAngle_)
      for (int said = 0; said < 4; ++said) {
        const bwref::EdgeFigures& e = Edge(said);
        if (!std::isnan(e.deg) && e.deg > kUnsaidDeg)
          Differ("angle at its " + std::string(bwref::EdgeName(said)) + " edge", "square (nothing said)",
                 Fixed(e.deg, 1) + " degrees on \"" + scene_.Name(e.object) + "\"");
      }
  }

  const bwvenue::Venue& venue_;
  std::string projector_, verdict_;
  const bwref::Scene& scene_;
  const bwref::Picture& pic_;
  const Account& a_;
  bool roomTerms_ = true, saidOffThrow_ = false, saidAngle_ = false, saidShares_ = false;
  std::vector<std::string> runOffOf_;
  std::set<int> saidRunOff_;
  std::vector<Difference> out_;
};

// ---- the test ----

// Seeded venues of each kind, and planning runs at once (the suite runs on two cores).
constexpr int kSeedsPerKind = 3;
// Venues drawn from later seeds that the survey once read wrongly (kind, seed): flats with
// a back wall close behind them, corners where one wall takes a sliver at an edge's
// middle, a sharp corner of one mesh under a small share of the picture, a curved screen
// whose top crosses the rows at an edge, a window reaching in from a corner of the
// picture, steep stairs under a machine pointing down, stairs met from the front whose
// picture's bottom edge lands on a tread nearer than any riser the grid's rays meet, a
// room of one box whose picture runs up onto its ceiling, a facade whose picture's top
// edge meets a cornice's underside.
const std::pair<int, std::uint32_t> kMoreSeeds[] = {{0, 9},  {2, 4},  {2, 11},  {3, 12},  {5, 8},   {1, 25},
                                                    {8, 23}, {14, 7}, {14, 25}, {23, 24}, {27, 23}};
// And some with their machines turned half round about the lens's axis: a dome cast
// steeply up (its picture's top away from the audience still reads as its top), and a
// picture whose bottom edge spills onto the floor in a strip thinner than the grid's cells.
const std::pair<int, std::uint32_t> kTurnedSeeds[] = {{6, 3}, {10, 26}};
constexpr size_t kParallelRuns = 2;

class VenueSurvey : public bwtest::HostProgramTest {
protected:
  VenueSurvey() : HostProgramTest("venue_survey", kDevDb) {}
};

// The reference's figures of one projector's picture, for the table of true figures.
std::string Figures(const bwvenue::Venue& v, const std::string& projector, const bwref::Scene& scene,
                    const bwref::Picture& pic, const Account& a) {
  std::ostringstream s;
  s << v.name << " / " << projector << ": throw " << Metres(pic.throwCm) << ", surfaces at " << Metres(a.bandCm) << "\n";
  for (int k = 0; k < scene.Objects(); ++k) {
    const bwref::ObjectFigures& f = a.objects[size_t(k)];
    if (f.rays == 0) continue;
    const char* role = f.role == Role::Surface ? "lands on" : f.role == Role::InBeam ? "in the beam" : "beyond";
    s << "  " << role << " \"" << scene.Name(k) << "\" " << Percent(f.share) << ", " << Metres(f.nearCm) << " to "
      << Metres(f.farCm) << "\n";
  }
  if (a.nothing > 0.0) s << "  on nothing " << Percent(a.nothing) << "\n";
  for (int room = 0; room < 4; ++room)
    for (int e = 0; e < 4; ++e) {
      if (bwref::RoomEdge(a, e) != room) continue;
      const bwref::EdgeFigures& f = a.edges[size_t(e)];
      s << "  " << bwref::EdgeName(room) << " edge: " << (std::isnan(f.deg) ? std::string("no surface") : Fixed(f.deg, 1) + " degrees")
        << (f.runOffCm > 0.0 ? ", runs off " + Metres(f.runOffCm) + (f.inPlane ? "" : " across") : std::string())
        << (f.nothing > 0.0 ? ", " + Percent(f.nothing) + " of it on nothing" : std::string())
        << (f.beyond > 0.0 ? ", " + Percent(f.beyond) + " of it beyond" : std::string()) << "\n";
    }
  return s.str();
}

// Each venue saved into a folder of its own under `root` and planned by the host program,
// two at a time; `done` holds the runs in the venues' order.
void PlanVenues(const fs::path& root, const std::vector<bwvenue::Venue>& venues, std::vector<PlanOutcome>& done) {
  for (const bwvenue::Venue& v : venues) {
    const fs::path dir = root / bwvenue::Folder(v.name);
    fs::create_directories(dir);
    String error;
    bwtest::DocPtr doc(bwtest::LoadDemoHall(&error));
    ASSERT_TRUE(doc) << error.ToStdString();
    ASSERT_TRUE(WriteVenue(doc.get(), v)) << v.name;
    const fs::path file = dir / "scene.bws";
    ASSERT_TRUE(SaveDocument(doc.get(), Filename(file.string().c_str()), SAVEDOCUMENTFLAGS::NONE, FORMAT_SCENE));
  }
  done.assign(venues.size(), PlanOutcome{});
  for (size_t i = 0; i < venues.size(); i += kParallelRuns) {
    std::vector<std::future<PlanOutcome>> batch;
    for (size_t k = i; k < std::min(venues.size(), i + kParallelRuns); ++k) {
      const fs::path dir = root / bwvenue::Folder(venues[k].name);
      batch.push_back(std::async(std::launch::async, [dir] { return PlanRun(dir / "scene.bws", dir); }));
    }
    for (size_t k = 0; k < batch.size(); ++k) done[i + k] = batch[k].get();
  }
}

// Each case's venue as drawn, then shut in a box room between the case's corners.
template <class Cases>
std::vector<bwvenue::Venue> AsDrawnAndInARoom(const Cases& cases) {
  std::vector<bwvenue::Venue> venues;
  for (const auto& c : cases) {
    venues.push_back(c.venue);
    bwvenue::Venue roomed = c.venue;
    roomed.name += ", enclosed";
    roomed.meshes.push_back(bwvenue::Box("Enclosing Room", c.roomHigh - c.roomLow, (c.roomLow + c.roomHigh) * 0.5));
    venues.push_back(roomed);
  }
  return venues;
}

// The venues planned under `root`, each's setup sentences compared with the reference
// caster's account of the same pictures: the differences, the reference's figures, and how
// many differ per venue.
struct Compared {
  std::vector<PlanOutcome> done;
  std::vector<Difference> differences;
  std::ostringstream truth;
  std::map<std::string, size_t> perVenue;
};
void PlanAndCompare(const fs::path& root, const std::vector<bwvenue::Venue>& venues, Compared& c) {
  PlanVenues(root, venues, c.done);
  if (::testing::Test::HasFatalFailure()) return;
  const std::vector<PlanOutcome>& done = c.done;
  std::vector<Difference>& differences = c.differences;
  std::ostringstream& truth = c.truth;
  std::map<std::string, size_t>& perVenue = c.perVenue;
  for (size_t i = 0; i < venues.size(); ++i) {
    const bwvenue::Venue& v = venues[i];
    const PlanOutcome& run = done[i];
    SCOPED_TRACE(v.name);
    EXPECT_EQ(run.status, 0) << run.console;
    // The scene as the run evaluated it, evaluated here again for each picture's frame.
    const fs::path dir = root / bwvenue::Folder(v.name);
    String error;
    bwtest::DocPtr doc(LoadDocument(Filename((dir / "evaluated.bws").string().c_str()),
                                    SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr, &error));
    ASSERT_TRUE(doc) << error.ToStdString();
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    const bwref::Scene scene = bwvenue::SceneOf(v);
    perVenue[v.name] = 0;
    for (const bwvenue::Machine& m : v.machines) {
      const std::optional<bwref::Picture> pic = PictureOf(FindProjector(doc.get(), m.name));
      ASSERT_TRUE(pic) << m.name;
      // The venue placed the picture where it asked: its size and throw.
      EXPECT_NEAR(pic->widthCm, m.widthCm, 0.5) << m.name;
      EXPECT_NEAR(pic->throwCm, m.throwCm, 0.5) << m.name;
      const Account a = bwref::Cast(scene, *pic);
      truth << Figures(v, m.name, scene, *pic, a);
      const auto verdict = run.setups.find(m.name);
      if (verdict == run.setups.end()) {
        differences.push_back({v.name, m.name, "its setup line", "none", "a line"});
        ++perVenue[v.name];
        continue;
      }
      truth << "  said: " << verdict->second << "\n";
      for (Difference& d : Comparison(v, m.name, verdict->second, scene, *pic, a).Differences()) {
        differences.push_back(std::move(d));
        ++perVenue[v.name];
      }
    }
  }
}

TEST_F(VenueSurvey, EveryFigureOfTheSetupSentencesAgreesWithTheReferenceCaster) {
  std::vector<bwvenue::Venue> venues = bwvenue::NamedVenues();
  for (bwvenue::Venue& v : bwvenue::SeededVenues(kSeedsPerKind)) venues.push_back(std::move(v));
  for (const auto& [kind, seed] : kMoreSeeds) venues.push_back(bwvenue::Seeded(kind, seed));
  for (const auto& [kind, seed] : kTurnedSeeds) {
    bwvenue::Venue v = bwvenue::Seeded(kind, seed);
    v.name += " turned";
    for (bwvenue::Machine& m : v.machines) m.bank += 180;
    venues.push_back(std::move(v));
  }
  Compared c;
  PlanAndCompare(folder.path(), venues, c);
  if (HasFatalFailure()) return;
  const std::vector<Difference>& differences = c.differences;
  const std::map<std::string, size_t>& perVenue = c.perVenue;

  // One table of every difference, and the reference's own figures beside it.
  std::ostringstream table;
  for (const Difference& d : differences)
    table << d.venue << " | " << d.projector << " | " << d.figure << " | survey: " << d.said
          << " | reference: " << d.reference << "\n";
  const fs::path out = fs::path(BW_TEST_OUTPUT_DIR) / "venue_survey";
  fs::create_directories(out);
  std::ofstream(out / "differences.txt") << table.str();
  std::ofstream(out / "reference_figures.txt") << c.truth.str();
  std::cout << "Differences between the setup sentences and the reference (" << differences.size() << "):\n"
            << table.str();

  std::set<std::string> known;
  for (const Known& k : kExpectedToDiffer) known.insert(k.venue);
  for (const auto& [venue, count] : perVenue) {
    if (count > 0 && !known.count(venue)) ADD_FAILURE() << venue << ": the survey differs from the reference (see the table above)";
    if (count == 0 && known.count(venue)) ADD_FAILURE() << venue << ": now agrees with the reference; take it off kExpectedToDiffer";
  }
  for (const std::string& venue : known)
    EXPECT_TRUE(perVenue.count(venue)) << venue << " on kExpectedToDiffer is no venue";
}

// A long wall met at a graze whose far end and top fall inside the picture, a floor that
// ends short of the far end: the picture runs past the end at its right edge and over the
// top at its top edge, both measured across the picture as the reference measures them.
// The same shut in a room: the room takes what ran off into nothing, and the run-off is
// said alike.
TEST_F(VenueSurvey, APictureRunningPastAGrazedWallsEndAndTopReadsAsTheReferenceDoesInARoomOrNot) {
  struct Graze {
    const char* name;
    double offDeg;
    bwref::V3 lens;
    double throwCm, ratio;
  };
  const Graze grazes[] = {
      {"wall grazed 72 degrees", 72, {-430, 200, 150}, 270 / std::cos(72 * M_PI / 180.0), 1.7},
      {"wall grazed 74 degrees", 74, {-460, 200, 250}, 240 / std::cos(74 * M_PI / 180.0), 1.6},
      // Its top falling away towards its end gently enough to run off at the right edge.
      {"wall grazed 76.5 degrees", 76.5, {-530, 200, 140}, 170 / std::cos(76.5 * M_PI / 180.0), 1.88},
      {"wall grazed 67.7 degrees", 67.7, {-534, 200, 65}, 166 / std::cos(67.7 * M_PI / 180.0), 1.62},
  };
  std::vector<bwvenue::Venue> venues;
  for (const Graze& g : grazes) {
    bwvenue::Venue v{g.name, "grazing wall", 0, {bwvenue::Floor()}, {}};
    v.meshes.push_back(bwvenue::Sheet("Side Wall", 60, 8, [](double u, double w) { return bwref::V3{-700, 400 * w, -1000 + 5000 * u}; }));
    v.machines.push_back(bwvenue::Centre(g.lens, 90 - g.offDeg, 0, g.throwCm, g.throwCm / g.ratio));
    bwvenue::Venue room = v;
    room.name += " in a room";
    room.meshes.push_back(bwvenue::Enclosing(v, "Room"));
    venues.push_back(std::move(v));
    venues.push_back(std::move(room));
  }
  Compared c;
  PlanAndCompare(folder.path(), venues, c);
  if (HasFatalFailure()) return;
  // What these pictures are about: how far they run past the wall. Distances far along a
  // grazed wall are read elsewhere.
  size_t compared = 0;
  for (const Difference& d : c.differences)
    if (d.figure.rfind("run-off", 0) == 0 || d.figure.rfind("share", 0) == 0)
      ++compared, ADD_FAILURE() << d.venue << " | " << d.figure << " | survey: " << d.said << " | reference: " << d.reference;
  if (compared) std::cout << c.truth.str();
  const auto runOff = [](const std::string& said) {
    const size_t at = said.find("runs off");
    return at == std::string::npos ? std::string() : said.substr(at, said.find(';', at) - at);
  };
  for (size_t i = 0; i < venues.size(); i += 2) {
    const std::string drawn = SaidOf(c.done[i], "Front Centre");
    EXPECT_NE(drawn.find("of the picture's width at its right edge"), std::string::npos) << venues[i].name << ": " << drawn;
    EXPECT_NE(drawn.find("of the picture's height at its top edge"), std::string::npos) << venues[i].name << ": " << drawn;
    EXPECT_EQ(runOff(drawn), runOff(SaidOf(c.done[i + 1], "Front Centre"))) << venues[i].name;
  }
}

// A picture running off a facade's foot runs off it alike when a room stands far round
// the venue: the room's floor, met before the facade's plane under its foot, takes what
// ran off into nothing and is no wall across a corner from the facade. A wall standing on
// a floor is such a corner, in a room or not: the picture running under its foot lands on
// the floor.
TEST_F(VenueSurvey, APictureRunningOffAFacadesFootRunsOffItAlikeInARoomFarRoundIt) {
  struct Case {
    bwvenue::Venue venue;
    bwvenue::V3 roomLow, roomHigh;  // the room's opposite corners
    const char* runOff;             // the clause said as drawn and in the room; empty: none
  };
  const Case cases[] = {
      // 150 m off, the picture's foot 21 m below the facade's, the room's floor 20 m below it.
      {{"far facade", "far facade", 0,
        {bwvenue::Box("Facade", {12000, 5000, 50}, {200, 2200, 15025})},
        {bwvenue::Centre({0, 300, 0}, 0, 0, 15000, 15000 / 1.55)}},
       {-7800, -2300, -2000},
       {8200, 6700, 17050},
       "runs off \"Facade\" by 21.22 m at its bottom edge"},
      // 10 m off, the picture's foot 1.38 m below the facade's, the room's floor 1.10 m below it.
      {{"facade", "far facade", 0,
        {bwvenue::Box("Facade", {1400, 600, 10}, {0, 550, 1005})},
        {bwvenue::Centre({0, 300, 0}, 0, 0, 1000, 800)}},
       {-3000, 140, -2000},
       {3000, 3000, 6000},
       "runs off \"Facade\" by 1.38 m at its bottom edge"},
      // 10 m off, the picture's foot 0.38 m below the floor the wall stands on.
      {{"wall on a floor", "flats", 0,
        {bwvenue::Floor(), bwvenue::Box("Wall", {1400, 400, 10}, {0, 200, 1005})},
        {bwvenue::Centre({0, 150, 0}, 0, 0, 1000, 800)}},
       {-3000, -2000, -2000},
       {3000, 3000, 4000},
       ""},
  };
  std::vector<PlanOutcome> done;
  PlanVenues(folder.path(), AsDrawnAndInARoom(cases), done);
  if (HasFatalFailure()) return;
  const auto runOff = [](const std::string& said) {
    const size_t at = said.find("runs off");
    return at == std::string::npos ? std::string() : said.substr(at, said.find(',', at) - at);
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string drawn = SaidOf(done[2 * i], "Front Centre"), roomed = SaidOf(done[2 * i + 1], "Front Centre");
    SCOPED_TRACE(cases[i].venue.name + "\n  as drawn: " + drawn + "\n  in the room: " + roomed);
    EXPECT_EQ(runOff(drawn), cases[i].runOff);
    EXPECT_EQ(runOff(roomed), cases[i].runOff);
    if (*cases[i].runOff) {
      EXPECT_NE(roomed.find("on \"Enclosing Room\""), std::string::npos);
    }
  }
}

// Flats met square before a wall: the light through the gaps between them lights a sliver
// of each flat's side on its way to the wall, which is the flat's edge, not where the
// picture lands. Each flat is said at its face's distance, however the flats are drawn.
TEST_F(VenueSurvey, FlatsMetSquareAreSaidAtTheirFacesNotTheirSidesSeenThroughTheGaps) {
  struct Case {
    const char* name;
    int count;
    double gap, stagger, z0, ratio;
    bool mirrored, triangles;
  };
  const Case cases[] = {
      {"staggered flats", 4, 1.5, 9, 855, 1.5, false, false},
      {"staggered flats mirrored", 4, 1.5, 9, 855, 1.5, true, false},
      {"staggered flats in triangles", 4, 1.5, 9, 855, 1.5, false, true},
      {"flats in a row", 5, 2, 0, 870, 1.7, false, false},
  };
  std::vector<bwvenue::Venue> venues;
  for (const Case& c : cases) {
    const double picture = c.z0 / c.ratio, width = (picture + c.gap) / c.count - c.gap;
    bwvenue::Venue v = bwvenue::Flats(c.name, c.count, width, 300, c.gap, c.stagger, c.z0, 1200, 180, picture);
    venues.push_back(Recut(v, c.triangles, c.mirrored));
  }
  Compared c;
  PlanAndCompare(folder.path(), venues, c);
  if (HasFatalFailure()) return;
  static const std::regex range(R"re("Flat [0-9]+" [0-9.]+ to )re");
  for (size_t i = 0; i < venues.size(); ++i) {
    const std::string said = SaidOf(c.done[i], "Front Centre");
    SCOPED_TRACE(venues[i].name + ": " + said);
    EXPECT_FALSE(std::regex_search(said, range));
  }
  for (const Difference& d : c.differences)
    if (d.figure.rfind("distance of \"Flat", 0) == 0)
      ADD_FAILURE() << d.venue << " | " << d.figure << " | survey: " << d.said << " | reference: " << d.reference;
}

// Props on a floor under a machine pointing down: the picture lands on each prop's sides
// down to the floor it stands on, so each is said from its top to its foot, however the
// props are drawn.
TEST_F(VenueSurvey, PropsOnAFloorAreSaidDownTheirSidesToTheirFeet) {
  struct Prop {
    bwref::V3 size;
    double x, z;
  };
  struct Case {
    const char* name;
    double height, ratio;
    std::vector<Prop> props;
    bool mirrored, triangles;
  };
  const std::vector<Prop> props = {{{60, 45, 70}, 110, 840}, {{40, 80, 50}, -90, 740}, {{90, 25, 40}, 20, 880}};
  const Case cases[] = {
      {"props", 850, 1.6, props, false, false},
      {"props mirrored", 850, 1.6, props, true, false},
      {"props in triangles", 850, 1.6, props, false, true},
      {"low props near the axis", 700, 1.7, {{{70, 30, 50}, -30, 760}, {{50, 20, 80}, 40, 850}}, false, false},
  };
  std::vector<bwvenue::Venue> venues;
  for (const Case& c : cases) {
    bwvenue::Venue v{c.name, "floor with props", 0, {bwvenue::Floor()}, {}};
    for (size_t k = 0; k < c.props.size(); ++k) {
      const Prop& p = c.props[k];
      v.meshes.push_back(bwvenue::Box("Prop " + std::to_string(k + 1), p.size, {p.x, p.size.y / 2, p.z}));
    }
    v.machines.push_back(bwvenue::Centre({0, c.height, 800}, 0, -90, c.height, c.height / c.ratio));
    venues.push_back(Recut(v, c.triangles, c.mirrored));
  }
  Compared c;
  PlanAndCompare(folder.path(), venues, c);
  if (HasFatalFailure()) return;
  for (const Difference& d : c.differences)
    if (d.figure.rfind("distance of \"Prop", 0) == 0)
      ADD_FAILURE() << d.venue << " | " << d.figure << " | survey: " << d.said << " | reference: " << d.reference;
}

// A prop's shadow on a floor met square, machine straight above it: the floor it darkens
// is no more than its share of the picture, laid on the floor at the throw. Part of a
// shadow falls on a lower prop's side, met at a graze; that side is no floor (seed 14
// said 0.76 m2 for 6 % of an 8.11 m2 picture).
TEST_F(VenueSurvey, AShadowOnAFloorIsNoLargerThanItsShareOfThePicture) {
  const int kind = bwvenue::KindNamed("floor with props");
  ASSERT_LT(kind, bwvenue::kSeededKinds);
  std::vector<bwvenue::Venue> venues;
  for (const std::uint32_t seed : {1u, 3u, 4u, 11u, 14u}) venues.push_back(bwvenue::Seeded(kind, seed));
  std::vector<PlanOutcome> done;
  PlanVenues(folder.path(), venues, done);
  if (HasFatalFailure()) return;
  static const std::regex shadow(R"re(([0-9]+) % of the picture \(([0-9.]+) m2 of "Floor"\) lies in its shadow)re");
  int shadows = 0;
  for (size_t i = 0; i < venues.size(); ++i) {
    const bwvenue::Machine& m = venues[i].machines.front();
    // The demo hall's machine makes 16:9; the floor lies at the throw.
    const double pictureM2 = m.widthCm * m.widthCm * 9.0 / 16.0 * 1e-4;
    const std::string said = SaidOf(done[i], m.name);
    for (std::sregex_iterator it(said.begin(), said.end(), shadow), end; it != end; ++it, ++shadows)
      EXPECT_LE(std::stod((*it)[2]), (std::stod((*it)[1]) + 0.5) / 100.0 * pictureM2 + 0.005) << venues[i].name << ": " << said;
  }
  EXPECT_GE(shadows, 5);
}

// Where a surface is not one plane, each edge of the picture is met at the angle of the
// surface where that edge lands, judged over a stretch of it: a column's sides at the
// angle where the edges land on it, none where an edge passes it; a scanned facade with a
// window recess is flat; stairs met square tread by tread are steps, not a slope.
TEST_F(VenueSurvey, EachEdgeIsMetAtTheAngleOfTheSurfaceWhereItLands) {
  std::vector<bwvenue::Venue> venues;
  // The column of radius 1.50 m in 72 facets, 6 m from either machine, the pictures 2.25 m
  // wide at 4.50 m, on its front; and one of radius 0.80 m, which the pictures pass.
  venues.push_back(bwvenue::Column("wide column", 150, 72, 600, 450, 225));
  venues.push_back(bwvenue::Column("narrow column", 80, 72, 600, 520, 225));
  // A facade scanned in 5 cm quads within 4 cm, a window 1.20 x 1.40 m recessed 20 cm, a
  // 4 m picture over it met square.
  {
    bwvenue::Venue v{"facade", "scanned wall", 0, {}, {}};
    v.meshes.push_back(bwvenue::ScannedWall("Facade", 280, 80, 4, 11, {{-60, 60, 130, 270}}, 20));
    v.machines.push_back(bwvenue::Centre({0, 200, 900}, 0, 0, 700, 400));
    venues.push_back(v);
  }
  // Stairs of 17 cm rises and 30 cm treads under a machine pointing straight down.
  {
    bwvenue::Venue v{"stairs", "stairs", 0, {}, {}};
    v.meshes.push_back(bwvenue::Stairs("Stairs", 14, 17, 30, 300));
    v.machines.push_back(bwvenue::Centre({0, 800, 520}, 0, -90, 680, 680 / 1.8));
    venues.push_back(v);
  }
  std::vector<PlanOutcome> done;
  PlanVenues(folder.path(), venues, done);
  if (HasFatalFailure()) return;
  const auto verdict = [&](size_t venue, const std::string& projector) { return SaidOf(done[venue], projector); };

  // Each side ray, h = atan(1.125 / 4.50) off the axis, meets the column where, by the
  // sines of the triangle lens, centre and hit, the ray meets the radius asin(6.00 sin h /
  // 1.50) from square: the radius there turns that less h from the axis, 61.9 degrees.
  const double h = std::atan(112.5 / 450.0), deg = M_PI / 180.0;
  const double edgeDeg = (std::asin(600.0 * std::sin(h) / 150.0) - h) / deg;
  static const std::regex sides(
      R"re(on a curve: ([0-9]+) degrees from square at its left edge and ([0-9]+) degrees at its right edge$)re");
  for (const char* projector : {"Front Left", "Front Right"}) {
    const std::string said = verdict(0, projector);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(said, m, sides)) << projector << ": " << said;
    EXPECT_NEAR(std::stod(m[1]), edgeDeg, 0.6) << projector << ": " << said;
    EXPECT_NEAR(std::stod(m[2]), edgeDeg, 0.6) << projector << ": " << said;
    // Along its height the column does not turn: the top edge is square at its middle.
    EXPECT_EQ(said.find("top edge"), std::string::npos) << projector << ": " << said;
    // The narrow column ends before either side: no angle is said there.
    const std::string narrow = verdict(1, projector);
    EXPECT_NE(narrow.find("on a curve: it turns away before its left and right edges"), std::string::npos)
        << projector << ": " << narrow;
    EXPECT_EQ(narrow.find("degrees"), std::string::npos) << projector << ": " << narrow;
  }
  EXPECT_EQ(verdict(2, "Front Centre"), "holds");
  // The picture lands on treads nearer and farther than its throw, every one square to it.
  const std::string stairs = verdict(3, "Front Centre");
  EXPECT_NE(stairs.find("the picture meets \"Stairs\" in steps"), std::string::npos) << stairs;
  EXPECT_NE(stairs.find("square to each"), std::string::npos) << stairs;
  EXPECT_EQ(stairs.find("keystoned"), std::string::npos) << stairs;
}

// A scanned wall met square with a wide pilaster or recess across up to about half the
// picture is square to it: the layer most of the picture lies on is the wall, however
// the relief between the layers tilts a plane fitted to them all.
TEST_F(VenueSurvey, AScannedWallWithWideReliefMetSquareHolds) {
  struct Case {
    const char* name;
    double x0, x1, deep;
  };
  // The picture 3.55 m wide, its lens at x = -143: x -320..35.
  const Case cases[] = {
      {"pilaster across a third", -115, -1, -16.7},
      {"recess across a third", -115, -1, 16.7},
      {"deep pilaster across a third", -60, 55, -25},
      {"pilaster across nearly half", -300, -150, -12},
      {"recess across nearly half", -20, 140, 20},
  };
  std::vector<bwvenue::Venue> venues;
  for (const Case& c : cases) {
    bwvenue::Venue v{c.name, "scanned wall", 0, {bwvenue::Floor()}, {}};
    v.meshes.push_back(bwvenue::ScannedWall("Front Wall", 292, 83, 2.3, 6, {{c.x0, c.x1, 0, 400}}, c.deep));
    v.machines.push_back(bwvenue::Centre({-143, 200, 900}, 0, 0, 700, 355));
    venues.push_back(v);
  }
  std::vector<PlanOutcome> done;
  PlanVenues(folder.path(), venues, done);
  if (HasFatalFailure()) return;
  for (size_t i = 0; i < venues.size(); ++i) {
    EXPECT_EQ(SaidOf(done[i], "Front Centre"), "holds") << venues[i].name;
  }
}

// A scanned wall whose pilasters run from its foot to its top (its outline leaves its
// plane there), drawn ten times the size, its noise, relief and grid with it, is the same
// wall and is said alike.
TEST_F(VenueSurvey, AScannedWallWithPilastersReadsTheSameAtTenTimesTheSize) {
  const int kind = bwvenue::KindNamed("scanned wall");
  ASSERT_LT(kind, bwvenue::kSeededKinds);
  struct Case {
    std::uint32_t seed;
    const char* said;
  };
  // The seventh: its noise under 5 cm at its size, 10 to 40 cm ten times it.
  const Case cases[] = {{7, "holds"}};
  std::vector<bwvenue::Venue> venues;
  for (const Case& c : cases) {
    const bwvenue::Venue v = bwvenue::Seeded(kind, c.seed);
    venues.push_back(v);
    bwvenue::Venue scaled = v;
    scaled.name += " x10";
    for (bwvenue::Mesh& m : scaled.meshes)
      for (bwvenue::V3& q : m.points) q = q * 10.0;
    for (bwvenue::Machine& m : scaled.machines) m.position = m.position * 10.0, m.throwCm *= 10.0, m.widthCm *= 10.0;
    venues.push_back(scaled);
  }
  std::vector<PlanOutcome> done;
  PlanVenues(folder.path(), venues, done);
  if (HasFatalFailure()) return;
  for (size_t i = 0; i < venues.size(); ++i)
    EXPECT_EQ(SaidOf(done[i], "Front Centre"), cases[i / 2].said) << venues[i].name;
}

// A surface of flat faces meeting at creases is said face by face, each at its own angle,
// never as a curve; steps met from the front are steps with their distances; pleats are
// said at the angle each panel meets the picture.
TEST_F(VenueSurvey, FacesAcrossCreasesAreSaidAtTheirOwnAngles) {
  struct Row {
    bwvenue::Venue venue;
    std::vector<std::string> said, unsaid;  // parts of the sentence
  };
  std::vector<Row> rows;
  // A hip roof of four faces pitched 35 degrees, seen from straight above: each edge of the
  // picture lands on a face met 35 degrees from square.
  {
    bwvenue::Venue v{"roof from above", "roof", 0, {bwvenue::Floor()}, {}};
    v.meshes.push_back(bwvenue::HipRoof("Roof", 1100, 800, 35, 0, 800, 300));
    v.machines.push_back(bwvenue::Centre({0, 300 + 400 * std::tan(35 * M_PI / 180.0) + 850, 800}, 0, -90, 850, 850 / 1.6));
    rows.push_back({v,
                    {"the picture meets \"Roof\" across creases: 35 degrees from square at its left edge and 35 degrees "
                     "at its right edge, 35 degrees from square at its top edge and 35 degrees at its bottom edge"},
                    {"on a curve"}});
  }
  // A block turned 45 degrees, its corner straight before the lens: two faces, each 45
  // degrees from square.
  {
    bwvenue::Venue v{"outside corner", "outside corner", 0, {}, {}};
    const double half = 300 * std::sqrt(2.0);
    v.meshes.push_back(bwvenue::TurnedBlock("Block", 600, 600, 600, 0, 1000 + half, 45));
    v.machines.push_back(bwvenue::Centre({0, 300, 0}, 0, 0, 1080, 1080 / 1.6));
    rows.push_back({v,
                    {"the picture meets \"Block\" across a crease: 45 degrees from square at its left edge and 45 degrees "
                     "at its right edge"},
                    {"on a curve"}});
  }
  // Stairs of 20 steps, 19 cm rises and 27 cm treads, their first riser 8.30 m before the
  // lens at the height of their eighth: the risers face it square. The picture's bottom
  // ray, 1.5865 / 11.00 down, meets the second riser (0.19 to 0.38 m high) 8.57 m away at
  // 0.28 m; its top ray meets the eighteenth (3.23 to 3.42 m) 12.89 m away at 3.38 m.
  {
    bwvenue::Venue v{"stairs from the front", "stairs from the front", 0, {bwvenue::Floor()}, {}};
    v.meshes.push_back(bwvenue::Stairs("Stairs", 20, 19, 27, 830, 1000));
    v.machines.push_back(bwvenue::Centre({0, 152, 0}, 0, 0, 1100, 1100 / 1.95));
    rows.push_back({v,
                    {"the picture lands on \"Stairs\" 8.57 to 12.89 m from the lens, not at its throw of 11.00 m",
                     "the picture meets \"Stairs\" in steps, square to each"},
                    {"on a curve"}});
  }
  // A folding screen of 60 cm panels at +-30 degrees met square: every panel 30 degrees
  // from square.
  {
    bwvenue::Venue v{"pleats", "pleats", 0, {bwvenue::Floor()}, {}};
    const double step = 60 * std::cos(30 * M_PI / 180.0);
    v.meshes.push_back(bwvenue::Pleats("Screen", 16, 60, 30, 400, -8 * step, 1000));
    v.machines.push_back(bwvenue::Centre({0, 200, 0}, 0, 0, 1015, 1015 / 1.8));
    rows.push_back({v, {"the picture meets \"Screen\" in folds, each 30 degrees from square"}, {"holds"}});
  }
  // A room modelled as one box, met square on its far wall, the picture's top 0.29 m over
  // the ceiling's line: its top 8 % lands on the ceiling, 8.30 to 10.00 m from the lens.
  // The wall is met square and the ceiling edge-on, either winding, and with the far wall
  // cut into two objects at the picture's middle; no plane between.
  for (const int form : {0, 1, 2}) {
    bwvenue::Venue v{form == 0 ? "room of one box" : form == 1 ? "room wound inward" : "room's far wall cut", "room of one box",
                     0, {}, {}};
    bwvenue::Mesh room = bwvenue::Box("Room", {800, 380, 1600}, {0, 190, 800});
    if (form == 2) {
      const int bottom = Midpoint(room, 4, 5), top = Midpoint(room, 6, 7);
      v.meshes.push_back({"Room part", {room.points[size_t(bottom)], room.points[5], room.points[7], room.points[size_t(top)]}, {{0, 1, 2, 3}}});
      room.polygons[1] = {4, bottom, top, 6};
    }
    v.meshes.push_back(form == 1 ? bwvenue::Flipped(room) : room);
    v.machines.push_back(bwvenue::Centre({0, 240, 600}, 0, 0, 1000, 600));
    rows.push_back({v,
                    {"the picture meets \"Room\" across a crease: ",
                     " degrees from square at its top edge and 0 degrees at its bottom edge"},
                    {"keystoned", "holds"}});
  }
  std::vector<bwvenue::Venue> venues;
  for (const Row& r : rows) venues.push_back(r.venue);
  std::vector<PlanOutcome> done;
  PlanVenues(folder.path(), venues, done);
  if (HasFatalFailure()) return;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string said = SaidOf(done[i], "Front Centre");
    for (const std::string& part : rows[i].said) EXPECT_NE(said.find(part), std::string::npos) << rows[i].venue.name << ": " << said;
    for (const std::string& part : rows[i].unsaid) EXPECT_EQ(said.find(part), std::string::npos) << rows[i].venue.name << ": " << said;
  }
}

// A surface's own relief is the surface: balconies meeting a facade with no gap, within
// the band of the throw, are named with their share and distance, none as a thing in the
// beam. And a finely rough wall reads flat however finely it is meshed.
TEST_F(VenueSurvey, ReliefAndRoughnessAreTheSurface) {
  std::vector<bwvenue::Venue> venues;
  // A facade at 20 m met from the street, pitched up at it: six balconies 60 cm deep in
  // two floors of three, the middle ones straight above the lens (their sides hidden, their
  // undersides seen).
  {
    bwvenue::Venue v{"balconies", "facade with balconies", 0, {bwvenue::Floor()}, {}};
    v.meshes.push_back(bwvenue::Box("Facade", {3200, 1800, 40}, {0, 900, 2020}));
    int k = 0;
    for (const double y : {300.0, 620.0})
      for (const double x : {-450.0, 0.0, 450.0})
        v.meshes.push_back(bwvenue::Box("Balcony " + std::to_string(++k), {200, 110, 60}, {x, y + 55, 1970}));
    const double pitch = std::atan(330.0 / 2000.0) * 180.0 / M_PI, throwCm = std::hypot(2000.0, 330.0);
    v.machines.push_back(bwvenue::Centre({0, 170, 0}, 0, pitch, throwCm, throwCm / 1.8));
    venues.push_back(v);
  }
  // The first seeded facade, met at its machine's pitch: its pilasters and balconies
  // before it tilt no plane it is met at (read a degree low when they did).
  const int facades = bwvenue::KindNamed("facade with balconies");
  ASSERT_LT(facades, bwvenue::kSeededKinds);
  venues.push_back(bwvenue::Seeded(facades, 1));
  ASSERT_EQ(venues.size(), 2u);
  // The demo's front wall finely rough within 6 cm, in 22,400 to 345,400 quads (the
  // finest read 48 degrees keystoned, its polygons' mean normal taken for the plane).
  const int columns[] = {280, 560, 1100};
  for (const int cols : columns) {
    bwvenue::Venue v{"rough wall " + std::to_string(cols), "scanned wall", 0, {bwvenue::Floor()}, {}};
    v.meshes.push_back(bwvenue::FinelyRoughWall("Front Wall", cols, cols * 2 / 7));
    v.machines.push_back(bwvenue::Centre({0, 240, 768}, 0, 0, 832, 520));
    venues.push_back(v);
  }
  std::vector<PlanOutcome> done;
  PlanVenues(folder.path(), venues, done);
  if (HasFatalFailure()) return;
  const auto verdict = [&](size_t venue) { return SaidOf(done[venue], "Front Centre"); };

  const std::string facade = verdict(0);
  EXPECT_EQ(facade.find("stands in the beam"), std::string::npos) << facade;
  // Each balcony named, or counted among the smaller objects, with its distance along
  // the axis, within 5 % of the throw of 20.27 m: its front 19.40 m out along the room
  // and up to 5.60 m above the lens, 19.35 to 20.64 m along the pitched axis.
  static const std::regex balcony(R"re(, [0-9]+ % on "Balcony [1-6]" ([0-9.]+) to ([0-9.]+) m)re");
  static const std::regex smaller(R"re(, [0-9]+ % on ([0-9]) smaller objects)re");
  int named = 0;
  for (std::sregex_iterator it(facade.begin(), facade.end(), balcony), end; it != end; ++it) {
    ++named;
    for (int k : {1, 2}) {
      EXPECT_GE(std::stod((*it)[k]), 19.34) << (*it)[0];
      EXPECT_LE(std::stod((*it)[k]), 20.65) << (*it)[0];
    }
  }
  std::smatch rest;
  const int counted = std::regex_search(facade, rest, smaller) ? std::stoi(rest[1]) : 0;
  EXPECT_EQ(named + counted, 6) << facade;
  EXPECT_GE(named, 1) << facade;
  EXPECT_NE(facade.find("lands on \"Facade\""), std::string::npos) << facade;
  // Met at the pitch, 9.37 degrees, in the facade's plane: the balconies' fronts 60 cm
  // before it tilt no plane it is met at.
  static const std::regex keystone(R"re(meets "Facade" ([0-9]+) degrees from square: it lands keystoned)re");
  std::smatch deg;
  ASSERT_TRUE(std::regex_search(facade, deg, keystone)) << facade;
  EXPECT_EQ(std::stoi(deg[1]), 9) << facade;
  const std::string seeded = verdict(1);
  EXPECT_EQ(seeded.find("stands in the beam"), std::string::npos) << seeded;
  // Met at the machine's own pitch: the facade is upright and the machine turned only up.
  const std::string pitch = std::to_string(int(std::lround(venues[1].machines.front().pitch)));
  EXPECT_NE(seeded.find("meets \"Facade\" " + pitch + " degrees from square: it lands keystoned"), std::string::npos)
      << seeded;

  for (size_t i = 2; i < venues.size(); ++i) EXPECT_EQ(verdict(i), "holds") << venues[i].name;
}

// Relief is what lies wholly within the band: a balcony or a cornice on a facade whose
// front leaves the band, though its back meets the facade within it, stands in the beam.
TEST_F(VenueSurvey, ReliefLiesWhollyWithinTheBand) {
  // The facade at 20 m met pitched up as above: the throw 20.27 m, the band from 19.26 m.
  // A front 60 cm out lies 19.35 m along the axis and more, one 80 cm out from 19.15 m, its
  // top within the band; a cornice's front 130 cm out, 18.93 m and more.
  struct Case {
    const char* name;
    bwvenue::V3 size, at;
    bool relief;
  };
  const Case cases[] = {
      {"Balcony", {200, 110, 60}, {0, 355, 1970}, true},
      {"Balcony", {200, 110, 80}, {0, 355, 1960}, false},
      {"Cornice", {3200, 30, 25}, {0, 480, 1987.5}, true},
      {"Cornice", {3200, 30, 130}, {0, 480, 1935}, false},
  };
  std::vector<bwvenue::Venue> venues;
  for (const Case& c : cases) {
    bwvenue::Venue v{std::string(c.name) + " " + std::to_string(int(c.size.z)), "facade with balconies", 0,
                     {bwvenue::Floor()}, {}};
    v.meshes.push_back(bwvenue::Box("Facade", {3200, 1800, 40}, {0, 900, 2020}));
    v.meshes.push_back(bwvenue::Box(c.name, c.size, c.at));
    const double pitch = std::atan(330.0 / 2000.0) * 180.0 / M_PI, throwCm = std::hypot(2000.0, 330.0);
    v.machines.push_back(bwvenue::Centre({0, 170, 0}, 0, pitch, throwCm, throwCm / 1.8));
    venues.push_back(v);
  }
  std::vector<PlanOutcome> done;
  PlanVenues(folder.path(), venues, done);
  if (HasFatalFailure()) return;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string said = SaidOf(done[i], "Front Centre");
    const std::string name = std::string("\"") + cases[i].name + "\"";
    EXPECT_EQ(said.find(name + " stands in the beam") != std::string::npos, !cases[i].relief) << venues[i].name << ": " << said;
    EXPECT_EQ(said.find("% on " + name) != std::string::npos, cases[i].relief) << venues[i].name << ": " << said;
    EXPECT_NE(said.find("meets \"Facade\""), std::string::npos) << venues[i].name << ": " << said;
  }
}

// The angle at each edge of a picture across creases or on a curve is the surface's there,
// as drawn and under a scan's noise (faces 10 cm apart, each point moved up to 2 cm either
// way, three draws of it): the noise's facets along an edge lean together with the few
// points they share, the surface does not. A hip roof's faces pitched 35 degrees, and a
// column of radius 1.50 m whose sides turn as the reference caster finds where each side's
// ray meets it.
TEST_F(VenueSurvey, EachEdgesAngleIsTheSurfacesNotAScansNoise) {
  struct Case {
    bwvenue::Venue venue;
    const char* machine;
    std::map<std::string, double> edges;  // degrees from square, by edge
  };
  bwvenue::Venue roof{"roof", "roof", 0, {bwvenue::Floor()}, {}};
  roof.meshes.push_back(bwvenue::HipRoof("Roof", 1000, 760, 35, 20, 800, 300));
  roof.machines.push_back(bwvenue::Centre({0, 300 + 380 * std::tan(35 * M_PI / 180.0) + 760, 820}, 0, -90, 760, 760 / 1.6));
  const double h = std::atan(112.5 / 450.0), deg = M_PI / 180.0;
  const double side = (std::asin(600.0 * std::sin(h) / 150.0) - h) / deg;
  std::vector<Case> cases;
  for (const std::uint32_t noise : {0u, 1u, 2u, 3u}) {
    const auto scanned = [&](bwvenue::Venue v) {
      if (noise > 0) {
        for (bwvenue::Mesh& m : v.meshes) m = bwvenue::Noised(m, 10.0, 2.0, noise);
        v.name += ", scanned " + std::to_string(noise);
      }
      return v;
    };
    cases.push_back({scanned(roof), "Front Centre", {{"left", 35}, {"right", 35}, {"top", 35}, {"bottom", 35}}});
    cases.push_back({scanned(bwvenue::Column("column", 150, 72, 600, 450, 225)), "Front Left", {{"left", side}, {"right", side}}});
  }
  std::vector<bwvenue::Venue> venues;
  for (const Case& c : cases) venues.push_back(c.venue);
  std::vector<PlanOutcome> done;
  PlanVenues(folder.path(), venues, done);
  if (HasFatalFailure()) return;
  static const std::regex angle(R"re(([0-9]+) degrees (?:from square )?at its (left|right|top|bottom) edge)re");
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto it = done[i].setups.find(cases[i].machine);
    const std::string said = it == done[i].setups.end() ? std::string("(no setup line)") : it->second;
    std::map<std::string, double> found;
    for (std::sregex_iterator m(said.begin(), said.end(), angle), end; m != end; ++m) found[(*m)[2]] = std::stod((*m)[1]);
    EXPECT_EQ(found.size(), cases[i].edges.size()) << cases[i].venue.name << ": " << said;
    // Printed in whole degrees: within half a degree of the surface's, and a degree more
    // than that under noise.
    const double within = cases[i].venue.name.find("scanned") == std::string::npos ? 0.5 : 1.5;
    for (const auto& [edge, expected] : cases[i].edges) {
      const auto f = found.find(edge);
      if (f == found.end()) continue;
      EXPECT_NEAR(f->second, expected, within) << cases[i].venue.name << ", " << edge << " edge: " << said;
    }
  }
}

// The angle at each edge of a picture on a curve is the surface's where the edge lands,
// however the curve's quads were cut and under a scan's noise (faces 10 cm apart, each
// point moved up to 2 cm either way): as drawn, in triangles, in fans of slivers, scanned,
// each edge within a degree of the reference caster's on the drawn surface (a degree and a
// half scanned: the noise tilts the reference's own patch too). A cove
// (a wall 3.60 m high, a quarter round of radius 1.75 m in 22 facets, a ceiling) met
// across it, its bottom edge on the round's first facets just above the wall: the wall and
// those facets are one face, which turns across itself however it is cut.
TEST_F(VenueSurvey, ACurvesAngleAtAnEdgeIsTheSameHoweverItsQuadsAreCut) {
  bwvenue::Venue cove{"cove", "cove", 0, {bwvenue::Floor()}, {}};
  {
    const double spring = 360, r = 175, wallZ = 1600;
    const int facets = 22;
    std::vector<bwvenue::V3> line{{0, 0, wallZ}};
    for (int k = 0; k <= facets; ++k) {
      const double a = 0.5 * M_PI * k / facets;
      line.push_back({0, spring + r * std::sin(a), wallZ - r + r * std::cos(a)});
    }
    line.push_back({0, spring + r, 0});
    bwvenue::Mesh m{"Cove", {}, {}};
    for (const bwvenue::V3& p : line) m.points.push_back(p + bwvenue::V3{-700, 0, 0}), m.points.push_back(p + bwvenue::V3{700, 0, 0});
    for (int k = 0; k + 1 < int(line.size()); ++k) m.polygons.push_back({2 * k, 2 * k + 2, 2 * k + 3, 2 * k + 1});
    cove.meshes.push_back(m);
    cove.machines.push_back(bwvenue::Centre({0, 200, 845}, 0, 23, 750, 460));
  }
  struct Form {
    const char* name;
    bwvenue::Mesh (*cut)(const bwvenue::Mesh&);
  };
  const Form forms[] = {
      {"as drawn", [](const bwvenue::Mesh& m) { return m; }},
      {"triangles", [](const bwvenue::Mesh& m) { return bwvenue::Triangles(m); }},
      {"slivers", [](const bwvenue::Mesh& m) { return bwvenue::Slivers(m); }},
      {"scanned", [](const bwvenue::Mesh& m) { return bwvenue::Noised(m, 10.0, 2.0, 1); }},
  };
  std::vector<bwvenue::Venue> venues;
  for (const Form& f : forms) {
    bwvenue::Venue v = cove;
    v.name += std::string(", ") + f.name;
    for (bwvenue::Mesh& m : v.meshes) m = f.cut(m);
    venues.push_back(v);
  }
  std::vector<PlanOutcome> done;
  PlanVenues(folder.path(), venues, done);
  if (HasFatalFailure()) return;
  static const std::regex angle(R"re(([0-9]+) degrees (?:from square )?at its (left|right|top|bottom) edge)re");
  std::map<std::string, double> drawn;
  std::optional<Account> truth;  // the reference's, on the surface as drawn
  for (size_t i = 0; i < venues.size(); ++i) {
    const bwvenue::Venue& v = venues[i];
    const std::string said = SaidOf(done[i], "Front Centre");
    String error;
    bwtest::DocPtr doc(LoadDocument(Filename((folder.path() / bwvenue::Folder(v.name) / "evaluated.bws").string().c_str()),
                                    SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS, nullptr, &error));
    ASSERT_TRUE(doc) << error.ToStdString();
    ASSERT_TRUE(doc->ExecutePasses(nullptr, true, true, true, BUILDFLAGS::NONE));
    const std::optional<bwref::Picture> pic = PictureOf(FindProjector(doc.get(), "Front Centre"));
    ASSERT_TRUE(pic) << v.name;
    if (i == 0) truth = bwref::Cast(bwvenue::SceneOf(v), *pic);
    std::map<std::string, double> found;
    for (std::sregex_iterator m(said.begin(), said.end(), angle), end; m != end; ++m) found[(*m)[2]] = std::stod((*m)[1]);
    EXPECT_EQ(found.size(), 2u) << v.name << ": " << said;
    const double within = i + 1 < venues.size() ? 1.0 : 1.5;
    for (const auto& [edge, deg] : found) {
      const bwref::EdgeFigures& e = truth->edges[size_t(EdgeByName(edge))];
      EXPECT_NEAR(deg, e.deg, within) << v.name << ", " << edge << " edge: " << said;
    }
    if (i == 0) drawn = found;
    else EXPECT_EQ(found, drawn) << v.name << ": " << said;
  }
}

// Where the picture's edge lands on a ball close to its outline, the patch its angle is
// read over lies on a steep part of the ball: cut into fans of slivers, the same ball is met
// at each edge within a degree of its angle as drawn. Coarse balls (16 and 24 facets round)
// whose outlines the picture's top and bottom edges just reach.
TEST_F(VenueSurvey, ABallsAngleNearItsOutlineIsTheSameInSlivers) {
  struct Ball {
    const char* name;
    double r, distance;
    int around;
  };
  const Ball balls[] = {{"ball of 16", 118.3, 668.0, 16}, {"ball of 24", 150.0, 760.0, 24}};
  std::vector<bwvenue::Venue> venues;
  for (const Ball& b : balls)
    for (const bool slivers : {false, true}) {
      bwvenue::Venue v{std::string(b.name) + (slivers ? ", slivers" : ""), "ball", 0, {}, {}};
      const double r = b.r;
      bwvenue::Mesh m = bwvenue::Sheet("Ball", b.around, b.around / 2, [r](double u, double w) {
        const double a = 2.0 * M_PI * u, e = M_PI * (w - 0.5);
        return bwvenue::V3{r * std::cos(e) * std::sin(a), 200 + r * std::sin(e), r * std::cos(e) * std::cos(a)};
      });
      v.meshes.push_back(slivers ? bwvenue::Slivers(bwvenue::Flipped(m)) : bwvenue::Flipped(m));
      const double throwCm = b.distance - r;
      v.machines.push_back(bwvenue::Centre({-b.distance, 200, 0}, -90, 0, throwCm, throwCm / 1.68));
      venues.push_back(v);
    }
  std::vector<PlanOutcome> done;
  PlanVenues(folder.path(), venues, done);
  if (HasFatalFailure()) return;
  static const std::regex angle(R"re(([0-9]+) degrees (?:from square )?at its (left|right|top|bottom) edge)re");
  for (size_t i = 0; i + 1 < venues.size(); i += 2) {
    std::map<std::string, double> found[2];
    std::string said[2];
    for (size_t k = 0; k < 2; ++k) {
      said[k] = SaidOf(done[i + k], "Front Centre");
      for (std::sregex_iterator m(said[k].begin(), said[k].end(), angle), end; m != end; ++m)
        found[k][(*m)[2]] = std::stod((*m)[1]);
    }
    EXPECT_EQ(found[0].size(), 2u) << venues[i].name << ": " << said[0];
    ASSERT_EQ(found[1].size(), found[0].size()) << venues[i + 1].name << ": " << said[1];
    for (const auto& [edge, deg] : found[0])
      EXPECT_NEAR(found[1][edge], deg, 1.0) << venues[i + 1].name << ", " << edge << " edge: " << said[1];
  }
}

// A ball under a picture taller than it, met from either side: its outline crosses the top
// and bottom edges near their middles, so the edges touch it only where it turns away, and
// each is met as the part of its patch that lands on the ball faces, as the reference
// caster reads it.
TEST_F(VenueSurvey, ABallUnderATallerPictureIsMetAsItsEdgePatchFaces) {
  struct Ball {
    double r, distance, ratio;
    int around;
  };
  // Each ball's outline a little above and below the edges' middles: the edges land on it
  // along part of their stretch.
  const Ball balls[] = {{130, 751.8, 1.65, 12}, {100, 595.3, 1.7, 16}, {150, 806.2, 1.5, 24}, {150, 791.1, 1.5, 24},
                        {180, 998.5, 1.55, 28}, {180, 979.8, 1.55, 28}, {140, 800.9, 1.6, 40}, {140, 785.8, 1.6, 40},
                        {110, 686.5, 1.75, 22}, {110, 673.6, 1.75, 22}};
  std::vector<bwvenue::Venue> venues;
  for (const Ball& b : balls) {
    const std::string name = "ball of " + std::to_string(b.around) + ", r " + std::to_string(int(b.r)) + " at " +
                             std::to_string(int(b.distance));
    bwvenue::Venue v{name, "ball", 0, {}, {}};
    const double r = b.r, throwCm = b.distance - r;
    v.meshes.push_back(bwvenue::Flipped(bwvenue::Sheet("Ball", b.around, b.around / 2, [r](double u, double w) {
      const double a = 2.0 * M_PI * u, e = M_PI * (w - 0.5);
      return bwvenue::V3{r * std::cos(e) * std::sin(a), 200 + r * std::sin(e), r * std::cos(e) * std::cos(a)};
    })));
    bwvenue::Machine left = bwvenue::Centre({-b.distance, 200, 0}, -90, 0, throwCm, throwCm / b.ratio);
    left.name = "Front Left";
    bwvenue::Machine right = bwvenue::Centre({b.distance, 200, 0}, 90, 0, throwCm, left.widthCm);
    right.name = "Front Right";
    v.machines = {left, right};
    venues.push_back(v);
  }
  Compared c;
  PlanAndCompare(folder.path(), venues, c);
  if (HasFatalFailure()) return;
  static const std::regex ends(R"re(([0-9]+) degrees from square at its top edge and ([0-9]+) degrees at its bottom edge)re");
  for (const PlanOutcome& run : c.done)
    for (const auto& [projector, said] : run.setups) EXPECT_TRUE(std::regex_search(said, ends)) << projector << ": " << said;
  for (const Difference& d : c.differences)
    EXPECT_EQ(d.figure.rfind("angle at", 0), std::string::npos)
        << d.venue << " | " << d.projector << " | " << d.figure << " | survey: " << d.said << " | reference: " << d.reference;
}

// A column of few facets met steeply at both sides of the picture, its outline just past
// them, is met at each side at the angle of its round where the side lands, as drawn and
// under a scan's noise (faces 10 cm apart, each point moved up to 2 cm either way, three
// draws of it): the noise's bumps by the edge do not tilt it. A column of radius 1.52 m in
// 30 facets, 5.42 m from either machine, the pictures 2.21 m wide at 3.90 m: each side's
// ray meets its round 60.5 degrees from square.
TEST_F(VenueSurvey, AFacetedColumnMetSteeplyKeepsItsAngleUnderScanNoise) {
  const double r = 152.116, distance = 542.348, throwCm = 390.232, width = 221.014;
  const double h = std::atan(0.5 * width / throwCm), deg = M_PI / 180.0;
  const double side = (std::asin(distance * std::sin(h) / r) - h) / deg;
  std::vector<bwvenue::Venue> venues{bwvenue::Column("column", r, 30, distance, throwCm, width)};
  for (const std::uint32_t noise : {1u, 2u, 3u}) {
    bwvenue::Venue v = venues.front();
    for (bwvenue::Mesh& m : v.meshes) m = bwvenue::Noised(m, 10.0, 2.0, noise);
    v.name += ", scanned " + std::to_string(noise);
    venues.push_back(v);
  }
  Compared c;
  PlanAndCompare(folder.path(), venues, c);
  if (HasFatalFailure()) return;
  // As drawn, each side is read as the reference caster reads its patch there.
  for (const Difference& d : c.differences)
    EXPECT_FALSE(d.venue == venues.front().name && d.figure.rfind("angle at", 0) == 0)
        << d.venue << " | " << d.projector << " | " << d.figure << " | survey: " << d.said << " | reference: " << d.reference;
  static const std::regex sides(
      R"re(on a curve: ([0-9]+) degrees from square at its left edge and ([0-9]+) degrees at its right edge$)re");
  std::map<std::string, std::array<double, 2>> drawn;  // by projector
  for (size_t i = 0; i < venues.size(); ++i)
    for (const char* projector : {"Front Left", "Front Right"}) {
      const std::string said = SaidOf(c.done[i], projector);
      std::smatch m;
      ASSERT_TRUE(std::regex_search(said, m, sides)) << venues[i].name << ", " << projector << ": " << said;
      const std::array<double, 2> at{std::stod(m[1]), std::stod(m[2])};
      if (i == 0) drawn[projector] = at;
      // Printed in whole degrees: within two of the round's as drawn, its facets turning 12
      // degrees each; under noise within three of it and of the drawn column's.
      for (size_t e = 0; e < 2; ++e) {
        EXPECT_NEAR(at[e], side, i == 0 ? 2.0 : 3.0) << venues[i].name << ", " << projector << ": " << said;
        EXPECT_NEAR(at[e], drawn[projector][e], 3.0) << venues[i].name << ", " << projector << ": " << said;
      }
    }
}

// Whether objects meet as one surface, and whether what stands before the surface is its
// relief or stands in the beam, reads the same when the venue is drawn ten times the size
// and under a scan's noise (faces 10 cm apart, each point moved up to 2 cm either way).
TEST_F(VenueSurvey, ReliefReadsTheSameAtAnySizeAndUnderScanNoise) {
  // A cornice crossing a pilaster on a facade 20 m off, their fronts 1 cm apart: one part.
  bwvenue::Venue facade{"cornice", "facade with balconies", 0, {bwvenue::Floor()}, {}};
  facade.meshes.push_back(bwvenue::Box("Facade", {3200, 1800, 40}, {0, 900, 2020}));
  facade.meshes.push_back(bwvenue::Box("Cornice", {3200, 30, 21}, {0, 480, 1989.5}));
  facade.meshes.push_back(bwvenue::Box("Pilaster", {60, 1800, 20}, {-200, 900, 1990}));
  const double pitch = std::atan(330.0 / 2000.0) * 180.0 / M_PI, throwCm = std::hypot(2000.0, 330.0);
  facade.machines.push_back(bwvenue::Centre({0, 170, 0}, 0, pitch, throwCm, throwCm / 1.8));
  // The second seeded floor with props, its machine 6.5 m up: "Prop 2", its top half a cm
  // short of the band of 5 % of the throw, and "Prop 1", 6 cm taller, crossing it, each
  // stand in the beam on their own; "Prop 3", within the band, is the floor's relief.
  const int kind = bwvenue::KindNamed("floor with props");
  ASSERT_LT(kind, bwvenue::kSeededKinds);
  const bwvenue::Venue props = bwvenue::Seeded(kind, 2);
  struct Case {
    const bwvenue::Venue* venue;
    std::vector<const char*> said;
  };
  const Case cases[] = {
      {&facade, {"% on \"Cornice\" and \"Pilaster\""}},
      {&props, {"\"Prop 2\" stands in the beam", "\"Prop 1\" stands in the beam", "% on \"Prop 3\""}},
  };
  std::vector<bwvenue::Venue> venues;
  for (const Case& c : cases) {
    venues.push_back(*c.venue);
    bwvenue::Venue scaled = *c.venue;
    scaled.name += " x10";
    for (bwvenue::Mesh& m : scaled.meshes)
      for (bwvenue::V3& q : m.points) q = q * 10.0;
    for (bwvenue::Machine& m : scaled.machines) m.position = m.position * 10.0, m.throwCm *= 10.0, m.widthCm *= 10.0;
    venues.push_back(scaled);
    bwvenue::Venue scanned = *c.venue;
    scanned.name += ", scanned";
    for (bwvenue::Mesh& m : scanned.meshes) m = bwvenue::Noised(m, 10.0, 2.0, 1);
    venues.push_back(scanned);
  }
  std::vector<PlanOutcome> done;
  PlanVenues(folder.path(), venues, done);
  if (HasFatalFailure()) return;
  for (size_t i = 0; i < venues.size(); ++i) {
    const std::string verdict = SaidOf(done[i], "Front Centre");
    for (const char* said : cases[i / 3].said)
      EXPECT_NE(verdict.find(said), std::string::npos) << venues[i].name << ": " << verdict;
  }
}

// A scan's noise on every surface (faces 10 cm apart, each point moved up to 2 cm either
// way) changes no kind of sentence: a curve met edge-on where the picture leaves it is
// still measured across the picture, steps still read square to each, a roof's faces are
// still met across creases, a facade met square across is keystoned only up and down, and
// a small cube's faces, a few facets each, still meet the picture across their crease at
// their own angles, to the edges they run off at and to no others.
TEST_F(VenueSurvey, ScanNoiseChangesNoKindOfSentence) {
  struct Case {
    const char* kind;
    std::uint32_t seed;
    const char* machine;
    const char* said;
    const char* unsaid;
  };
  const Case cases[] = {
      {"convex column", 1, "Front Left", "of the picture's width at its left edge", "measured in the surface's plane"},
      {"convex column", 1, "Front Right", "of the picture's width at its left edge", "measured in the surface's plane"},
      {"ball", 1, "Front Right", "of the picture's width at its right edge", "measured in the surface's plane"},
      {"stairs or rake", 1, "Front Centre", "square to each", "from square"},
      {"stairs from the front", 1, "Front Centre", "square to each", "from square"},
      {"roof", 1, "Front Centre", "across creases", "on a curve"},
      {"facade with balconies", 1, "Front Centre", "it lands keystoned, ", "high at its left edge"},
      {"tabletop", 1, "Front Centre", "degrees from square at its left edge and ", "away before its"},
      {"tabletop", 2, "Front Centre", "degrees from square at its left edge and ", "at its top edge"},
      // The picture runs off the cube's far face, which the way out across its near face
      // meets nearly square: still at the right edge, in that face's plane.
      {"tabletop", 17, "Front Centre", " m at its right edge, 0.03 m at its top edge, measured in the surface's plane",
       "away before its"},
  };
  std::vector<bwvenue::Venue> venues;
  for (const Case& c : cases) {
    const int k = bwvenue::KindNamed(c.kind);
    ASSERT_LT(k, bwvenue::kSeededKinds) << c.kind;
    bwvenue::Venue v = bwvenue::Seeded(k, c.seed);
    for (bwvenue::Mesh& m : v.meshes) m = bwvenue::Noised(m, 10.0, 2.0, 1);
    v.name += ", scanned";
    venues.push_back(v);
  }
  std::vector<PlanOutcome> done;
  PlanVenues(folder.path(), venues, done);
  if (HasFatalFailure()) return;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string said = SaidOf(done[i], cases[i].machine);
    EXPECT_NE(said.find(cases[i].said), std::string::npos) << venues[i].name << ", " << cases[i].machine << ": " << said;
    EXPECT_EQ(said.find(cases[i].unsaid), std::string::npos) << venues[i].name << ", " << cases[i].machine << ": " << said;
  }
}

// Past a ball's side, where its rows leave it met nearly edge-on, the run-off in the
// surface's plane rests on how the ball faces there, not on the lean a scan's noise gives
// the one polygon a row last lands on: a few degrees of it moved the figure by metres.
// Two seeded balls, each lit from either side, as drawn and under two draws of noise
// (faces 10 cm apart, each point moved up to 2 cm either way): each edge runs off within
// 10 cm of the drawn ball's figure.
TEST_F(VenueSurvey, AScannedBallRunsOffWhereTheDrawnOneDoes) {
  const int ball = bwvenue::KindNamed("ball");
  ASSERT_LT(ball, bwvenue::kSeededKinds);
  std::vector<bwvenue::Venue> venues;
  for (const std::uint32_t seed : {11u, 17u})
    for (const std::uint32_t noise : {0u, 1u, 2u}) {
      bwvenue::Venue v = bwvenue::Seeded(ball, seed);
      if (noise > 0) {
        for (bwvenue::Mesh& m : v.meshes) m = bwvenue::Noised(m, 10.0, 2.0, noise);
        v.name += ", scanned " + std::to_string(noise);
      }
      venues.push_back(v);
    }
  std::vector<PlanOutcome> done;
  PlanVenues(folder.path(), venues, done);
  if (HasFatalFailure()) return;
  static const std::regex runOff(
      R"re(([0-9.]+) m (?:of the picture's (?:width|height) )?at its (left|right|top|bottom) edge)re");
  const auto edges = [&](const std::string& said) {
    std::map<std::string, double> found;
    const size_t from = said.find("the image runs off"), to = said.find(';', from);
    if (from == std::string::npos) return found;
    const std::string part = said.substr(from, to - from);
    for (std::sregex_iterator m(part.begin(), part.end(), runOff), end; m != end; ++m)
      found[(*m)[2]] = std::stod((*m)[1]);
    return found;
  };
  for (size_t i = 0; i < venues.size(); ++i)
    for (const char* projector : {"Front Left", "Front Right"}) {
      const std::string drawnSaid = SaidOf(done[i - i % 3], projector), said = SaidOf(done[i], projector);
      const std::map<std::string, double> drawn = edges(drawnSaid), found = edges(said);
      ASSERT_FALSE(drawn.empty()) << venues[i].name << ", " << projector << ": " << drawnSaid;
      EXPECT_EQ(found.size(), drawn.size()) << venues[i].name << ", " << projector << ": " << said;
      for (const auto& [edge, metres] : drawn) {
        const auto it = found.find(edge);
        EXPECT_TRUE(it != found.end() && std::abs(it->second - metres) <= 0.10)
            << venues[i].name << ", " << projector << ", " << edge << " edge: " << said << "\n  as drawn: " << drawnSaid;
      }
    }
}

// A decision a scan's noise could tip reads the surface, not the facet or the point under
// one ray: a ball of 18 facets around, its picture running off either side where its rows
// leave it on facets met a little past 75 degrees from square, is measured across the
// picture; a cube turned on a table, most of its picture short of the throw and the
// table's top met at a graze a few cm past the band, lands off its throw; another, the
// middle of the picture's bottom edge under a cm above where it stands, is met across its crease
// and the table's top, which the noise lifts in front of that edge, at no angle of its own.
// Each as drawn, mirrored, and under three draws of noise (faces 10 cm apart, each point
// moved up to 2 cm either way).
TEST_F(VenueSurvey, ScanNoiseTipsNoDecisionNearItsThreshold) {
  bwvenue::Venue ball{"ball", "ball", 0, {}, {}};
  const double r = 130.0, distance = 560.0, throwCm = distance - r;
  ball.meshes.push_back(bwvenue::Flipped(bwvenue::Sheet("Ball", 18, 9, [&](double u, double w) {
    const double a = 2.0 * M_PI * u, b = M_PI * (w - 0.5);
    return bwvenue::V3{r * std::cos(b) * std::sin(a), 200 + r * std::sin(b), r * std::cos(b) * std::cos(a)};
  })));
  for (const double side : {-1.0, 1.0}) {
    bwvenue::Machine m = bwvenue::Centre({side * distance, 200, 0}, side * 90, 0, throwCm, throwCm / 1.7);
    m.name = side < 0 ? "Front Left" : "Front Right";
    ball.machines.push_back(m);
  }
  // A cube turned on a table, a backdrop behind, the lens level with the cube's middle.
  const auto onTable = [](const char* name, double edge, double turnDeg, double backdropZ, double lensZ, double ratio) {
    bwvenue::Venue v{name, "tabletop", 0, {bwvenue::Box("Table", {200, 5, 120}, {0, 72.5, 100})}, {}};
    const double turn = turnDeg * M_PI / 180.0;
    bwvenue::Mesh box = bwvenue::Box("Cube", {edge, edge, edge}, {});
    for (bwvenue::V3& p : box.points)
      p = {p.x * std::cos(turn) + p.z * std::sin(turn), p.y + 75 + edge / 2, -p.x * std::sin(turn) + p.z * std::cos(turn) + 100};
    v.meshes.push_back(box);
    v.meshes.push_back(bwvenue::Box("Backdrop", {300, 200, 2}, {0, 175, backdropZ}));
    const double throwAt = 100.0 - lensZ;
    v.machines.push_back(bwvenue::Centre({0, 75 + edge / 2, lensZ}, 0, 0, throwAt, throwAt / ratio));
    return v;
  };
  const bwvenue::Venue cube = onTable("cube", 28.0, 54.0, 182.0, 19.5, 1.65);
  const bwvenue::Venue seam = onTable("cube at the seam", 24.0, 25.8, 193.8, 18.4, 1.69);
  struct Case {
    const bwvenue::Venue* venue;
    std::vector<const char*> machines, said, unsaid;
  };
  const Case cases[] = {
      {&ball,
       {"Front Left", "Front Right"},
       {"of the picture's width at its left edge", "of the picture's width at its right edge"},
       {"measured in the surface's plane"}},
      {&cube, {"Front Centre"}, {"the picture lands on \"Cube\" ", " m from the lens, not at its throw"}, {}},
      {&seam, {"Front Centre"}, {"meets \"Cube\" across a crease: "}, {"meets \"Table\""}},
  };
  const auto mirrored = [](bwvenue::Venue v) {
    for (bwvenue::Mesh& m : v.meshes) {
      for (bwvenue::V3& p : m.points) p.x = -p.x;
      m = bwvenue::Flipped(m);
    }
    for (bwvenue::Machine& m : v.machines) m.position.x = -m.position.x, m.heading = -m.heading;
    v.name += ", mirrored";
    return v;
  };
  std::vector<bwvenue::Venue> venues;
  std::vector<const Case*> of;
  for (const Case& c : cases) {
    std::vector<bwvenue::Venue> drawn{*c.venue, mirrored(*c.venue)};
    for (const std::uint32_t noise : {1u, 2u, 3u}) {
      bwvenue::Venue v = *c.venue;
      for (bwvenue::Mesh& m : v.meshes) m = bwvenue::Noised(m, 10.0, 2.0, noise);
      v.name += ", scanned " + std::to_string(noise);
      drawn.push_back(v);
    }
    for (bwvenue::Venue& v : drawn) venues.push_back(std::move(v)), of.push_back(&c);
  }
  std::vector<PlanOutcome> done;
  PlanVenues(folder.path(), venues, done);
  if (HasFatalFailure()) return;
  for (size_t i = 0; i < venues.size(); ++i)
    for (const char* machine : of[i]->machines) {
      const std::string said = SaidOf(done[i], machine);
      for (const char* s : of[i]->said) EXPECT_NE(said.find(s), std::string::npos) << venues[i].name << ", " << machine << ": " << said;
      for (const char* s : of[i]->unsaid) EXPECT_EQ(said.find(s), std::string::npos) << venues[i].name << ", " << machine << ": " << said;
    }
}

// A scanned wall cut into two objects meeting flush reads as the wall, wherever the cut
// runs: here just before a pilaster 25 cm proud of it, whose side one column of the
// picture's rays meets, so that no ray lands on the strip of the wall the pilaster's
// object keeps. Under the noise (2 cm, quads of 5 cm) the side's facets face every way:
// read as a surface of its own, the pilaster's object was said at their angle. The
// pilaster on either side of the cut.
TEST_F(VenueSurvey, AScannedWallCutIntoTwoObjectsReadsAsTheWall) {
  struct Case {
    const char* name;
    double side;  // 1: the pilaster to the right of the cut (+x), -1: to its left
  };
  const Case cases[] = {{"pilaster right", 1.0}, {"pilaster left", -1.0}};
  std::vector<bwvenue::Venue> venues;
  for (const Case& c : cases) {
    const double s = c.side;
    // The cut along x = 5 s, one quad of it cut in half across; the pilaster's side at
    // x = 10 s, met by the rays through x = 12.5 s at the wall from a lens at x = -150 s.
    const double x0 = 10.0 * s, x1 = 110.0 * s;
    bwvenue::Venue one{std::string(c.name) + ", one object", "scanned wall", 0, {bwvenue::Floor()}, {}};
    one.meshes.push_back(
        bwvenue::ScannedWall("Front Wall", 280, 80, 2.0, 1, {{std::min(x0, x1), std::max(x0, x1), 0, 400}}, -25.0));
    one.machines.push_back(bwvenue::Centre({-150.0 * s, 240, 768}, 0, 0, 832, 520));
    bwvenue::Venue split = one;
    split.name = std::string(c.name) + ", two objects";
    bwvenue::Mesh& wall = split.meshes.back();
    bwvenue::Mesh part{wall.name + " part", wall.points, {}};
    const auto middle = [&](const bwvenue::Quad& q) {
      bwvenue::V3 m;
      for (const int k : q) m = m + wall.points[size_t(k)] * 0.25;
      return m;
    };
    const auto far = [&](const bwvenue::Quad& q, const bwvenue::V3& p) {
      const bwvenue::V3 d = middle(q) - p;
      return bwref::Dot(d, d);
    };
    const bwvenue::V3 cutAt{7.5 * s, 242.5, 1600};
    size_t cut = 0;
    for (size_t k = 0; k < wall.polygons.size(); ++k)
      if (far(wall.polygons[k], cutAt) < far(wall.polygons[cut], cutAt)) cut = k;
    std::vector<bwvenue::Quad> kept;
    for (size_t k = 0; k < wall.polygons.size(); ++k)
      if (k != cut) (s * middle(wall.polygons[k]).x > 5.0 ? part.polygons : kept).push_back(wall.polygons[k]);
    // The quad's corners from its low x and y: its halves (c0, m01, m23, c3) and
    // (m01, c1, c2, m23).
    const bwvenue::Quad q = wall.polygons[cut];
    const auto add = [&](int a, int b) {
      const bwvenue::V3 p = (wall.points[size_t(a)] + wall.points[size_t(b)]) * 0.5;
      wall.points.push_back(p);
      part.points.push_back(p);
      return int(wall.points.size()) - 1;
    };
    const int m01 = add(q[0], q[1]), m23 = add(q[2], q[3]);
    const bwvenue::Quad low{q[0], m01, m23, q[3]}, high{m01, q[1], q[2], m23};
    kept.push_back(s > 0.0 ? low : high);
    part.polygons.push_back(s > 0.0 ? high : low);
    wall.polygons = kept;
    split.meshes.push_back(part);
    venues.push_back(one);
    venues.push_back(split);
  }
  std::vector<PlanOutcome> done;
  PlanVenues(folder.path(), venues, done);
  if (HasFatalFailure()) return;
  for (size_t i = 0; i < venues.size(); i += 2) {
    EXPECT_EQ(SaidOf(done[i], "Front Centre"), "holds") << venues[i].name;
    EXPECT_EQ(SaidOf(done[i + 1], "Front Centre"), SaidOf(done[i], "Front Centre")) << venues[i + 1].name;
  }
}

// A room far round a venue changes nothing said of it but where what ran off lands: a
// facade met at its throw, the picture running off its foot onto the room's floor there,
// a screen short of its throw with a strip of the picture passing under it onto the room
// far behind, and a dome of panels the picture runs off onto the room, are still the
// surface, nothing standing in the beam, and the share said of no surface is the room's.
TEST_F(VenueSurvey, ARoomFarRoundTheVenueTakesOnlyWhatRanOff) {
  struct Case {
    bwvenue::Venue venue;
    bwvenue::V3 roomLow, roomHigh;  // the room's opposite corners
    const char* said;               // said as drawn and in the room
  };
  const bwvenue::Machine machine = bwvenue::Centre({0, 300, 0}, 0, 0, 1000, 800);
  const Case cases[] = {
      {{"facade in a room", "far facade", 0, {bwvenue::Box("Facade", {1400, 600, 10}, {0, 550, 1005})}, {machine}},
       {-3000, 140, -2000},
       {3000, 3000, 6000},
       "\"Facade\""},
      {{"screen in a room", "dome", 0, {bwvenue::Box("Screen", {1400, 600, 4}, {0, 500, 852})}, {machine}},
       {-3000, -2000, -2000},
       {3000, 3000, 4000},
       "the picture lands on \"Screen\" 8.50 m from the lens, not at its throw"},
      // 12 panels 7.20 m about the lens, the picture running off their sides onto the room,
      // which takes more of it than any one panel.
      {bwvenue::Dome("dome in a room", 720, {14, 22, 30, 46}, 4, 12, 60, 832, 700),
       {-3000, -2000, -2000},
       {3000, 4000, 4000},
       "the picture lands on \"Dome "},
  };
  std::vector<PlanOutcome> done;
  PlanVenues(folder.path(), AsDrawnAndInARoom(cases), done);
  if (HasFatalFailure()) return;
  const auto shareOn = [](const std::string& said, const std::string& on) {
    std::smatch m;
    return std::regex_search(said, m, std::regex("([0-9]+) % on " + on)) ? m[1].str() : std::string("none");
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string drawn = SaidOf(done[2 * i], "Front Centre"), roomed = SaidOf(done[2 * i + 1], "Front Centre");
    SCOPED_TRACE(cases[i].venue.name + "\n  as drawn: " + drawn + "\n  in the room: " + roomed);
    for (const std::string& said : {drawn, roomed}) {
      EXPECT_NE(said.find(cases[i].said), std::string::npos);
      EXPECT_EQ(said.find("stands in the beam"), std::string::npos);
    }
    EXPECT_NE(shareOn(drawn, "no surface"), "none");
    EXPECT_EQ(shareOn(drawn, "no surface"), shareOn(roomed, "\"Enclosing Room\""));
  }
}


// The panel a picture mostly lands on names the surface it meets however the panel was
// cut: a dome of panels 12.5 degrees wide as the lens sees them, the picture 31 degrees
// wide across three of them, the middle one taking 40 % of it and cut down its middle into
// two objects. Each half takes less of the picture than the panels beside it, and read half by
// half a neighbour was said to be the surface met on a curve.
TEST_F(VenueSurvey, APanelCutInTwoStillNamesTheSurface) {
  std::vector<bwvenue::Venue> venues;
  for (const double pitch : {56.0, 60.0, 64.0}) {
    bwvenue::Venue one = bwvenue::Dome("dome pitched " + std::to_string(int(pitch)), 720, {5, 18, 42, 60}, 5, 25,
                                       pitch, 720, 400);
    bwvenue::Venue split = one;
    split.name += ", its middle panel in two objects";
    // The middle panel of the middle ring: corners c0..c3 from its top ring edge's left.
    bwvenue::Mesh& panel = split.meshes[7];
    const bwvenue::Quad q = panel.polygons[0];
    const int m01 = Midpoint(panel, q[0], q[1]), m23 = Midpoint(panel, q[2], q[3]);
    bwvenue::Mesh part{panel.name + " part", panel.points, {{m01, q[1], q[2], m23}}};
    panel.polygons = {{q[0], m01, m23, q[3]}};
    split.meshes.push_back(part);
    venues.push_back(one);
    venues.push_back(split);
  }
  std::vector<PlanOutcome> done;
  PlanVenues(folder.path(), venues, done);
  if (HasFatalFailure()) return;
  const auto met = [](const std::string& said) {
    std::smatch m;
    return std::regex_search(said, m, std::regex("meets (\"[^\"]+\") on a curve")) ? m[1].str() : std::string("none");
  };
  for (size_t i = 0; i < venues.size(); i += 2) {
    const std::string drawn = SaidOf(done[i], "Front Centre"), split = SaidOf(done[i + 1], "Front Centre");
    SCOPED_TRACE(venues[i].name + "\n  as drawn: " + drawn + "\n  split: " + split);
    EXPECT_EQ(met(drawn), "\"Dome 8\"");
    EXPECT_EQ(met(split), met(drawn));
  }
}

// A block met across its outside corner, modelled as two objects: the faces the picture
// lands on, and the rest of the block first in the document, the picture meeting it only
// through the first from behind. The two take the picture together as the block uncut;
// the angles are read on the object the picture lands on, and said as for the block.
TEST_F(VenueSurvey, ABlockCutWhereThePictureMeetsOnlyOneHalfKeepsItsAngles) {
  std::vector<bwvenue::Venue> venues;
  for (const double turn : {40.0, 50.0}) {
    const double side = 1400, zc = 1000, c = std::cos(turn * M_PI / 180.0), sn = std::sin(turn * M_PI / 180.0);
    bwvenue::Venue one{"block turned " + std::to_string(int(turn)), "outside corner", 0, {}, {}};
    one.meshes.push_back(
        bwvenue::TurnedBlock("Block", side, side, 600, 0.5 * side * (sn - c), zc + 0.5 * side * (sn + c), turn));
    one.machines.push_back(bwvenue::Centre({0, 300, 0}, 0, 0, zc + 80, (zc + 80) / 1.7));
    bwvenue::Venue cut = one;
    cut.name += ", cut in two";
    // The front face (the box's first) cut across its middle; its half by the corner and
    // the side face (its fourth) the picture lands on are the second object.
    bwvenue::Mesh& rest = cut.meshes[0];
    const bwvenue::Quad front = rest.polygons[0], right = rest.polygons[3];
    // Its corners run (-x, -y), (-x, +y), (+x, +y), (+x, -y): the corner lies at +x.
    const int low = Midpoint(rest, front[0], front[3]), high = Midpoint(rest, front[1], front[2]);
    bwvenue::Mesh faces{"Block faces", rest.points, {{low, high, front[2], front[3]}, right}};
    rest.polygons[0] = {front[0], front[1], high, low};
    rest.polygons.erase(rest.polygons.begin() + 3);
    cut.meshes.push_back(faces);
    venues.push_back(one);
    venues.push_back(cut);
  }
  std::vector<PlanOutcome> done;
  PlanVenues(folder.path(), venues, done);
  if (HasFatalFailure()) return;
  static const std::regex crease("the picture meets \"[^\"]+\" across a crease: (.*)$");
  for (size_t i = 0; i < venues.size(); i += 2) {
    const std::string drawn = SaidOf(done[i], "Front Centre"), cut = SaidOf(done[i + 1], "Front Centre");
    SCOPED_TRACE(venues[i].name + "\n  as drawn: " + drawn + "\n  cut: " + cut);
    std::smatch a, b;
    ASSERT_TRUE(std::regex_search(drawn, a, crease));
    ASSERT_TRUE(std::regex_search(cut, b, crease));
    EXPECT_EQ(b[1].str(), a[1].str());
  }
}
}  // namespace
