// Whether each projector's setup can be built as the scene has it, and when not, why, in
// a designer's words: the throw ratio outside the lens, a lens the model does not offer
// or the catalogue does not hold, a lens shift beyond the lens's reach, a picture that
// lands off its throw, on several objects, beyond an opening or past the surfaces it
// lands on, an object standing in the beam.
// Main thread only.
#pragma once

#include <cinema/cinema.h>

#include "report/report_model.h"
#include "planning/picture_survey.h"

#include <string>
#include <vector>

namespace kestrune {
class ProjectorDatabase;
}

namespace cinema::planning {

struct SetupVerdict {
  std::vector<std::string> problems;  // empty: the setup holds
  // The lens cannot make the throw ratio the picture has: its size and lux are the plan's.
  bool lensCannotMake = false;
  // The picture is too thin or too small for any surface to show: its lux lands nowhere.
  bool noUsablePicture = false;
  bool Holds() const { return problems.empty(); }
  // "holds", or "does not hold: " and the problems.
  std::string Text() const;
};

// The lens shift a projector asks for, where it stands and the picture it asks, as the
// scene was loaded: evaluating the scene pulls a shift the lens cannot reach onto the
// reach's edge, may move a rig to keep its stack on its bottom row, and narrows a picture
// to the throw ratio the lens makes, so all are read first.
struct AskedShift {
  double x = 0.0, y = 0.0;  // image widths
  Vector position;          // world, cm
  double width = 0.0;       // picture width, cm
};
// Nothing asked (all zero) without its data.
AskedShift ReadAskedShift(const BaseObject* projector);

// The verdict on a projector of the evaluated scene, from its settings, the shift it asked
// and where its picture lands; `db` is the catalogue (null: none could be read).
SetupVerdict CheckSetup(BaseObject* projector, const AskedShift& asked, const PictureSurvey& survey,
                            const kestrune::ProjectorDatabase* db);
// Which of a projector's planned figures the checks of its picture contradict, by the
// rules the checks use: filled into its snapshot, so that the tables and the summary mark
// the figures as planned.
void MarkContradictedFigures(const PictureSurvey& survey, RbProjectorInfo& info);
// Of a list of n, how many are named one by one: all of six or fewer, else the first five,
// the rest counted.
size_t NamedOf(size_t n);

// "A", "A and B", "A, B, C, D, E and 3 more": of a list of `total`, its first NamedOf(total)
// names (`named`, at least that many) one after another, `last` before the list's last,
// and the rest counted, `more` after their count.
std::string NamesListed(const std::vector<std::string>& named, size_t total, const char* more = " more",
                        const char* last = " and ");

// The objects the picture lands on as the checks name them, for the report's tables: each
// object of its surface, or off its throw each object it lands on there; of many, the
// smaller counted. Empty where it lands on nothing.
std::string LandsOnNames(const PictureSurvey& survey);

}  // namespace cinema::planning
