/*
 * Builds a Study, the base parameters and a plan of runs, from a TOML study file or from --vary
 * options. load_study_file fingerprints and parses the file, refuses unknown top-level keys, then
 * reads base, output, run and stages, and last the design table or the axes. quick_study takes its
 * output options ready-made and turns each --vary into one axis. Both pass the options through
 * check_run_options, which refuses combinations the chosen method cannot serve. Faults throw an
 * InputError, which load_study_file places at the key concerned where it can.
 */
#include "study/reading/study_file.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include <toml++/toml.h>

#include "study/reading/design.hpp"
#include "study/reading/input_error.hpp"
#include "study/parameters.hpp"
#include "study/reading/bounded_read.hpp"
#include "study/reading/stage_file.hpp"
#include "study/reading/ranges.hpp"
#include "study/reading/toml_file.hpp"
#include "study/reading/values.hpp"

namespace cellsim::study {

namespace {

// ---------------------------------------------------------------------------
// Study file

constexpr std::string_view top_keys[] = {"base", "axis", "design", "output", "stage", "run"};
constexpr std::string_view run_keys[] = {"method", "until", "t_max", "rtol", "atol"};
constexpr std::string_view output_keys[] = {"keep", "every", "timecourse", "interval"};

template <std::size_t N>
bool is_one_of(std::string_view key, const std::string_view (&keys)[N])
{
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// A number of the file as a value of the parameter: hp takes integers only.
double toml_value(const TomlFile& f, std::size_t param, const toml::node& node, std::string_view what)
{
    const std::string name(param_names[param]);
    if (const auto v = toml_number(node))
        return checked_value(param, *v, f.prefix(node.source()));
    f.fail_at(node.source(), name + ": " + std::string(what) + " must be a number");
}

// Accepts three forms: a table is a range, an array a list, and a lone number a list of one, so pk
// = 0.4 means the same as pk = [0.4].
Values toml_values(const TomlFile& f, std::size_t param, const toml::node& node)
{
    const std::string name(param_names[param]);
    if (const auto* t = node.as_table())
        return Values{read_toml_range(f, param, *t, RangeForm::axis)};
    std::vector<double> list;
    if (const auto* a = node.as_array()) {
        // An empty array would otherwise pass the loop unnoticed and give a parameter with no
        // values.
        if (a->empty())
            f.fail_at(node.source(), name + ": an empty list");
        for (const toml::node& v : *a)
            list.push_back(toml_value(f, param, v, "a value of the list"));
        return Values{std::move(list)};
    }
    if (node.is_number()) {
        list.push_back(toml_value(f, param, node, "the value"));
        return Values{std::move(list)};
    }
    f.fail_at(node.source(),
              name + ": expected a list of numbers, a number or a range { from, to, count, scale }");
}

// The keys of one table form one axis and move together, so they need equally many values. A
// parameter may vary only once in the whole study, hence the record kept across the tables.
std::vector<Axis> toml_axes(const TomlFile& f, const toml::node& node)
{
    const auto* array = node.as_array();
    if (!array || !array->is_array_of_tables())
        f.fail_at(node.source(), "axis must be tables: one [[axis]] per axis");
    std::vector<Axis> axes;
    // Axes are numbered from 1, so an axis number of 0 marks a parameter not met yet.
    std::vector<std::pair<std::size_t, std::size_t>> seen(param_count, {0, 0});  // axis number, line
    std::size_t number = 0;
    for (const toml::node& item : *array) {
        ++number;
        const toml::table& t = *item.as_table();
        // The table keeps its keys sorted; go through them in the file's order.
        const auto keys = keys_in_file_order(t);
        // Past this test the axis gets at least one entry, since the loop below either adds one
        // for each key or throws.
        if (keys.empty())
            f.fail_at(t.source(), "axis " + std::to_string(number) + " names no parameter");
        Axis axis;
        // The key that set the axis's length, kept for the message below; it is not null once the
        // axis has an entry.
        const toml::key* first = nullptr;
        for (const auto& [key, value] : keys) {
            const auto param = param_index(key->str());
            if (!param)
                f.fail_at(key->source(),
                          unknown_name_message("parameter", key->str(), nearest_name(key->str(), param_names)));
            if (seen[*param].first != 0)
                f.fail_at(key->source(), std::string(key->str()) + " already varies in axis " +
                                             std::to_string(seen[*param].first) + " (line " +
                                             std::to_string(seen[*param].second) + ")");
            seen[*param] = {number, key->source().begin.line};
            AxisEntry entry{*param, toml_values(f, *param, *value)};
            // The first entry sets the length and the others must match it: pk = [0.1, 0.2, 0.3]
            // followed by beta = [1, 2] fails at beta, with 2 values against 3. The length is
            // asked for only when there is an entry to give it.
            if (!axis.entries.empty() && entry.values.size() != axis.length())
                f.fail_at(key->source(), "axis " + std::to_string(number) + ": " + std::string(key->str()) + " has " +
                                             std::to_string(entry.values.size()) + " values but " + std::string(first->str()) +
                                             " has " + std::to_string(axis.length()) +
                                             " (the parameters of one axis move together)");
            if (axis.entries.empty())
                first = key;
            axis.entries.push_back(std::move(entry));
        }
        axes.push_back(std::move(axis));
    }
    return axes;
}

OutputOptions toml_output(const TomlFile& f, const toml::node& node)
{
    const auto* t = node.as_table();
    if (!t)
        f.fail_at(node.source(), "output must be a table: [output]");
    // A key that is absent leaves the default of OutputOptions. Each option is judged alone here;
    // whether they fit together is left to check_run_options.
    OutputOptions o;
    for (const auto& [key, value] : *t) {
        if (!is_one_of(key.str(), output_keys))
            f.fail_at(key.source(), unknown_name_message("output key", key.str(), nearest_name(key.str(), output_keys)));
    }
    if (const toml::node* keep = t->get("keep")) {
        const auto* s = keep->as_string();
        if (!s || (s->get() != "none" && s->get() != "res"))
            f.fail_at(keep->source(), "keep must be \"none\" or \"res\"");
        o.keep_res = s->get() == "res";
    }
    if (const toml::node* every = t->get("every")) {
        const auto* i = every->as_integer();
        if (!i || i->get() < 0)
            f.fail_at(every->source(), "every must be an integer of 0 or more (0: the table's rows)");
        o.every = i->get();
    }
    if (const toml::node* interval = t->get("interval")) {
        const std::optional<double> v = toml_number(*interval);
        // NaN fails the negated comparison and infinity the finite test, so both are refused along
        // with zero and negative numbers.
        if (!v || !(*v > 0.0) || !std::isfinite(*v))
            f.fail_at(interval->source(), "interval must be a positive model time (time-course rows every interval)");
        o.interval = *v;
    }
    if (const toml::node* course = t->get("timecourse")) {
        const auto* b = course->as_boolean();
        if (!b)
            f.fail_at(course->source(), "timecourse must be true or false (false: summary.csv alone)");
        o.timecourse = b->get();
    }
    return o;
}

// [run]: method, until, t_max, rtol and atol, into o.
void toml_run(const TomlFile& f, const toml::node& node, OutputOptions& o)
{
    // Writes into the options that toml_output may have filled already, and touches only the
    // fields whose keys are present.
    const auto* t = node.as_table();
    if (!t)
        f.fail_at(node.source(), "run must be a table: [run]");
    for (const auto& [key, value] : *t) {
        if (!is_one_of(key.str(), run_keys))
            f.fail_at(key.source(), unknown_name_message("run key", key.str(), nearest_name(key.str(), run_keys)));
    }
    if (const toml::node* method = t->get("method")) {
        const auto* s = method->as_string();
        // A value that is no text gives no method either, so a wrong type and an unknown word
        // share one message.
        const auto m = s ? parse_method(s->get()) : std::nullopt;
        if (!m)
            f.fail_at(method->source(), "method must be \"euler\", \"steady\" or \"cvode\"");
        o.method = *m;
    }
    if (const toml::node* until = t->get("until")) {
        const auto* s = until->as_string();
        const auto u = s ? parse_until(s->get()) : std::nullopt;
        if (!u)
            f.fail_at(until->source(), "until must be \"rest\" or \"rows\"");
        o.until = *u;
    }
    if (const toml::node* rtol = t->get("rtol")) {
        const std::optional<double> v = toml_number(*rtol);
        // The range is tested inside a negation so that NaN, which satisfies neither bound, is
        // refused.
        if (!v || !(*v >= min_rtol && *v <= max_rtol))
            f.fail_at(rtol->source(), "rtol must be a number from 1e-14 to 0.01");
        o.rtol = *v;
    }
    if (const toml::node* atol = t->get("atol")) {
        const std::optional<double> v = toml_number(*atol);
        if (!v || !(*v > 0.0) || !std::isfinite(*v))
            f.fail_at(atol->source(), "atol must be a positive number (its default is 1e-3 rtol times the medium's "
                                      "osmolarity)");
        o.atol = *v;
    }
    if (const toml::node* t_max = t->get("t_max")) {
        // A value that is no number becomes NAN, so one test covers it and a time too short or too
        // long. This counts on steps_of_duration giving no count of 1 or more for NAN.
        const double v = toml_number(*t_max).value_or(NAN);
        if (!steps_of_duration(v) || *steps_of_duration(v) < 1)
            f.fail_at(t_max->source(), "t_max must be a model time of at least 0.05 (one step of 0.1)");
        o.t_max = v;
    }
}

// Paths in a study file are relative to its folder, not to the working directory: with the file
// studies/a.toml, base = "data.txt" means studies/data.txt. An absolute path stays as it is.
std::string joined(const std::filesystem::path& folder, const std::string& path)
{
    const std::filesystem::path p(path);
    if (p.is_absolute() || folder.empty())
        return p.string();
    return (folder / p).string();
}

}  // namespace

Study load_study_file(const std::string& shown)
{
    Study study;
    study.study_file.shown = shown;
    study.study_file.bytes = read_small_input(shown, shown, "a study file");
    study.study_file.size = study.study_file.bytes.size();
    // Hash and size are taken from the very bytes parsed below, not from a second reading, so they
    // describe what the study was built from.
    Fnv1a hash;
    hash.add(study.study_file.bytes);
    study.study_file.fnv1a64 = hash.hex();
    const TomlFile f{shown};

    const toml::table doc = f.parse(study.study_file.bytes);

    // Comes before the base or a design is opened, so a misspelt key is reported first. A
    // parameter at the top level is a likely slip and gets advice on where it belongs.
    for (const auto& [key, value] : doc) {
        if (!is_one_of(key.str(), top_keys)) {
            if (param_index(key.str()))
                f.fail_at(key.source(), "parameter " + std::string(key.str()) +
                                            " outside an axis: put it under [[axis]] (or set it in the base file)");
            f.fail_at(key.source(), unknown_name_message("key", key.str(), nearest_name(key.str(), top_keys)));
        }
    }
    const std::filesystem::path folder = std::filesystem::path(shown).parent_path();

    const toml::node* base = doc.get("base");
    // A key that is absent has no position of its own, so the error points at the start of the
    // file.
    if (!base)
        study::fail_at(shown, 1, 1, "the study needs base = \"data.txt\" (the parameter file the runs vary)");
    if (!base->is_string())
        f.fail_at(base->source(), "base must be a path in quotes");
    study.base = read_base_file(joined(folder, base->as_string()->get()), joined(folder, base->as_string()->get()));

    // Must come before run: toml_output returns a whole new OutputOptions, and assigning it later
    // would wipe what toml_run had set.
    if (const toml::node* output = doc.get("output"))
        study.output = toml_output(f, *output);
    if (const toml::node* run = doc.get("run"))
        toml_run(f, *run, study.output);

    if (const toml::node* stage = doc.get("stage")) {
        study.stages = read_stages(shown, *stage);
        // The lookup of keep counts on keep_res being true only when the file asks for it;
        // otherwise there would be no node to point at.
        if (study.output.keep_res)
            f.fail_at(doc["output"]["keep"].node()->source(),
                      "keep = \"res\" cannot be used with stages: a later stage starts from a carried-over state "
                      "that no data.txt expresses");
    }
    // check_run_options knows nothing of the file, so its message is caught and thrown again with
    // a position.
    try {
        check_run_options(study.output, study.stages);
    } catch (const InputError& e) {
        // At the key that asks for what cannot be had.
        const toml::node* at = study.output.keep_res ? doc["output"]["keep"].node() : nullptr;
        if (study.output.method != Method::euler)
            at = doc["run"]["method"].node();
        if (study.output.every > 0 && study.output.interval > 0.0)
            at = doc["output"]["interval"].node();
        if (at == nullptr)
            throw;
        f.fail_at(at->source(), e.what());
    }

    const toml::node* axis = doc.get("axis");
    const toml::node* design = doc.get("design");
    if (axis && design)
        f.fail_at(design->source(), "design replaces the axes: give one or the other");
    // A design brings its own rows, so this branch returns before the axes and the grid size are
    // looked at.
    if (design) {
        if (!design->is_string())
            f.fail_at(design->source(), "design must be a path in quotes");
        study.design_file.shown = joined(folder, design->as_string()->get());
        DesignFile table = read_design_file(study.design_file.shown, study.design_file.shown);
        study.design_file.size = table.size;
        study.design_file.fnv1a64 = table.fnv1a64;
        study.plan = Plan(study.base.params, std::move(table.design));
        return study;
    }
    std::vector<Axis> axes;
    if (axis)
        axes = toml_axes(f, *axis);
    // Without an axis key the list is empty and axis is null, so this line relies on grid_size
    // accepting an empty list.
    if (!Plan::grid_size(axes))
        f.fail_at(axis->source(), "more than 2^63 runs");
    study.plan = Plan(study.base.params, std::move(axes));
    return study;
}

// ---------------------------------------------------------------------------
// Quick form

Axis parse_vary(std::string_view text)
{
    // Starts each message with the option as typed, since a command line has no line or column to
    // name.
    const std::string where = "--vary " + std::string(text) + ": ";
    const auto eq = text.find('=');
    if (eq == std::string_view::npos)
        fail(where + "expected name=from:to:count[:log] or name=v1,v2,...");
    const std::string_view name = trim_blanks(text.substr(0, eq));
    const auto param = param_index(name);
    if (!param)
        fail(where + unknown_name_message("parameter", name, nearest_name(name, param_names)));
    const std::string_view rest = text.substr(eq + 1);

    // Parses one number and, for hp, checks that it is an admissible integer. Other limits of the
    // parameter are left to checked_value for a list and to check_range for a range.
    const auto number = [&](std::string_view t, std::string_view what) {
        const auto v = parse_number(t);
        if (!v)
            fail(where + std::string(what) + " \"" + std::string(trim_blanks(t)) + "\" is not a number");
        if (*param == hp_index && !admissible_hp(*v))
            fail(where + "hp must be an integer of -32768..32767, not " + std::string(trim_blanks(t)));
        return *v;
    };

    Axis axis;
    // A colon anywhere after the equals sign makes it a range; without one the text is a list.
    if (rest.find(':') != std::string_view::npos) {
        std::vector<std::string_view> parts;
        for (std::size_t start = 0;;) {
            const auto colon = rest.find(':', start);
            // At the last part colon is npos and the length far too large; substr cuts it to what
            // is left. 0.1:0.8:5:log gives four parts.
            parts.push_back(rest.substr(start, colon - start));
            if (colon == std::string_view::npos)
                break;
            start = colon + 1;
        }
        if (parts.size() < 3 || parts.size() > 4)
            fail(where + "a range is from:to:count or from:to:count:log");
        Range r;
        r.from = number(parts[0], "from");
        r.to = number(parts[1], "to");
        const std::string_view count = trim_blanks(parts[2]);
        std::int64_t n = 0;
        // from_chars stops at the first character it cannot use and reports no error for that, so
        // the end pointer is compared too: 1e3 would otherwise count as 1. A number too large for
        // 64 bits sets ec.
        const auto c = std::from_chars(count.data(), count.data() + count.size(), n);
        if (count.empty() || c.ec != std::errc() || c.ptr != count.data() + count.size())
            fail(where + "count \"" + std::string(count) + "\" is not an integer");
        // Tested before the cast, which would turn a negative count into a huge one.
        if (n < 1)
            fail(where + std::string(name) + ": count must be at least 1, not " + std::to_string(n));
        r.count = static_cast<std::uint64_t>(n);
        if (parts.size() == 4) {
            const std::string_view scale = trim_blanks(parts[3]);
            if (scale != "log" && scale != "linear")
                fail(where + "the scale is \"linear\" or \"log\", not \"" + std::string(scale) + "\"");
            r.scale = scale == "log" ? Scale::log : Scale::linear;
        }
        // The ends have only been parsed so far, so this is where the range is held to the
        // parameter's limits.
        check_range(*param, r, where);
        axis.entries.push_back({*param, Values{r}});
        return axis;
    }
    std::vector<double> list;
    for (std::size_t start = 0;;) {
        const auto comma = rest.find(',', start);
        const std::string_view typed = rest.substr(start, comma - start);
        // The text as typed goes along with the number, so that checked_value has it for its
        // messages.
        list.push_back(checked_value(*param, number(typed, "the value"), where, typed));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    axis.entries.push_back({*param, Values{std::move(list)}});
    return axis;
}

Study quick_study(const std::string& base, const std::vector<std::string>& varies, const OutputOptions& output)
{
    Study study;
    // Checked before the base file is read, so options that cannot work fail at once. The quick
    // form has no stages, hence the empty list.
    check_run_options(output, {});
    study.output = output;
    study.base = read_base_file(base, base);
    std::vector<Axis> axes;
    // Holds the text of the option that varies each parameter; empty means none yet. An accepted
    // option contains an equals sign, so its text cannot be empty.
    std::vector<std::string> seen(param_count);
    for (const std::string& v : varies) {
        Axis a = parse_vary(v);
        // parse_vary returns an axis of exactly one entry, so the first one is the only one.
        const std::size_t param = a.entries.front().param;
        if (!seen[param].empty())
            fail("--vary " + v + ": " + std::string(param_names[param]) + " already varies in --vary " + seen[param]);
        seen[param] = v;
        axes.push_back(std::move(a));
    }
    if (!Plan::grid_size(axes))
        fail("--vary: more than 2^63 runs");
    study.plan = Plan(study.base.params, std::move(axes));
    return study;
}

// ---------------------------------------------------------------------------
// How the runs are computed

const char* method_name(Method m)
{
    // These words are the ones parse_method accepts, so a name written out can be read back;
    // change both together.
    switch (m) {
    case Method::euler: return "euler";
    case Method::steady: return "steady";
    case Method::cvode: return "cvode";
    }
    return "euler";
}
const char* until_name(Until u) { return u == Until::rows ? "rows" : "rest"; }

std::optional<Method> parse_method(std::string_view text)
{
    if (text == "euler")
        return Method::euler;
    if (text == "steady")
        return Method::steady;
    if (text == "cvode")
        return Method::cvode;
    return std::nullopt;
}

std::optional<Until> parse_until(std::string_view text)
{
    if (text == "rest")
        return Until::rest;
    if (text == "rows")
        return Until::rows;
    return std::nullopt;
}

// With until = "rows" the limit t_max plays no part. Otherwise it becomes a number of steps, 1000
// giving 10000, or 0 if it has no step count.
StageLength OutputOptions::rest_length() const
{
    if (until == Until::rows)
        return StageLength::rest();
    return StageLength::rest_within(steps_of_duration(t_max).value_or(0));
}

// interval takes precedence over every and is converted to steps: 0.5 gives 5. One too short for a
// step, such as 0.01, rounds to 0 and is raised to 1.
std::int64_t OutputOptions::every_steps() const
{
    if (interval > 0.0)
        return std::max<std::int64_t>(1, steps_of_duration(interval).value_or(1));
    return every;
}

// Returns quietly if the options fit together and throws at the first clash. The branches for
// cvode and steady return on their own, so the last test applies to the Euler method alone.
void check_run_options(const OutputOptions& o, const std::vector<Stage>& stages)
{
    if (o.every > 0 && o.interval > 0.0)
        fail("every (rows every N steps) and interval (rows every T of model time) ask for the same thing: give one");
    // In a build without CVODE the first fail ends the branch for each input. Otherwise interval
    // is allowed, since it counts model time, while every counts Euler steps.
    if (o.method == Method::cvode) {
#if !defined(CELLSIM_STUDY_CVODE)
        fail("method = \"cvode\" needs a cellsim-study built with SUNDIALS CVODE (libsundials-dev); this one was "
             "built without it");
#endif
        if (o.keep_res)
            fail("method = \"cvode\" writes no res.txt: keep = \"res\" is for the Euler steps with until = \"rows\"");
        if (o.until == Until::rows)
            fail("until = \"rows\" is the program's ten blocks of Euler steps: with method = \"cvode\" a run goes on "
                 "until rest, at most t_max");
        if (o.every > 0)
            fail("every counts Euler steps: with method = \"cvode\" ask for rows every T of model time with interval "
                 "= T under [output] (or --interval T)");
        return;
    }
    if (o.method == Method::steady) {
        if (o.keep_res)
            fail("method = \"steady\" writes no res.txt: keep = \"res\" is for the Euler steps with until = \"rows\"");
        if (o.every > 0)
            fail("method = \"steady\" writes no time course: every is for the Euler steps");
        if (o.interval > 0.0)
            fail("method = \"steady\" writes no time course: interval is for the Euler steps and CVODE");
        // Looks at the stages too: one that runs for a set time cannot be served by this method.
        // The message counts stages from 1, as read_stages does.
        for (std::size_t i = 0; i < stages.size(); ++i)
            if (!stages[i].until_rest)
                fail("method = \"steady\" needs every stage's duration to be \"rest\"; stage " + std::to_string(i + 1) +
                     " (\"" + stages[i].name + "\") runs for " + number_text(stages[i].duration));
        return;
    }
    if (o.keep_res && o.until != Until::rows)
        fail("keep = \"res\" needs until = \"rows\": a kept res.txt is the one cellsim writes, which stops after "
             "ten blocks of hp steps (set until = \"rows\" under [run], or --until rows)");
}

}  // namespace cellsim::study
