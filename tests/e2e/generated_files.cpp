#include "e2e/generated_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <thread>
#include <utility>

#include "support/result_text.hpp"

namespace cellsim::e2e {

const char* name_of(Ending e)
{
    switch (e) {
    case Ending::settled: return "settled";
    case Ending::ten_rows: return "ten rows";
    case Ending::no_steps: return "hp <= 0";
    case Ending::low_sodium: return "low sodium";
    case Ending::range_at_start: return "range not found at start";
    case Ending::range_later: return "range not found later";
    case Ending::bad_initial_data: return "bad initial data";
    case Ending::invalid_number: return "fault 106";
    case Ending::division_by_zero: return "fault 200";
    case Ending::overflow: return "fault 205";
    case Ending::invalid_operation: return "fault 207";
    case Ending::other: return "other";
    }
    return "?";
}

namespace {

const std::string& header_line = testing::table_titles;
const std::string report_start = "\r\n*         na0      k0  cl0       B0   kv  beta  gamma  z    A/V   hp \r\n";

// Shortest forms, long ones and exponents of either case: the program reads
// them all, and both builds read the same file.
std::string number_text(double v, Random& random)
{
    char text[64];
    const int digits = random.chance(0.8) ? 6 : 17;
    std::snprintf(text, sizeof text, random.chance(0.5) ? "%.*g" : "%.*G", digits, v);
    return text;
}

}  // namespace

int table_rows(const std::string& res)
{
    if (res.compare(0, header_line.size(), header_line) != 0)
        return 0;
    int rows = 0;
    std::size_t from = header_line.size() + 2;
    for (std::size_t at; (at = res.find("\r\n", from)) != std::string::npos; from = at + 2) {
        const std::string line = res.substr(from, at - from);
        if (line.empty() || line.rfind("LOW SODIUM", 0) == 0 || line.rfind("RANGE NOT FOUND", 0) == 0)
            break;
        ++rows;
    }
    return rows;
}

Ending ending_of(const ProgramRun& run, int hp)
{
    if (run.res_kind != FileKind::file || !run.errors.empty())
        return Ending::other;
    if (run.status != 0) {
        const std::string expected_start = "Runtime error " + std::to_string(1000 + run.status).substr(1) + " at ";
        if (run.console.rfind(expected_start, 0) != 0)
            return Ending::other;
        switch (run.status) {
        case 106: return Ending::invalid_number;
        case 200: return Ending::division_by_zero;
        case 205: return Ending::overflow;
        case 207: return Ending::invalid_operation;
        default: return Ending::other;
        }
    }
    if (!run.console.empty())
        return Ending::other;
    if (run.res == "BAD INITIAL DATA\r\n")
        return Ending::bad_initial_data;
    if (run.res.rfind("RANGE NOT FOUND\r\n", 0) == 0)
        return Ending::range_at_start;
    if (run.res.find("\r\nRANGE NOT FOUND\r\n") != std::string::npos)
        return Ending::range_later;
    if (run.res.find("\r\nLOW SODIUM  t=") != std::string::npos)
        return Ending::low_sodium;
    if (run.res.find(report_start) == std::string::npos)
        return Ending::other;
    if (hp <= 0)
        return Ending::no_steps;
    return table_rows(run.res) == 11 ? Ending::ten_rows : Ending::settled;
}

std::string file_text(const CellFile& f, Random& random)
{
    std::string numbers;
    for (int i = 0; i < 16; ++i) {
        numbers += !f.bad_token.empty() && i == f.bad_index ? f.bad_token : number_text(f.x[static_cast<std::size_t>(i)], random);
        numbers += random.chance(0.1) ? "\r\n" : " ";  // the numbers may be spread over lines
    }
    return data_file(numbers + f.hp_token);
}

CellFile generate(Random& random)
{
    CellFile f;
    auto& x = f.x;
    const auto jitter = [&](double base, double spread) { return base * random.log_uniform(-spread, spread); };
    x[na0] = jitter(140, 0.15), x[k0] = jitter(5, 0.3), x[cl0] = jitter(120, 0.15), x[B0] = jitter(20, 0.5);
    x[kv] = random.chance(0.7) ? 1.0 : jitter(1, 0.15);
    x[na_init] = jitter(10, 0.4), x[k_init] = jitter(140, 0.1), x[cl_init] = jitter(40, 0.3);

    // Fast kinetics and long blocks let the cell settle within ten rows, often
    // down to rates of rounding noise, whose printed signs then show any
    // difference in the last bits of the potential.
    const bool fast = random.chance(0.5);
    const double scale = fast ? random.log_uniform(0.6, 1.7) : random.log_uniform(-1.5, 0.6);
    x[beta] = scale * jitter(0.5, 0.5);
    x[gamma] = jitter(1.5, 0.15);
    x[pna] = scale * jitter(0.01, 0.5);
    x[pk] = scale * jitter(0.2, 0.5);
    x[pcl] = scale * jitter(0.1, 0.5);
    x[inc] = random.chance(0.3) ? scale * jitter(1e-5, 1) : 0.0;
    x[ikc] = random.chance(0.3) ? scale * jitter(1e-5, 1) : 0.0;
    x[inkcc] = random.chance(0.3) ? scale * jitter(1e-8, 1) : 0.0;
    f.hp = fast ? 20 + random.pick(21) : 1 + random.pick(40);

    // A medium lacking one ion, or two, replaced by impermeant solute.
    for (int n = random.chance(0.25) ? 1 + random.chance(0.2) : 0; n > 0; --n) {
        const auto ion = static_cast<std::size_t>(random.pick(3));
        x[B0] += x[ion];
        x[ion] = 0.0;
    }
    switch (random.pick(16)) {
    case 0:  // little sodium inside, a strong pump, or no sodium outside
        x[na_init] = random.log_uniform(-1, 0.5);
        x[beta] = random.log_uniform(-1, 0.7);
        if (random.chance(0.3))
            x[na0] = 0.0;
        break;
    case 1:  // a potential below the window: no K outside but a trace, K channels dominant
        x[k0] = random.log_uniform(-6, -3);
        x[pk] = random.log_uniform(-1, 1);
        x[pna] = x[pna] * 1e-3, x[pcl] = 0.0, x[beta] = x[beta] * 1e-3;
        break;
    case 2:  // a residual of one sign over the whole window
        x[static_cast<std::size_t>(pna + random.pick(3))] = -random.log_uniform(-1, 1);
        break;
    case 3:  // inadmissible: positive z, too much inside, nothing inside or a negative amount
        switch (random.pick(4)) {
        case 0: x[cl_init] = x[na_init] + x[k_init] + random.uniform(1, 50); break;
        case 1: x[kv] = random.uniform(2.5, 10); break;
        case 2: x[kv] = 0.0; break;
        default: x[static_cast<std::size_t>(na_init + random.pick(3))] *= -1.0; break;
        }
        break;
    case 4:  // a zero, a unit or a negative pump ratio
        x[gamma] = std::array{0.0, 1.0, -1.5}[static_cast<std::size_t>(random.pick(3))];
        break;
    case 5:  // coefficients near the largest value a file may hold: the state runs away
        for (int n = 1 + random.pick(3); n > 0; --n)
            x[static_cast<std::size_t>(beta + random.pick(8))] = random.log_uniform(20, 38.2);
        break;
    case 6:  // K-Cl cotransport so fast that a step overshoots and drives cl or k below 0
        x[ikc] = random.log_uniform(-0.8, 0);
        f.hp = random.chance(0.8) ? 1 : 2;
        break;
    case 7: {  // no impermeant solute inside: A/V = 0 exactly
        x = {140, 5, 120, 0, 1, 10, 140, 40, x[beta], x[gamma], x[pna], x[pk], x[pcl], x[inc], x[ikc], x[inkcc]};
        x[B0] = -75.0;  // 140 + 5 + 120 - 75 = 10 + 140 + 40
        break;
    }
    case 8: {  // hp of 0 or below, also through the 16-bit wrap of the file's integer
        static const char* const tokens[] = {"0", "-1", "-40", "65536", "32768", "$FFFF", "-32768"};
        static const int values[] = {0, -1, -40, 0, -32768, -1, -32768};
        const int i = random.pick(7);
        f.hp_token = tokens[i];
        f.hp = values[i];
        return f;
    }
    case 9: {  // an invalid number: too large, or malformed
        static const char* const tokens[] = {"2E38", "1,5", "0.5x", "1E64"};
        f.bad_token = tokens[random.pick(4)];
        f.bad_index = random.pick(16);
        break;
    }
    case 10:
    case 11:  // huge amounts inside, and K-Cl cotransport: the state runs away
        x[B0] = random.log_uniform(25, 38.2);
        x[kv] = x[B0] / 300 * random.uniform(0.3, 1);
        x[beta] = jitter(0.5, 0.3), x[pna] = jitter(0.01, 0.3), x[pk] = jitter(0.2, 0.3), x[pcl] = jitter(0.1, 0.3);
        x[inc] = x[inkcc] = 0.0;
        x[ikc] = random.log_uniform(-12, -2);
        break;
    case 12:
    case 13: {
        // All amounts scaled up and fast kinetics: the cell comes to rest at
        // rates of rounding noise large enough to be printed, so that a
        // difference in the last bits of the potential shows in res.txt.
        const double amount = random.log_uniform(6, 10);
        for (const Field i : {na0, k0, cl0, B0, kv})
            x[static_cast<std::size_t>(i)] *= amount;
        const double fast_scale = random.log_uniform(0.6, 1.5);
        x[beta] = fast_scale * jitter(0.5, 0.2), x[pna] = fast_scale * jitter(0.01, 0.2);
        x[pk] = fast_scale * jitter(0.2, 0.2), x[pcl] = fast_scale * jitter(0.1, 0.2);
        f.hp = 10 + random.pick(31);
        break;
    }
    default:
        break;
    }
    // hp also as a value wrapped from 2^16 up, or in hexadecimal.
    f.hp_token = std::to_string(f.hp);
    if (random.chance(0.05))
        f.hp_token = std::to_string(65536 + f.hp);
    else if (random.chance(0.05)) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "$%X", static_cast<unsigned>(f.hp));
        f.hp_token = hex;
    }
    return f;
}

