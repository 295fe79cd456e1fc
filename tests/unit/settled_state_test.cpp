// Properties of a cell that the time course has brought to rest, whatever
// bytes the run writes: every ion's fluxes balance, and no net current
// crosses the membrane at the final potential.
#include <gtest/gtest.h>

#include <cmath>

#include <cellsim/parameter_file.hpp>
#include <cellsim/run.hpp>

#include "model/fluxes.hpp"
#include "support/settling_cases.hpp"

namespace cellsim {
namespace {

using testing::SettlingCase;

class SettledState : public ::testing::TestWithParam<SettlingCase> {};

TEST_P(SettledState, FluxesBalanceAndNoCurrentFlows)
{
    const std::string file = std::string("title\r\n") + GetParam().numbers + "\r\n\r\n";
    ParamSource in(file);
    const ReadResult read = read_params(in);
    ASSERT_EQ(read.status, ReadStatus::ok);
    const CellParams& p = read.params;
    NullSink sink;
    const RunResult run = simulate(p, sink);
    ASSERT_EQ(run.ending, Ending::complete);
    const CellState& s = run.state;
    ASSERT_TRUE(rates_at_rest(s.prna, s.prk, s.prcl))
        << "the cell did not settle";

    // The report's tables are those of the final state.
    const FluxBreakdown f = compute_fluxes(p, s);
    using enum FluxTableKind;
    for (const FluxTableKind table : flux_tables)
        for (const Ion ion : ions)
            for (const Pathway path : pathways)
                EXPECT_EQ(run.fluxes(table, ion, path), f(table, ion, path));
    for (const Ion ion : ions) {
        double net = 0.0;
        for (const Pathway path : pathways)
            net += f(Net_flux, ion, path).value();
        EXPECT_LT(std::fabs(net), 1e-6) << "ion " << static_cast<int>(ion);
    }
    // Charge carried by the channels and the pump's 3:2 exchange; the
    // cotransporters are electroneutral.
    const double current = f(Net_flux, Ion::na, Pathway::Channel).value() + f(Net_flux, Ion::k, Pathway::Channel).value()
                           - f(Net_flux, Ion::cl, Pathway::Channel).value() + f(Net_flux, Ion::na, Pathway::PUMPN).value()
                           + f(Net_flux, Ion::k, Pathway::PUMPN).value();
    EXPECT_LT(std::fabs(current), 1e-6);
    // The impermeant solute keeps its mean charge: the rates conserve it, and
    // so does every explicit step, up to rounding.
    const CellState start = make_initial_state(p);
    EXPECT_NEAR(s.z.value(), start.z.value(), 1e-9 * std::fabs(start.z.value()));
}

INSTANTIATE_TEST_SUITE_P(Cells, SettledState, ::testing::ValuesIn(testing::settling_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace cellsim
