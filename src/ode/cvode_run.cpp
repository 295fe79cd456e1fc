#include <cellsim/ode.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <new>

#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sunmatrix/sunmatrix_dense.h>

#include <cellsim/result.hpp>

#include "engine/stage.hpp"
#include "model/fluxes.hpp"
#include "model/rates.hpp"
#include "model/time_step.hpp"
#include "model/zero_current.hpp"
#include "model/z_plane.hpp"

namespace cellsim::ode {

namespace {

// What the integrator's callbacks need: the cell, its plane, the latest
// potential (the next solve's start) and what went wrong where CVODE only
// sees a failed evaluation.
struct Cell {
    const CellParams* p = nullptr;
    ZPlane plane{};
    double swelling_limit = 0.0;
    bool until_rest = true;
    bool tightened = false;  // the tolerances of the tail are in force
    double rtol = 0.0;       // the tolerances now in force
    double atol = 0.0;
    double u_start = 0.0;
    // The states the rest limit was last evaluated at. The rates of a fast
    // cell near rest are differences of large fluxes, and their last digits
    // follow the last digits of the potential, which follow where its solve
    // started: the state CVODE returns at a crossing is taken from here, so
    // that it is the very state whose rates crossed.
    static constexpr std::size_t kept_states = 8;
    std::array<CellState, kept_states> recent{};
    std::size_t recent_next = 0, recent_count = 0;
    // The potential and rest sum of the latest right-hand side evaluated:
    // the Jacobian CVODE asks for is at or next to that point, and a step
    // whose last evaluation was far from rest ends far from it.
    double last_u = 0.0, last_sum = INFINITY;
    bool faulted = false;       // the latest evaluation raised `fault`
    bool no_potential = false;  // the latest evaluation found no potential
    Fault fault;

    // The whole state at (na, cl) on the plane at time t: k, the balance,
    // the zero-current potential and the rates. False when the potential
    // has no root; a fault of the arithmetic is thrown.
    bool state_at(double t, double na, double cl, CellState& s)
    {
        s.t = t;
        s.na = na;
        s.cl = cl;
        s.k = plane.k_of(na, cl);
        return complete(s);
    }

    // u and the rates of a state whose concentrations and balance are set.
    bool complete(CellState& s)
    {
        const ZeroCurrent zc = solve_zero_current(*p, s.na.value(), s.k.value(), s.cl.value(), u_start);
        if (!zc.found)
            return false;
        s.u = zc.u;
        u_start = zc.u;
        cell_rates(*p, s);
        return true;
    }

    // The kept state at (na, cl), if any.
    const CellState* kept(double na, double cl) const
    {
        for (std::size_t i = 0; i < recent_count; ++i)
            if (recent[i].na.value() == na && recent[i].cl.value() == cl)
                return &recent[i];
        return nullptr;
    }

