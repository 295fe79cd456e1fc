/*
 * Prints the closing block of the result: parameter headers with their values, three
 * ion-by-pathway flux tables and the OSOR line. Each flux is computed once, stored in the
 * FluxBreakdown and printed from that same value, so the returned numbers are the unrounded form
 * of the text. OSOR is derived from that store, so the tables must be filled first.
 */
#include "engine/final_report.hpp"

#include "model/fluxes.hpp"

namespace cellsim {

namespace {

void write_flux_table(Output& out, const CellParams& p, const CellState& s, FluxTableKind table,
                      FluxBreakdown& fluxes)
{
    // Indexed by the enumerator value of Ion, so the order here must match it.
    static constexpr const char* labels[] = {"*            Na ", "*            K  ", "*            Cl "};
    for (const Ion ion : ions) {
        write_text(out, labels[static_cast<int>(ion)]);
        for (const Pathway path : pathways) {
            const Real value = flux(p, s, table, ion, path);
            fluxes(table, ion, path) = value;
            // Padded to 8 characters but not cut: 1.5 becomes two blanks and 1.5000, while
            // -1234.5678 takes 10 and shifts the rest of its row.
            write_fixed(out, value, 8, 4);
        }
        end_line(out);
    }
}

}  // namespace

FinalReport write_final_report(Output& out, const CellParams& p, const CellState& s)
{
    // Local until the return, so a fault thrown midway discards it and run_stage leaves the run's
    // fluxes and osor unset.
    FinalReport report;
    const PlaceScope place(place_final_report);
    end_line(out);
    write_text(out, "*         na0      k0  cl0       B0   kv  beta  gamma  z    A/V   hp ");
    end_line(out);
    write_text(out, "*       ");
    write_fixed(out, p.na0, 7, 2);
    write_fixed(out, p.k0, 7, 2);
    write_fixed(out, p.cl0, 7, 2);
    write_fixed(out, p.B0, 6, 1);
    write_fixed(out, p.kv, 5, 2);
    write_fixed(out, p.beta, 7, 3);
    write_fixed(out, p.gamma, 5, 2);
    // z and A/V come from the state the time course ended in, not from the parameters.
    write_fixed(out, s.z, 6, 2);
    write_fixed(out, s.av, 6, 2);
    write_int(out, p.hp, 5);
    end_line(out);
    write_text(out, "*             pna      pk   pcl       inc        ikc     inkcc      ");
    end_line(out);
    write_text(out, "*         ");
    write_fixed(out, p.pna, 8, 5);
    write_fixed(out, p.pk, 7, 4);
    write_fixed(out, p.pcl, 8, 5);
    write_fixed(out, p.inc, 11, 7);
    write_fixed(out, p.ikc, 11, 7);
    write_fixed(out, p.inkcc, 11, 8);
    end_line(out);

    write_text(out, "*        Net_flux  PUMPN   Channel   NC     KC     NKCC    ");
    end_line(out);
    write_flux_table(out, p, s, FluxTableKind::Net_flux, report.fluxes);
    write_text(out, "*        Influx    PUMPN   IChannel  INC    IKC    INKCC   ");
    end_line(out);
    write_flux_table(out, p, s, FluxTableKind::Influx, report.fluxes);
    write_text(out, "*        Efflux   PUMPN    EChannel  ENC    EKC    ENKCC      ");
    end_line(out);
    write_flux_table(out, p, s, FluxTableKind::Efflux, report.fluxes);

    // OSOR, from the influx table just written. (The channel's K influx
    // there, ((pk u)(-k0)) / D, is the exact negation of ((pk u) k0) / D:
    // adding it is subtracting that, to the last bit.)
    write_text(out, "*            OSOR ");
    if (const std::optional<Real> osor_ratio = osor<Real>(report.fluxes)) {
        report.osor = osor_ratio->value();
        write_fixed(out, *osor_ratio, 8, 2);
    } else {
        // report.osor stays empty here, which lets a caller tell this unpadded 0 from a computed
        // ratio.
        write_char(out, '0');  // no K uptake but the pump (a K-free medium): undefined
    }
    end_line(out);
    return report;
}

}  // namespace cellsim
