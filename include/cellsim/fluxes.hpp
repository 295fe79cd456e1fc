// The flux breakdown of a final report: every ion through every pathway, as
// net flux, influx and efflux. A flux is positive into the cell; net = influx
// + efflux cell by cell.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

#include <cellsim/real.hpp>

namespace cellsim {

enum class Ion { na, k, cl };
enum class Pathway { PUMPN, Channel, NC, KC, NKCC };
enum class FluxTableKind { Net_flux, Influx, Efflux };

inline constexpr Ion ions[] = {Ion::na, Ion::k, Ion::cl};
inline constexpr Pathway pathways[] = {Pathway::PUMPN, Pathway::Channel, Pathway::NC, Pathway::KC, Pathway::NKCC};
inline constexpr FluxTableKind flux_tables[] = {FluxTableKind::Net_flux, FluxTableKind::Influx,
                                                FluxTableKind::Efflux};

// Each ion, pathway and table by its short name (the study tool's flux
// columns are table_ion_pathway, as net_Na_pump), and each pathway and table
// by what it is, in the order of the arrays above.
inline constexpr std::string_view ion_names[] = {"Na", "K", "Cl"};
inline constexpr std::string_view pathway_names[] = {"pump", "channel", "nc", "kc", "nkcc"};
inline constexpr std::string_view pathway_titles[] = {"pump", "channel", "Na-Cl", "K-Cl", "Na-K-2Cl"};
inline constexpr std::string_view flux_table_names[] = {"net", "in", "out"};
inline constexpr std::string_view flux_table_titles[] = {"net flux", "influx", "efflux"};
static_assert(std::size(ion_names) == std::size(ions) && std::size(pathway_names) == std::size(pathways) &&
              std::size(pathway_titles) == std::size(pathways) && std::size(flux_table_names) == std::size(flux_tables)
              && std::size(flux_table_titles) == std::size(flux_tables));

// Every cell of the three tables, each table 3 ions x 5 pathways.
class FluxBreakdown {
public:
    Real& operator()(FluxTableKind table, Ion ion, Pathway path) { return cells_[index(table, ion, path)]; }
    Real operator()(FluxTableKind table, Ion ion, Pathway path) const { return cells_[index(table, ion, path)]; }

private:
    static constexpr std::size_t index(FluxTableKind table, Ion ion, Pathway path)
    {
        return (static_cast<std::size_t>(table) * std::size(ions) + static_cast<std::size_t>(ion)) * std::size(pathways)
               + static_cast<std::size_t>(path);
    }
    std::array<Real, std::size(flux_tables) * std::size(ions) * std::size(pathways)> cells_{};
};

}  // namespace cellsim
