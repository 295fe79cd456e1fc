#include "engine/result_table.hpp"

namespace cellsim {

void write_table_header(Output& out)
{
    write_text(out, "     t   U      na    k       cl        V/A      mun     muk     mucl        prna  ");
    write_text(out, "       prk          prcl     ");
    end_line(out);
    end_line(out);
}

namespace {

// u less the ion's equilibrium potential, in mV; "0" when the medium lacks
// the ion, which leaves it undefined.
void write_mu(Output& out, Real u, Real outside, Real inside)
{
    if (outside == 0.0)
        write_char(out, '0');
    else
        write_fixed(out, mu(u, outside, inside), 9, 1);
}

}  // namespace

void write_table_row(Output& out, const CellParams& p, const CellState& s)
{
    const PlaceScope place(place_table_row);
    write_fixed(out, s.t, 6, 0);
    write_fixed(out, s.u * mv_per_u, 6, 1);
    write_fixed(out, s.na, 7, 1);
    write_fixed(out, s.k, 7, 1);
    write_fixed(out, s.cl, 7, 1);
    write_fixed(out, s.va * 1000.0, 11, 2);
    write_mu(out, s.u, p.na0, s.na);   // mun
    write_mu(out, s.u, p.k0, s.k);     // muk
    write_mu(out, -s.u, p.cl0, s.cl);  // mucl: Cl is an anion
    write_fixed(out, s.prna, 13, 5);
    write_fixed(out, s.prk, 13, 5);
    write_fixed(out, s.prcl, 13, 5);
    end_line(out);
}

}  // namespace cellsim
