// Report text metrics: widths of the text set in Helvetica or Helvetica-Bold, measured
// as its Windows-1252 bytes will show, and word wrap. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cinema {

double RbTextWidth(std::string const& text, double size, bool bold);
std::vector<std::string> RbWrap(std::string const& text, double size, bool bold, double width);

namespace report_text {

// Lines no wider than firstWidth (the first) and restWidth (the others); a hard line
// break always ends a line, and a word wider than the line is cut between characters.
std::vector<std::string> WrapIndented(std::string const& text, double size, bool bold,
                                      double firstWidth, double restWidth);

// Bytes this thread has measured so far, so that a test can tell how much work
// a layout did.
std::uint64_t MeasuredBytes();

}  // namespace report_text

}  // namespace cinema
