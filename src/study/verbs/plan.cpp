/*
 * Expands a study without running it, prints how many runs it has and, when an output is named,
 * writes one table row per run. The study is loaded first, the output is then checked against the
 * input files, and only after that is the table generated in blocks. The count and the remark on
 * implausible runs are printed last, so a failed write leaves standard output without them.
 */
#include "study/verbs/plan.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "study/implausible.hpp"
#include "study/printable.hpp"
#include "study/plan.hpp"
#include "study/reading/input_error.hpp"
#include "study/reading/study_file.hpp"
#include "study/writing/folder_files.hpp"

namespace cellsim::study {

void add_plan_verb(CLI::App& tool, PlanOptions& o)
{
    o.app = tool.add_subcommand("plan", "Expand and check a study, print its run count; run nothing.");
    add_study_options(*o.app, o);
    o.app->add_option("-o,--output", o.out, "write the run table (run and the 17 parameters) to this CSV");
}

int plan_verb(const PlanOptions& o)
{
    const Study study = load_named_study(o, "plan");
    const Plan& plan = study.plan;
    const std::uint64_t n = plan.run_count();
    if (!o.out.empty()) {
        // The run table never replaces one of the files it is made from.
        std::vector<NamedInput> inputs;
        // The study file and the design file are optional and are listed only when named; the base
        // file is always listed.
        if (!o.study.empty())
            inputs.push_back({o.study, file_id(o.study)});
        inputs.push_back({study.base.shown, file_id(study.base.shown)});
        if (!study.design_file.shown.empty())
            inputs.push_back({study.design_file.shown, file_id(study.design_file.shown)});
        refuse_input_as_output("-o", o.out, inputs);
        write_file_replacing(o.out, "-o", [&](const ByteSink& sink) {
            std::string block = plan_header();
            for (std::uint64_t run = 0; run < n; ++run) {
                append_plan_row(block, run, plan.params(run));
                // Rows are gathered to just over 1 MiB before they go to the sink, which keeps
                // memory bounded for a long plan.
                if (block.size() > (1u << 20)) {
                    sink(block);
                    block.clear();
                }
            }
            sink(block);
        });
    }
    std::printf("%llu run%s\n", static_cast<unsigned long long>(n), n == 1 ? "" : "s");
    if (const std::string implausible = implausible_runs(study).sentence(n); !implausible.empty())
        std::printf("%s; they run as cellsim runs them\n", printable(implausible).c_str());
    return 0;
}

}  // namespace cellsim::study
