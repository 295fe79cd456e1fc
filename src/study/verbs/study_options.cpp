/*
 * Puts the options that name a study on a command and turns the parsed values into a Study. Either
 * a study file is loaded, or the quick form builds a study from a base file, the axes and the
 * output settings collected here. An option left out keeps a marker value in StudyOptions (an
 * empty string, -1, 0 or false), and load_named_study reads the markers both to refuse a mix of
 * the two forms and to leave the defaults of OutputOptions alone. The checks set at registration
 * therefore have to keep the numeric markers out of reach of the user's input.
 */
#include "study/verbs/study_options.hpp"

#include <cstdlib>
#include <limits>

#include "study/reading/input_error.hpp"
#include "study/verbs/whole_number.hpp"

namespace cellsim::study {

void add_study_options(CLI::App& verb, StudyOptions& o)
{
    verb.add_option("STUDY", o.study, "the study file (TOML); or the quick form with --base and --vary");
    verb.add_option("--base", o.base, "quick form: the parameter file the runs vary");
    // expected(1) gives each --vary a single value, so a word after it is not swallowed as another
    // axis; take_all gathers the repeats.
    verb.add_option("--vary", o.varies,
                    "quick form: one axis, name=from:to:count[:log] or name=v1,v2,...; repeat for more axes")
        ->expected(1)
        ->take_all();
    verb.add_option("--keep", o.keep, "quick form: none (default) or res")->check(CLI::IsMember({"none", "res"}));
    // The range starts at 0, so -1 in o.every can only mean that the option was not given.
    verb.add_option("--every", o.every, "quick form: time-course rows every N steps (0: the table's rows)")
        ->check(whole_number(0, std::numeric_limits<std::int64_t>::max()));
    verb.add_flag("--no-timecourse", o.no_timecourse, "quick form: write summary.csv alone, no timecourse.csv");
    verb.add_option("--method", o.method,
                    "quick form: euler (default: the program's steps), steady (solved) or cvode (integrated by "
                    "SUNDIALS CVODE with error control)")
        ->check(CLI::IsMember({"euler", "steady", "cvode"}));
    verb.add_option("--rtol", o.rtol, "quick form: with --method cvode, the relative tolerance (default 1e-8)")
        ->check([](const std::string& text) -> std::string {
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            // Trailing text fails, as in 1e-8x, and the negated range test also turns away NaN,
            // for which both comparisons are false.
            if (end == text.c_str() || *end != '\0' || !(v >= min_rtol && v <= max_rtol))
                return text + " is not a number from 1e-14 to 0.01";
            return {};
        });
    verb.add_option("--atol", o.atol,
                    "quick form: with --method cvode, the absolute tolerance (default 1e-3 rtol times the medium's "
                    "osmolarity)")
        ->check(CLI::PositiveNumber);
    verb.add_option("--interval", o.interval,
                    "quick form: time-course rows every T of model time (the Euler steps: every round(T/0.1) steps)")
        ->check(CLI::PositiveNumber);
    verb.add_option("--until", o.until,
                    "quick form: rest (default: steps until the rest test passes, at most t_max) or rows "
                    "(the program's ten blocks of hp steps)")
        ->check(CLI::IsMember({"rest", "rows"}));
    verb.add_option("--t_max,--t-max", o.t_max,
                    "quick form: with --until rest, the model time at which a run stops unrested (default 20000)")
        ->check(CLI::Range(0.05, 9.0e14));
}

Study load_named_study(const StudyOptions& o, std::string_view verb)
{
    // Equal emptiness means that both or neither were given; the study argument then tells which
    // of the two messages applies.
    if (o.study.empty() == o.base.empty())
        fail(std::string(verb) + (o.study.empty() ? ": give a study file, or --base data.txt with --vary"
                                                  : ": --base is for the quick form; the study file names its base"));
    if (!o.study.empty() && !o.varies.empty())
        fail("--vary is for the quick form; put the axes in the study file");
    // The test is >= 0 rather than > 0, so that an explicit --every 0 counts as given.
    if (!o.study.empty() && (!o.keep.empty() || o.every >= 0 || o.no_timecourse))
        fail(std::string(!o.keep.empty() ? "--keep" : o.every >= 0 ? "--every" : "--no-timecourse") +
             " is for the quick form; set it under [output] in the study file");
    // The message names the first option given in the order tested: with --until and --rtol both
    // set, it names --until.
    if (!o.study.empty() && (!o.method.empty() || !o.until.empty() || o.t_max > 0.0 || o.rtol > 0.0 || o.atol > 0.0))
        fail(std::string(!o.method.empty()  ? "--method"
                         : !o.until.empty() ? "--until"
                         : o.t_max > 0.0    ? "--t_max"
                         : o.rtol > 0.0     ? "--rtol"
                                            : "--atol") +
             " is for the quick form; set it under [run] in the study file");
    if (!o.study.empty() && o.interval > 0.0)
        fail("--interval is for the quick form; set it under [output] in the study file");

    // Only the quick form uses these settings; a study file is loaded without them, which is why
    // the tests above refuse them beside it.
    OutputOptions output;
    output.keep_res = o.keep == "res";
    output.every = o.every < 0 ? 0 : o.every;
    output.timecourse = !o.no_timecourse;
    if (!o.method.empty())
        output.method = *parse_method(o.method);  // CLI11 has checked the name
    if (!o.until.empty())
        output.until = *parse_until(o.until);
    // Zero marks an option left out, so the default in OutputOptions stands; the same goes for the
    // three below.
    if (o.t_max > 0.0)
        output.t_max = o.t_max;
    if (o.rtol > 0.0)
        output.rtol = o.rtol;
    if (o.atol > 0.0)
        output.atol = o.atol;
    if (o.interval > 0.0)
        output.interval = o.interval;
    return o.study.empty() ? quick_study(o.base, o.varies, output) : load_study_file(o.study);
}

}  // namespace cellsim::study