    // state_at for a callback: faults and a missing potential are noted
    // and reported as a failed evaluation.
    bool evaluate(double na, double cl, CellState& s) noexcept
    {
        faulted = false;
        no_potential = false;
        try {
            if (state_at(0.0, na, cl, s))
                return true;
            no_potential = true;
        } catch (const Fault& f) {
            faulted = true;
            fault = f;
        } catch (...) {
            faulted = true;
            fault = Fault{fault_invalid_operation, current_fault_place()};
        }
        return false;
    }
};

double rest_sum(const CellState& s)
{
    return (std::fabs(s.prna.value()) + std::fabs(s.prk.value())) + std::fabs(s.prcl.value());
}

bool passes_rest_test(const CellState& s)
{
    return rates_at_rest(s.prna.value(), s.prk.value(), s.prcl.value());
}

int rhs(sunrealtype /*t*/, N_Vector y, N_Vector ydot, void* user)
{
    Cell& cell = *static_cast<Cell*>(user);
    const sunrealtype* v = N_VGetArrayPointer(y);
    CellState s{};
    if (!cell.evaluate(v[0], v[1], s))
        return 1;  // recoverable: CVODE tries a shorter step
    cell.last_u = s.u.value();
    cell.last_sum = rest_sum(s);
    sunrealtype* d = N_VGetArrayPointer(ydot);
    d[0] = s.prna.value();
    d[1] = s.prcl.value();
    return 0;
}

int jacobian(sunrealtype /*t*/, N_Vector y, N_Vector /*fy*/, SUNMatrix J, void* user, N_Vector /*tmp1*/,
             N_Vector /*tmp2*/, N_Vector /*tmp3*/)
{
    Cell& cell = *static_cast<Cell*>(user);
    const sunrealtype* v = N_VGetArrayPointer(y);
    // From the potential of the latest evaluation, which is that of this
    // very state whenever CVODE asks at the point it last evaluated.
    PlanePoint point;
    if (evaluate_plane(*cell.p, cell.plane, v[0], v[1], cell.last_u, point) != PlaneStatus::ok)
        return 1;  // recoverable: CVODE tries a shorter step
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            SM_ELEMENT_D(J, i, j) = point.drate[i][j];
    return 0;
}

// The error weights of the tolerances now in force: 1 / (rtol |y_i| + atol).
int error_weights(N_Vector y, N_Vector ewt, void* user)
{
    const Cell& cell = *static_cast<const Cell*>(user);
    const sunrealtype* v = N_VGetArrayPointer(y);
    sunrealtype* w = N_VGetArrayPointer(ewt);
    for (int i = 0; i < 2; ++i)
        w[i] = 1.0 / (cell.rtol * std::fabs(v[i]) + cell.atol);
    return 0;
}

// The limits CVODE watches, each crossed downwards: na to 0.1, A/V to the
// swelling limit, and (until rest) |prna| + |prk| + |prcl| to the rest
// threshold and to near_rest_factor times it.
// The rest limit is sought a little below the threshold (a thousandth of
// it), so that the state CVODE returns at the crossing passes the rest test
// whatever the rounding of its potential; the crossing comes later by about
// a thousandth of the slowest time constant.
//
// Near rest the rates are differences of fluxes far larger than they are,
// and an error e of the state gives them an error of about |lambda| e, with
// lambda the fastest rate constant: the state the tolerances keep (to
// rtol |y|) gives rates far noisier than the rest threshold in a fast cell,
// and the rest test would pass by chance. Once the rates fall below
// near_rest_factor times the threshold (a limit of its own) the tolerances
// are therefore tightened by tail_tightening for the rest of the span.
constexpr int root_count = 4;
constexpr double rest_level = rest_threshold * (1.0 - 1e-3);
constexpr double near_rest_factor = 1e3;
constexpr double tail_tightening = 1e-4;
constexpr double far_factor = 1e4;  // beyond it the rest limits are not evaluated
constexpr double tightest_rtol = 1e-13;
enum Root { low_sodium_root, swelling_root, rest_root, near_rest_root };

int roots(sunrealtype /*t*/, N_Vector y, sunrealtype* g, void* user)
{
    Cell& cell = *static_cast<Cell*>(user);
    const sunrealtype* v = N_VGetArrayPointer(y);
    const double na = v[0], cl = v[1];
    g[low_sodium_root] = na - low_sodium_limit;
    g[swelling_root] = cell.plane.av_of(na, cell.plane.k_of(na, cl), cl) - cell.swelling_limit;
    g[rest_root] = 1.0;
    g[near_rest_root] = 1.0;
    if (cell.until_rest && cell.last_sum > far_factor * rest_threshold) {
        // Far from rest: both rest limits lie ahead, and the rates of the
        // step's last evaluation stand in for those of its end.
        g[rest_root] = cell.last_sum;
        g[near_rest_root] = cell.last_sum;
    } else if (cell.until_rest) {
        CellState s{};
        if (!cell.evaluate(na, cl, s))
            return 1;
        g[rest_root] = rest_sum(s) - rest_level;
        g[near_rest_root] = cell.tightened ? 1.0 : rest_sum(s) - near_rest_factor * rest_threshold;
        cell.recent[cell.recent_next] = s;
        cell.recent_next = (cell.recent_next + 1) % Cell::kept_states;
        cell.recent_count = std::min(cell.recent_count + 1, Cell::kept_states);
    }
    return 0;
}

// Whether the state s that CVODE returned at a crossing of the rest limit
// passes the rest test: as the crossing evaluated it, when that evaluation
// is kept, else as s is.
bool rest_confirmed(const Cell& cell, CellState& s)
{
    if (const CellState* k = cell.kept(s.na.value(), s.cl.value()); k != nullptr) {
        s.u = k->u;
        s.prna = k->prna;
        s.prk = k->prk;
        s.prcl = k->prcl;
    }
    return passes_rest_test(s);
}

// The vector operations CVODE spends its time in, for the two components
// of the plane: the serial vector's own are written for any length and cost
// far more than the arithmetic of two (a fifth of a run in N_VLinearSum
// alone). Every component is computed alone, so a result may be one of the
// operands.
namespace plane_vector {

sunrealtype* d(N_Vector v) { return NV_DATA_S(v); }

void linear_sum(sunrealtype a, N_Vector x, sunrealtype b, N_Vector y, N_Vector z)
{
    const sunrealtype* xd = d(x);
    const sunrealtype* yd = d(y);
    sunrealtype* zd = d(z);
    zd[0] = a * xd[0] + b * yd[0];
    zd[1] = a * xd[1] + b * yd[1];
}

void scale(sunrealtype c, N_Vector x, N_Vector z)
{
    d(z)[0] = c * d(x)[0];
    d(z)[1] = c * d(x)[1];
}

void set(sunrealtype c, N_Vector z)
{
    d(z)[0] = c;
    d(z)[1] = c;
}

sunrealtype weighted_square_sum(N_Vector x, N_Vector w)
{
    const sunrealtype a = d(x)[0] * d(w)[0], b = d(x)[1] * d(w)[1];
    return a * a + b * b;
}

sunrealtype weighted_rms_norm(N_Vector x, N_Vector w) { return std::sqrt(weighted_square_sum(x, w) / 2.0); }

int linear_combination(int n, sunrealtype* c, N_Vector* X, N_Vector z)
{
    sunrealtype z0 = c[0] * d(X[0])[0], z1 = c[0] * d(X[0])[1];
    for (int i = 1; i < n; ++i) {
        z0 += c[i] * d(X[i])[0];
        z1 += c[i] * d(X[i])[1];
    }
    d(z)[0] = z0;
    d(z)[1] = z1;
    return 0;
}

int scale_add_multi(int n, sunrealtype* a, N_Vector x, N_Vector* Y, N_Vector* Z)
{
    const sunrealtype x0 = d(x)[0], x1 = d(x)[1];
    for (int i = 0; i < n; ++i) {
        d(Z[i])[0] = a[i] * x0 + d(Y[i])[0];
        d(Z[i])[1] = a[i] * x1 + d(Y[i])[1];
    }
    return 0;
}

// Puts them into a serial vector of length 2, whose clones inherit them.
void install(N_Vector v)
{
    v->ops->nvlinearsum = linear_sum;
    v->ops->nvscale = scale;
    v->ops->nvconst = set;
    v->ops->nvwrmsnorm = weighted_rms_norm;
    v->ops->nvwsqrsumlocal = weighted_square_sum;
    v->ops->nvlinearcombination = linear_combination;
    v->ops->nvscaleaddmulti = scale_add_multi;
}

}  // namespace plane_vector

// The linear solver of CVODE's Newton iteration for the 2 x 2 matrix
// M = I - gamma J: factored at setup by elimination with the larger pivot
// of the first column, solved by substitution. The dense solver's general
// LU costs several times the arithmetic here.
namespace plane_solver {

struct Factors {
    bool swapped = false;  // the rows exchanged: the pivot is M[1][0]
    double pivot = 1.0, upper = 0.0, multiplier = 0.0, last = 1.0;
};

Factors& factors(SUNLinearSolver S) { return *static_cast<Factors*>(S->content); }

SUNLinearSolver_Type type(SUNLinearSolver) { return SUNLINEARSOLVER_DIRECT; }
SUNLinearSolver_ID id(SUNLinearSolver) { return SUNLINEARSOLVER_CUSTOM; }

int setup(SUNLinearSolver S, SUNMatrix A)
{
    Factors& f = factors(S);
    const double m00 = SM_ELEMENT_D(A, 0, 0), m01 = SM_ELEMENT_D(A, 0, 1);
    const double m10 = SM_ELEMENT_D(A, 1, 0), m11 = SM_ELEMENT_D(A, 1, 1);
    f.swapped = std::fabs(m10) > std::fabs(m00);
    const double a = f.swapped ? m10 : m00, b = f.swapped ? m11 : m01;
    const double c = f.swapped ? m00 : m10, e = f.swapped ? m01 : m11;
    if (a == 0.0)
        return SUNLS_LUFACT_FAIL;  // recoverable: CVODE tries a shorter step
    f.pivot = a;
    f.upper = b;
    f.multiplier = c / a;
    f.last = e - f.multiplier * b;
    if (f.last == 0.0 || !std::isfinite(f.last) || !std::isfinite(f.multiplier))
        return SUNLS_LUFACT_FAIL;
    return SUNLS_SUCCESS;
}

int solve(SUNLinearSolver S, SUNMatrix, N_Vector x, N_Vector b, sunrealtype)
{
    const Factors& f = factors(S);
    const sunrealtype* bd = NV_DATA_S(b);
    const double b0 = f.swapped ? bd[1] : bd[0], b1 = f.swapped ? bd[0] : bd[1];
    const double x1 = (b1 - f.multiplier * b0) / f.last;
    const double x0 = (b0 - f.upper * x1) / f.pivot;
    sunrealtype* xd = NV_DATA_S(x);
    xd[0] = x0;
    xd[1] = x1;
    return SUNLS_SUCCESS;
}

int free_solver(SUNLinearSolver S)
{
    delete static_cast<Factors*>(S->content);
    S->content = nullptr;
    SUNLinSolFreeEmpty(S);
    return SUNLS_SUCCESS;
}

// A solver of its own, or none when SUNDIALS cannot make one.
SUNLinearSolver make(SUNContext context)
{
    SUNLinearSolver S = SUNLinSolNewEmpty(context);
    if (S == nullptr)
        return nullptr;
    S->content = new (std::nothrow) Factors;
    if (S->content == nullptr) {
        SUNLinSolFreeEmpty(S);
        return nullptr;
    }
    S->ops->gettype = type;
    S->ops->getid = id;
    S->ops->setup = setup;
    S->ops->solve = solve;
    S->ops->free = free_solver;
    return S;
}

}  // namespace plane_solver

// CVODE reports its failures as return flags; its messages are not wanted.
void quiet(int /*error_code*/, const char* /*module*/, const char* /*function*/, char* /*message*/,
           void* /*user*/)
{
}

}  // namespace

double default_atol(const CellParams& p, double rtol)
{
    return 1e-3 * rtol * external_osmolarity(p).value();
}

std::string failure_name(int cvode_flag)
{
    std::string name = "cvode_failure";
    if (char* text = CVodeGetReturnFlagName(cvode_flag)) {
        const std::string flag = text;
        std::free(text);
        if (flag.rfind("CV_", 0) == 0) {
            name = "cvode_";
            for (const char c : flag.substr(3))
                name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return name;
}

struct Integrator::Memory {
    SUNContext context = nullptr;
    N_Vector y = nullptr;
    SUNMatrix matrix = nullptr;
    SUNLinearSolver solver = nullptr;
    void* cvode = nullptr;
    bool initialised = false;  // CVodeInit has run: later runs reinitialise
    Cell cell;

    ~Memory()
    {
        if (cvode != nullptr)
            CVodeFree(&cvode);
        if (solver != nullptr)
            SUNLinSolFree(solver);
        if (matrix != nullptr)
            SUNMatDestroy(matrix);
        if (y != nullptr)
            N_VDestroy(y);
        if (context != nullptr)
            SUNContext_Free(&context);
    }

    // The context, vector, matrix, solver and CVODE memory; CV_MEM_FAIL
    // when one of them cannot be made.
    int make()
    {
        if (context != nullptr)
            return CV_SUCCESS;
        if (SUNContext_Create(nullptr, &context) != 0) {
            context = nullptr;
            return CV_MEM_FAIL;
        }
        y = N_VNew_Serial(2, context);
        // The fused vector operations: one call where CVODE would otherwise
        // make one per vector (a few percent of a run of this size).
        if (y != nullptr && N_VEnableFusedOps_Serial(y, SUNTRUE) == 0)
            plane_vector::install(y);
        matrix = y != nullptr ? SUNDenseMatrix(2, 2, context) : nullptr;
        solver = matrix != nullptr ? plane_solver::make(context) : nullptr;
        cvode = solver != nullptr ? CVodeCreate(CV_BDF, context) : nullptr;
        if (cvode == nullptr)
            return CV_MEM_FAIL;
        return CVodeSetErrHandlerFn(cvode, quiet, nullptr);
    }

    // CVODE at (t0, y): initialised the first time, reinitialised after.
    int start(double t0)
    {
        if (initialised)
            return CVodeReInit(cvode, t0, y);
        int flag = CVodeInit(cvode, rhs, t0, y);
        if (flag == CV_SUCCESS)
            flag = CVodeSetLinearSolver(cvode, solver, matrix);
        if (flag == CV_SUCCESS)
            flag = CVodeSetJacFn(cvode, jacobian);
        if (flag == CV_SUCCESS)
            flag = CVodeSetUserData(cvode, &cell);
        if (flag == CV_SUCCESS)
            flag = CVodeWFtolerances(cvode, error_weights);
        if (flag == CV_SUCCESS)
            flag = CVodeRootInit(cvode, root_count, roots);
        int downwards[root_count] = {-1, -1, -1, -1};
        if (flag == CV_SUCCESS)
            flag = CVodeSetRootDirection(cvode, downwards);
        if (flag == CV_SUCCESS)
            flag = CVodeSetNoInactiveRootWarn(cvode);
        initialised = flag == CV_SUCCESS;
        return flag;
    }
};

Integrator::Integrator() : memory_(std::make_unique<Memory>()) {}
Integrator::~Integrator() = default;

namespace {

OdeResult failure(OdeResult r, int flag)
{
    r.ending = OdeEnding::solver_failure;
    r.cvode_flag = flag;
    return r;
}

// The flux tables and OSOR of a span's last state, from the smooth channel
// laws at its zero-current potential, as the steady state gives them.
void add_report(const CellParams& p, OdeResult& r)
{
    const CellState& s = r.state;
    PlanePoint point;
    if (evaluate_plane(p, z_plane_of(p, s.z.value()), s.na.value(), s.cl.value(), s.u.value(), point) !=
        PlaneStatus::ok)
        return;
    r.fluxes = plane_fluxes(p, point);
    r.osor = osor<double>(r.fluxes);
    r.report = true;
}

}  // namespace

OdeResult Integrator::run(const CellParams& p, const CellState& start, const OdeSpan& span,
                          const OdeSettings& settings, RowObserver* rows) noexcept
{
    OdeResult r = integrate(p, start, span, settings, rows);
    if (r.ending == OdeEnding::at_rest || r.ending == OdeEnding::span_end)
        add_report(p, r);
    return r;
}

OdeResult Integrator::integrate(const CellParams& p, const CellState& start, const OdeSpan& span,
                                const OdeSettings& settings, RowObserver* rows) noexcept
{
    Memory& m = *memory_;
    Cell& cell = m.cell;
    OdeResult r;
    r.state = start;

    try {
        cell.p = &p;
        cell.plane = z_plane_of(p, start.z.value());
        cell.swelling_limit = swelling_fraction * cell.plane.S;
        cell.until_rest = span.until_rest;
        cell.u_start = 0.0;
        cell.tightened = false;
        cell.last_u = 0.0;
        cell.last_sum = INFINITY;
        cell.recent_count = 0;
        cell.recent_next = 0;

        // The start row: the state as given, its own potential and rates.
        CellState& s = r.state;
        if (!cell.complete(s)) {
            r.ending = OdeEnding::no_potential;
            return r;
        }
        r.state_known = true;
        if (rows != nullptr)
            rows->row(s, 0);
        const double t0 = s.t.value();
        if (span.until_rest && passes_rest_test(s)) {
            r.ending = OdeEnding::at_rest;
            r.t_rest = t0;
            return r;
        }
        if (s.na <= low_sodium_limit) {
            r.ending = OdeEnding::low_sodium;
            return r;
        }
        if (!(span.duration > 0.0)) {
            r.ending = OdeEnding::span_end;
            return r;
        }
        const double t_end = t0 + span.duration;

        if (const int flag = m.make(); flag != CV_SUCCESS)
            return failure(r, flag);
        sunrealtype* y = N_VGetArrayPointer(m.y);
        y[0] = s.na.value();
        y[1] = s.cl.value();
        const double atol = settings.atol > 0.0 ? settings.atol : default_atol(p, settings.rtol);
        int flag = m.start(t0);
        cell.rtol = settings.rtol;
        cell.atol = atol;
        if (flag == CV_SUCCESS)
            flag = CVodeSetStopTime(m.cvode, t_end);
        if (flag == CV_SUCCESS)
            flag = CVodeSetMaxNumSteps(m.cvode, static_cast<long>(settings.max_steps));
        if (flag != CV_SUCCESS)
            return failure(r, flag);

        const auto count = [&] {
            long steps = 0, evaluations = 0;
            CVodeGetNumSteps(m.cvode, &steps);
            CVodeGetNumRhsEvals(m.cvode, &evaluations);
            r.steps = steps;
            r.rhs_evaluations = evaluations;
        };

        std::int64_t next_row = 1;
        for (;;) {
            double tout = t_end;
            if (settings.interval > 0.0)
                tout = std::fmin(t0 + static_cast<double>(next_row) * settings.interval, t_end);
            sunrealtype t = t0;
            flag = CVode(m.cvode, tout, m.y, &t, CV_NORMAL);
            count();
            if (flag < 0) {
                if (cell.faulted) {
                    r.ending = OdeEnding::fault;
                    r.fault = cell.fault;
                } else if (cell.no_potential) {
                    r.ending = OdeEnding::no_potential;
                } else {
                    r = failure(r, flag);
                }
                return r;
            }
            CellState next = s;
            if (!cell.state_at(t, y[0], y[1], next)) {
                r.ending = OdeEnding::no_potential;
                return r;
            }
            refresh_balance(p, next);
            s = next;
            if (flag == CV_ROOT_RETURN) {
                int found[root_count] = {};
                CVodeGetRootInfo(m.cvode, found);
                if (found[low_sodium_root] != 0)
                    r.ending = OdeEnding::low_sodium;
                else if (found[swelling_root] != 0)
                    r.ending = OdeEnding::swelling;
                else if (found[rest_root] != 0 && rest_confirmed(cell, s))
                    r.ending = OdeEnding::at_rest;
                else if (found[near_rest_root] != 0 && !cell.tightened) {
                    cell.tightened = true;
                    cell.rtol = std::fmax(settings.rtol * tail_tightening, std::fmin(settings.rtol, tightest_rtol));
                    cell.atol = atol * tail_tightening;
                    continue;
                }
                else
                    continue;  // a crossing the rest test does not confirm: on to the next
                if (r.ending == OdeEnding::at_rest)
                    r.t_rest = t;
                if (rows != nullptr)
                    rows->row(s, r.steps);
                return r;
            }
            if (rows != nullptr)
                rows->row(s, r.steps);
            if (flag == CV_TSTOP_RETURN || t >= t_end) {
                r.ending = OdeEnding::span_end;
                return r;
            }
            ++next_row;
        }
    } catch (const Fault& f) {
        r.ending = OdeEnding::fault;
        r.fault = f;
        r.state_known = false;
    } catch (...) {
        r.ending = OdeEnding::fault;
        r.fault = Fault{fault_invalid_operation, current_fault_place()};
        r.state_known = false;
    }
    return r;
}

OdeResult simulate(const CellParams& p, const OdeSpan& span, const OdeSettings& settings, Integrator& integrator,
                   RowObserver* rows) noexcept
{
    CellState s{};
    try {
        s = make_initial_state(p);
    } catch (const Fault& f) {
        OdeResult r;
        r.ending = OdeEnding::fault;
        r.fault = f;
        return r;
    }
    if (!state_is_valid(s)) {
        OdeResult r;
        r.ending = OdeEnding::bad_initial_data;
        r.state = s;
        return r;
    }
    return integrator.run(p, s, span, settings, rows);
}

OdeResult continue_run(const CellParams& before, const CellParams& after, const CellState& state,
                       const OdeSpan& span, const OdeSettings& settings, Integrator& integrator,
                       RowObserver* rows) noexcept
{
    CellState s = state;
    try {
        apply_boundary_law(before, after, s);
    } catch (const Fault& f) {
        OdeResult r;
        r.ending = OdeEnding::fault;
        r.fault = f;
        return r;
    }
    return integrator.run(after, s, span, settings, rows);
}

}  // namespace cellsim::ode
