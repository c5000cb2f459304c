// A readable text of an object tree: per object its name, type, local matrix, container
// entries, tags and modes, numbers rounded to 1e-6 so the text is stable across builds.
// Used to compare generated hierarchies with fixtures kept beside the tests.
#pragma once

#include <cinema/cinema.h>
#include <cinema/polygon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bwtest {

// Writes fixed six decimals, so 1.5 becomes "1.500000". Infinities and NaN all come out as "nan",
// so the text cannot tell them apart.
inline std::string Num(double v) {
  if (!std::isfinite(v)) return "nan";
  // A tiny negative such as -2e-7 scales to -0.2 and rounds to negative zero. That compares equal
  // to 0.0, so the next line can replace it and drop the sign.
  double r = std::round(v * 1e6) / 1e6;
  if (r == 0.0) r = 0.0;  // no "-0"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", r);
  return buf;
}

inline std::string Vec(const cinema::Vector& v) { return "(" + Num(v.x) + ", " + Num(v.y) + ", " + Num(v.z) + ")"; }

// A link is known by its target's name alone: two targets with the same name give the same text.
inline std::string LinkName(const cinema::BaseList2D* node) {
  return node ? "-> \"" + node->GetName().ToStdString() + "\"" : "-> none";
}

// Writes one line per entry, each led by pad. A nested container calls this again with pad two
// spaces deeper, and its closing brace returns to the outer pad.
inline void DumpContainer(std::ostringstream& out, const cinema::BaseContainer& bc, const cinema::BaseDocument* doc,
                          const std::string& pad) {
  // The ids are gathered first and sorted, so the order in which entries were set does not change
  // the text. An id of -1 marks the end of the container.
  std::vector<cinema::Int32> ids;
  for (cinema::Int32 i = 0; bc.GetIndexId(i) != -1; ++i) ids.push_back(bc.GetIndexId(i));
  std::sort(ids.begin(), ids.end());
  for (cinema::Int32 id : ids) {
    const cinema::GeData* d = bc.GetDataPointer(id);
    if (!d) continue;
    out << pad << id << " = ";
    switch (d->GetType()) {
      case cinema::DA_LONG: out << d->GetInt32(); break;
      case cinema::DA_LLONG: out << d->GetInt64(); break;
      case cinema::DA_REAL: out << Num(d->GetFloat()); break;
      case cinema::DA_VECTOR: out << Vec(d->GetVector()); break;
      case cinema::DA_STRING: out << '"' << d->GetString().ToStdString() << '"'; break;
      case cinema::DA_FILENAME: out << "file \"" << d->GetFilename().GetString().ToStdString() << '"'; break;
      case cinema::DA_ALIASLINK: out << LinkName(d->GetLink(doc)); break;
      case cinema::DA_CONTAINER: {
        out << "{\n";
        if (const cinema::BaseContainer* sub = d->GetContainer()) DumpContainer(out, *sub, doc, pad + "  ");
        out << pad << "}";
        break;
      }
      case cinema::CUSTOMDATATYPE_INEXCLUDE_LIST: {
        const auto* list =
            static_cast<const cinema::InExcludeData*>(d->GetCustomDataType(cinema::CUSTOMDATATYPE_INEXCLUDE_LIST));
        // A null list skips the loop and still prints "list []".
        out << "list [";
        for (cinema::Int32 i = 0; list && i < list->GetObjectCount(); ++i)
          out << (i ? ", " : "") << LinkName(list->ObjectFromIndex(nullptr, i)) << " flags " << list->GetFlags(i);
        out << "]";
        break;
      }
      // Other types show only their type number, so a change in such a value leaves the text as it
      // was.
      default: out << "kind " << d->GetType(); break;
    }
    out << "\n";
  }
}

// Walks siblings in the loop and children by recursion, parent before child. A null op writes
// nothing, which ends the recursion at the leaves.
inline void DumpObjects(std::ostringstream& out, cinema::BaseObject* op, const cinema::BaseDocument* doc, int depth) {
  for (; op; op = op->GetNext()) {
    const std::string pad(size_t(depth) * 2, ' ');
    out << pad << "object \"" << op->GetName().ToStdString() << "\" type " << op->GetType();
    if (op->GetEditorMode() != cinema::MODE_UNDEF) out << " editor " << op->GetEditorMode();
    if (op->GetRenderMode() != cinema::MODE_UNDEF) out << " render " << op->GetRenderMode();
    // Only the counts are written: a moved point or a rewired polygon does not show.
    if (auto* poly = dynamic_cast<cinema::PolygonObject*>(op))
      out << " points " << poly->GetPointCount() << " polygons " << poly->GetPolygonCount();
    out << "\n";
    const cinema::Matrix& m = op->GetMl();
    out << pad << "  at " << Vec(m.off) << " x " << Vec(m.v1) << " y " << Vec(m.v2) << " z " << Vec(m.v3) << "\n";
    DumpContainer(out, *op->GetDataInstance(), doc, pad + "  | ");
    for (cinema::BaseTag* t = op->GetFirstTag(); t; t = t->GetNext()) {
      out << pad << "  tag \"" << t->GetName().ToStdString() << "\" type " << t->GetType() << "\n";
      DumpContainer(out, *t->GetDataInstance(), doc, pad + "    | ");
    }
    DumpObjects(out, op->GetDown(), doc, depth + 1);
  }
}

// The generator cache of op (its built hierarchy).
inline std::string DumpCache(cinema::BaseObject* op) {
  // A null op, or one without a cache, gives an empty string.
  std::ostringstream out;
  const cinema::BaseDocument* doc = op ? op->GetDocument() : nullptr;
  DumpObjects(out, op ? op->GetCache() : nullptr, doc, 0);
  return out.str();
}

// Binary mode keeps line ends as stored. A file that cannot be opened reads as empty text.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The first line where two texts differ, for a readable failure.
inline std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream sa(a), sb(b);
  std::string la, lb;
  for (int line = 1;; ++line) {
    // Both texts advance before either result is tested, which keeps the line numbers in step.
    const bool ga = bool(std::getline(sa, la));
    const bool gb = bool(std::getline(sb, lb));
    if (!ga && !gb) return "";
    // The flags are needed beside the comparison, since an empty last line would otherwise equal
    // the end of the other text.
    if (!ga || !gb || la != lb)
      return "line " + std::to_string(line) + ":\n  got:  " + (ga ? la : "<end>") + "\n  want: " + (gb ? lb : "<end>");
  }
}

// Objects and tags below op (and its followers) whose container holds 1 at markerId: what
// a pass marked as its own, the generated caches left out.
inline int CountMarked(cinema::BaseObject* op, cinema::Int32 markerId) {
  int n = 0;
  for (; op; op = op->GetNext()) {
    // An object and its tags count separately, so a marked object with two marked tags adds 3.
    if (op->GetDataInstance()->GetInt32(markerId) == 1) ++n;
    for (cinema::BaseTag* t = op->GetFirstTag(); t; t = t->GetNext())
      if (t->GetDataInstance()->GetInt32(markerId) == 1) ++n;
    n += CountMarked(op->GetDown(), markerId);
  }
  return n;
}

} // namespace bwtest
