/*
 * Reads the manifest.json of a study's folder and reduces its "study" object to the parameters
 * that vary, the stages and the time course settings. The JSON library fills the private Manifest
 * structs through the from_json overloads, which it finds by argument type; read_shape then
 * flattens those into a StudyShape. A missing key leaves the struct's default in place.
 */
#include "study/figures/study_shape.hpp"

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "study/reading/bounded_read.hpp"
#include "study/reading/input_error.hpp"

namespace cellsim::study {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The manifest's record of the study, as far as a figure needs it. An
// axis maps each parameter to its values: a list, or a range whose scale
// says how its points are spaced.
struct ManifestRange {
    std::string scale = "linear";
};

// A plain list of values is not an object and stays "linear"; a scale that is not a string throws,
// which read_shape reports as a bad manifest.
void from_json(const json& j, ManifestRange& r)
{
    if (j.is_object())
        r.scale = j.value("scale", std::string("linear"));
}

struct ManifestDesign {
    std::vector<std::string> columns;
};

void from_json(const json& j, ManifestDesign& d)
{
    if (const auto c = j.find("columns"); c != j.end())
        c->get_to(d.columns);
}

struct ManifestStage {
    std::string name;
};

// A stage without a name still takes its place in the list, with an empty name.
void from_json(const json& j, ManifestStage& s)
{
    if (const auto n = j.find("name"); n != j.end())
        n->get_to(s.name);
}

struct ManifestStudy {
    std::optional<ManifestDesign> design;
    std::vector<std::map<std::string, ManifestRange>> axes;
    std::vector<ManifestStage> stages;
    long long every = 0;
    bool timecourse = true;
    std::string method = "euler";
};

void from_json(const json& j, ManifestStudy& s)
{
    if (const auto d = j.find("design"); d != j.end())
        s.design = d->get<ManifestDesign>();
    if (const auto a = j.find("axes"); a != j.end())
        a->get_to(s.axes);
    if (const auto st = j.find("stages"); st != j.end())
        st->get_to(s.stages);
    // A value of the wrong type is passed over here and in the two fields below, so "every": 2.5
    // leaves 0, whereas a wrong type in axes throws.
    if (const auto e = j.find("every"); e != j.end() && e->is_number_integer())
        e->get_to(s.every);
    if (const auto t = j.find("timecourse"); t != j.end() && t->is_boolean())
        t->get_to(s.timecourse);
    if (const auto m = j.find("method"); m != j.end() && m->is_string())
        m->get_to(s.method);
}

}  // namespace

// The pointer goes into varied and holds only while that vector is unchanged.
const Varied* StudyShape::find(std::string_view name) const
{
    for (const Varied& v : varied)
        if (v.name == name)
            return &v;
    return nullptr;
}

std::vector<std::string_view> StudyShape::names() const
{
    std::vector<std::string_view> n;
    for (const Varied& v : varied)
        n.push_back(v.name);
    return n;
}

StudyShape read_shape(const fs::path& out)
{
    const fs::path path = out / "manifest.json";
    std::string bytes;
    try {
        bytes = read_small_input(path, path.string(), "a manifest");
    } catch (const InputError&) {
        fail(path.string() + ": cannot be read; is " + out.string() + " the folder of a study?");
    }
    ManifestStudy study;
    try {
        const json manifest = json::parse(bytes);
        // Anything but an object yields end() here, so one test covers a wrong top level and a
        // missing "study".
        const auto s = manifest.is_object() ? manifest.find("study") : manifest.end();
        if (s == manifest.end() || !s->is_object())
            fail(path.string() + ": not a manifest of this tool (no \"study\")");
        s->get_to(study);
    } catch (const json::exception&) {
        fail(path.string() + ": not a manifest of this tool");
    }
    StudyShape shape;
    shape.every = study.every;
    shape.timecourse = study.timecourse;
    shape.method = study.method;
    for (const ManifestStage& st : study.stages)
        shape.stages.push_back(st.name);
    // A design takes precedence: its columns get axis 0 and no log scale, and any axes are
    // ignored.
    if (study.design) {
        shape.design = true;
        for (const std::string& c : study.design->columns)
            shape.varied.push_back({c, 0, false});
        return shape;
    }
    // Axes count from 1, and parameters sharing an axis share its number, in the map's
    // alphabetical order: [{k, a}, {b}] gives a 1, k 1, b 2.
    for (std::size_t a = 0; a < study.axes.size(); ++a)
        for (const auto& [name, values] : study.axes[a])
            shape.varied.push_back({name, a + 1, values.scale == "log"});
    return shape;
}

}  // namespace cellsim::study
