// The kinds of figure plot draws, each from its own table of the study:
// runs along time (timecourse.csv), results against a varied parameter
// (summary.csv), the flux breakdown of one run (summary.csv).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/fluxes.hpp"
#include "study/figures/figure.hpp"
#include "study/figures/study_shape.hpp"
#include "study/writing/columns.hpp"  // timecourse_quantities(): the columns a time course can draw

namespace cellsim::study {

FigurePlan time_course_figure(const PlotRequest& r, FigurePlan plan, const StudyShape& shape);

FigurePlan summary_figure(const PlotRequest& r, FigurePlan plan, const StudyShape& shape);

FigurePlan flux_figure(const PlotRequest& r, FigurePlan plan, const std::vector<FluxTableKind>& tables,
                       const StudyShape& shape);

}  // namespace cellsim::study