GeneratedFiles generated_files()
{
    constexpr int file_count = 400;
    Random random(20261222);
    GeneratedFiles g;
    for (int n = 0; n < file_count; ++n) {
        g.cells.push_back(generate(random));
        g.files.push_back(file_text(g.cells.back(), random));
    }
    return g;
}

namespace {

// The n-th point of the scan's grid: -5.5 and n additions of 0.013.
double grid_point(int n)
{
    double x = -5.5;
    for (int i = 0; i < n; ++i)
        x = x + 0.013;
    return x;
}

// A cell with K channels alone and no pump, so that the residual is
// k exp(u) - k0 with k = 1: its root is exactly where exp(u) = k0.
std::string root_at(double k0)
{
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "1 %.17g 1 10 1 1 1 1 0 1.5 0 1 0 0 0 0 5", k0);
    return numbers;
}

}  // namespace

std::vector<FixedCase> fixed_cases()
{
    return {
        // u stays near +0.001: the bracket holds 0, so every solve runs all ten
        // refinements in full (the shortcut cannot be proved safe).
        {"potential next to zero", "100 100 0 100 1 100.4 99.4 1 0 1 0.1 0.1 0 0 0 0 5", Ending::ten_rows, ""},
        // 1 / gamma divides by zero in the terms the fast solve computes first.
        {"zero pump ratio", "140 5 120 20 1 10 140 40 0.5 0 0.01 0.2 0.1 0 0 0 5", Ending::division_by_zero,
         "Runtime error 200 at 0004:0001.\r\n"},
        // Huge amounts grow by K-Cl cotransport until the product of two
        // residuals of the scan overflows.
        {"scan product overflows",
         "140 5 120 3.28221e+25 4.33983e+22 10 140 40 0.5 1.5 0.01 0.2 0.1 0 1.71845e-12 0 31", Ending::overflow,
         "Runtime error 205 at 0004:0002.\r\n"},
        // A trace of K outside and K channels alone: the residual is positive
        // over the whole window, and the scan runs to its end.
        {"no sign change in the window", "140 0.0001 120 20 1 10 140 40 0 1.5 0.00001 1 0 0 0 0 5",
         Ending::range_at_start, ""},
        // The residual is exactly 0 at a grid point and of opposite signs on
        // either side: both intervals have a zero product, neither is taken,
        // and no other sign change follows.
        {"root on a grid point", root_at(std::exp(grid_point(270))), Ending::range_at_start, ""},
        // The only sign change lies in the interval that reaches 0.2, which
        // is never taken...
        {"root in the interval reaching the limit", root_at(std::exp(0.2)), Ending::range_at_start, ""},
        // ...while the interval just below it is.
        {"root in the last interval below the limit", root_at(std::exp(0.19)), Ending::settled, ""},
        // K-Cl cotransport overshoots in the first step and cl goes below 0;
        // the next solve finds no sign change.
        {"sign change lost in the time course", "140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0.2 0 3",
         Ending::range_later, ""},
        // The same with a row after every step: the row shows cl < 0 and stops
        // at the logarithm of cl0 / cl, its earlier fields in res.txt.
        {"row of a negative cl", "140 5 120 20 1 10 140 40 0.5 1.5 0.01 0.2 0.1 0 0.2 0 1",
         Ending::invalid_operation, "Runtime error 207 at 0012:0001.\r\n"},
    };
}

std::vector<RunPair> run_both(const std::vector<std::string>& files, const std::string& binary,
                              const std::string& reference_binary)
{
    std::vector<RunPair> runs(files.size());
    std::atomic<std::size_t> next{0};
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            for (std::size_t i; (i = next++) < files.size();) {
                for (auto [path, run] : {std::pair{&binary, &runs[i].run}, std::pair{&reference_binary, &runs[i].reference}}) {
                    try {
                        *run = run_cellsim(files[i], *path);
                    } catch (const std::exception& e) {  // reported by the comparison, not lost in a thread
                        run->errors = std::string("harness: ") + e.what();
                    }
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    return runs;
}

void expect_same(const RunPair& both, const std::string& what)
{
    EXPECT_EQ(both.run.status, both.reference.status) << what;
    EXPECT_EQ(both.run.console, both.reference.console) << what;
    EXPECT_EQ(kind_name(both.run.res_kind), std::string(kind_name(both.reference.res_kind))) << what;
    EXPECT_EQ(both.run.res, both.reference.res) << what;
    EXPECT_EQ(both.run.errors, "") << what;
    EXPECT_EQ(both.reference.errors, "") << what;
}

}  // namespace cellsim::e2e
